/*
 * Tests the built-in preset bank and the plugin's state document, which is written, carried
 * through binary or text and read back. A local table lists the expected freq, slope, mix and
 * switch values of the nine factory presets. Each test builds its own manager with
 * FactoryBank::createProductParamManager, so no state carries over from one test to the next. The
 * StateXml tests write with create and toText or toBinary, read with fromText or fromBinary, apply
 * with applyStateXml, and then compare parameter values or the rewritten text.
 */
#include <gtest/gtest.h>

#include "BinaryData.h"
#include "processor/FactoryBank.h"
#include "processor/ParamManager.h"
#include "processor/Parameter.h"
#include "processor/ProductParameters.h"
#include "processor/StateXml.h"

using namespace ProductParams;

namespace
{
// One row of expected preset values; the four ints are switch states, compared below as the
// doubles 0 and 1.
struct FactoryPreset
{
    const char* name;
    double freq, slope, mix;
    int dynamic, sub, even, odd;
};

// Row order is bank order, so row 8 is the entry the Clear Cut test selects by index.
const FactoryPreset factoryPresets[] = {
    { "Default", 20.0, 50.0, 100.0, 0, 0, 0, 0 },
    { "Witness the Fitness", 30.0, 80.0, 80.0, 1, 0, 0, 1 },
    { "Hot Butter", 40.0, 100.0, 100.0, 0, 0, 1, 0 },
    { "Inclined Plane", 50.0, 10.0, 100.0, 0, 0, 0, 0 },
    { "Sub Harmonic Replacement", 30.0, 100.0, 80.0, 0, 1, 1, 0 },
    { "Crime Scene Cleaner (Mixed Phase)", 10.0, 80.0, 50.0, 0, 0, 1, 0 },
    { "Weed Out (Mixed Phase)", 50.0, 60.0, 100.0, 1, 0, 1, 1 },
    { "DC Killer (Mixed Phase)", 10.0, 10.0, 100.0, 0, 0, 0, 0 },
    { "Clear Cut (Mixed Phase)", 20.0, 100.0, 100.0, 0, 0, 0, 0 },
};
} // namespace

TEST (FactoryBank, EmbeddedTextIsLaidOutAsShipped)
{
    // An exact byte count pins the embedded file, so any edit to it fails here before the value
    // checks run.
    ASSERT_EQ (BinaryData::presets_xmlSize, 2344);
    const juce::String text = juce::String::fromUTF8 (BinaryData::presets_xml, BinaryData::presets_xmlSize);
    EXPECT_TRUE (text.startsWith ("<presets>\r\n  <preset _Name_=\"Default\">\r\n    <VeskoRiltLabs freq=\"20.0\" bypass=\"Off\""));
    EXPECT_TRUE (text.endsWith ("  </preset>\r\n  \r\n</presets>\r\n"));
    // Once every CRLF pair is removed, any newline left over would be a bare LF line end.
    EXPECT_FALSE (text.replace ("\r\n", "").containsChar ('\n')) << "CRLF line ends only";
    EXPECT_FALSE (text.contains ("_No_"));
    // The text of entry 8 names linear phase, yet the loaded values below hold 0 for phase, so
    // this attribute does not reach the bank.
    EXPECT_TRUE (text.contains ("phase=\"Lin. Phase\"")) << "entry 8 keeps its text";
}

TEST (FactoryBank, NinePresetsWithTheirValues)
{
    auto m = FactoryBank::createProductParamManager();
    for (int index = 0; index < 9; ++index)
    {
        const auto& want = factoryPresets[index];
        const auto& entry = m->bank[(size_t) index];
        SCOPED_TRACE (want.name);
        EXPECT_EQ (entry.name, want.name);
        EXPECT_TRUE (entry.stored);
        EXPECT_FALSE (entry.partial);
        // Sixteen values in the same order as the attributes of the state document tested below;
        // only freq, slope, mix and the four switches differ between presets.
        const std::vector<double> expected { want.freq, 0, 0, 1, 1, want.slope, want.mix, (double) want.dynamic,
                                             (double) want.sub, (double) want.even, (double) want.odd,
                                             0 /* phase: every entry, entry 8 included */, 0,
                                             8 /* untouched: initial values */, 1, 100 };
        EXPECT_EQ (entry.values, expected);
        // Equal values and defaults mean a freshly loaded preset does not count as modified.
        EXPECT_EQ (entry.defaultValues, expected);
    }
    // Thirty unstored user slots follow: index 9 gives USER001 and index 38 gives USER030.
    for (int index = 9; index < 39; ++index)
    {
        EXPECT_FALSE (m->bank[(size_t) index].stored) << index;
        EXPECT_EQ (m->bank[(size_t) index].name, juce::String::formatted ("USER%03d", index - 8));
    }
    EXPECT_EQ (m->currentIndex, 0);
    // Both compare slots start as copies of entry 0.
    EXPECT_EQ (m->slotA.values, m->bank[0].values);
    EXPECT_EQ (m->slotB.values, m->bank[0].values);
    // initialBank keeps the as-loaded entries beside the working bank.
    EXPECT_EQ (m->initialBank[8].values, m->bank[8].values);
    EXPECT_FALSE (m->isPresetModified());
}

TEST (FactoryBank, DefaultHoldsEveryParametersDefault)
{
    auto m = FactoryBank::createProductParamManager();
    // count is the number of parameters, and each one must default to its value in entry 0.
    for (int i = 0; i < count; ++i)
    {
        auto& p = m->getParameter (i);
        EXPECT_EQ (p.getDefaultValue(), m->bank[0].getValue (i)) << p.getID();
        EXPECT_EQ (p.getValue(), m->bank[0].getValue (i)) << p.getID();
    }
    // Entry 0 overrides slope's default: 50 from the preset replaces the 100 set at construction.
    EXPECT_EQ (m->getParameter (slope).getDefaultValue(), 50.0) << "not the construction default";
    EXPECT_EQ (m->getParameter (slope).getConstructionDefault(), 100.0);
}

TEST (FactoryBank, ClearCutRunsAtMinimumPhase)
{
    auto m = FactoryBank::createProductParamManager();
    EXPECT_EQ (m->bank[8].getValue (phase), 0.0);
    // Selecting entry 8 applies its phase value 0, which displays as minimum phase.
    m->selectPreset (8, true);
    EXPECT_EQ (m->getParameter (phase).getValueText(), "Min. Phase");
}

// ---------------------------------------------------------------------------------------------
// State XML

TEST (StateXml, AFreshInstanceWritesThisDocument)
{
    auto m = FactoryBank::createProductParamManager();
    auto state = StateXml::create (*m);
    // Choice parameters are written as their display text, for example phase 0 as "Min. Phase" and
    // the smoothing choice as "1/12 oct".
    EXPECT_EQ (StateXml::toText (*state),
               "<ZEFMurkhollow freq=\"20.0\" bypass=\"Off\" bypassAll=\"Off\" analyserIn=\"On\" analyserOut=\"On\""
               " slope=\"50.0\" mix=\"100.0\" dynamic=\"Off\" sub=\"Off\" even=\"Off\" odd=\"Off\" phase=\"Min. Phase\""
               " fixedLatency=\"Off\" filterEnergyFactor=\"100\" analyzerSmoothing=\"1/12 oct\""
               " filterEnergyFactorNew=\"100.0\"/>");
}

TEST (StateXml, RoundTripThroughTheHostBlockAndText)
{
    auto source = FactoryBank::createProductParamManager();
    // Non-default values for a continuous parameter, two choices and the energy factor, so that
    // each kind of value has to survive the trip.
    source->getParameter (freq).setValue (31.5, false);
    source->getParameter (phase).setValue (1.0, false);
    source->getParameter (analyzerSmoothing).setValue (2.0, false);
    source->getParameter (filterEnergyFactorNew).setValue (123.4, false);
    auto state = StateXml::create (*source);

    juce::MemoryBlock block;
    StateXml::toBinary (*state, block);
    auto fromHost = StateXml::fromBinary (block.getData(), (int) block.getSize());
    ASSERT_NE (fromHost, nullptr);
    auto fromText = StateXml::fromText (StateXml::toText (*state));
    ASSERT_NE (fromText, nullptr);

    // The binary path and the text path must both restore every value.
    for (auto* xml : { fromHost.get(), fromText.get() })
    {
        auto target = FactoryBank::createProductParamManager();
        target->applyStateXml (*xml);
        for (int i = 0; i < count; ++i)
            EXPECT_EQ (target->getParameter (i).getValue(), source->getParameter (i).getValue())
                << target->getParameter (i).getID();
        // Applying state sets parameters only; entry 0 of the bank still holds its loaded freq of
        // 20.
        EXPECT_EQ (target->bank[0].getValue (freq), 20.0) << "the bank is not touched";
    }
}

TEST (StateXml, MissingAttributesKeepTheCurrentValues)
{
    auto m = FactoryBank::createProductParamManager();
    m->getParameter (mix).setValue (40.0, false);
    // The root name differs only in case and is still accepted, and because only freq is given,
    // mix keeps 40.
    auto xml = StateXml::fromText ("<zefmurkhollow freq=\"45.0\"/>");
    ASSERT_NE (xml, nullptr) << "root compared ignoring case";
    m->applyStateXml (*xml);
    EXPECT_EQ (m->getParameter (freq).getValue(), 45.0);
    EXPECT_EQ (m->getParameter (mix).getValue(), 40.0);
}

TEST (StateXml, HostileOrForeignInputChangesNothing)
{
    const juce::String bomb = R"(<?xml version="1.0"?>
<!DOCTYPE lolz [<!ENTITY lol "lolololololololololololololololololololololololol">
<!ENTITY lol2 "&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;">
<!ENTITY lol3 "&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;">]>
<ZEFMurkhollow freq="&lol3;"/>)";
    const juce::String external = R"(<!DOCTYPE x [<!ENTITY e SYSTEM "file:///etc/passwd">]><ZEFMurkhollow freq="&e;"/>)";
    // A single attribute value of 5 MiB.
    const juce::String huge = "<ZEFMurkhollow freq=\"30.0\" junk=\"" + juce::String::repeatedString ("x", 5 * 1024 * 1024) + "\"/>";

    struct Case { const char* what; juce::String text; };
    // For every case the rewritten state must match the snapshot taken before.
    const Case cases[] = {
        { "entity bomb", bomb },
        { "external entity", external },
        { "huge", huge },
        { "wrong root", "<OtherPlugin freq=\"30.0\" mix=\"10.0\"/>" },
        { "unparsable", "<ZEFMurkhollow freq=30.0 mix=\"10.0\"/>" },
        { "empty", "" },
        { "not a number", "<ZEFMurkhollow freq=\"nan\" mix=\"NaN\" slope=\"inf\" filterEnergyFactorNew=\"-infinity\"/>" },
        { "logical not a number", "<ZEFMurkhollow><logical freq=\"nan\" mix=\"1e999\"/></ZEFMurkhollow>" },
    };

    for (const auto& c : cases)
    {
        auto m = FactoryBank::createProductParamManager();
        const auto before = StateXml::toText (*StateXml::create (*m));

        // A null result from parsing is simply skipped, so refusal counts as changing nothing.
        if (auto xml = StateXml::fromText (c.text))
            m->applyStateXml (*xml);

        juce::MemoryBlock block;
        // Builds a host block by hand as a four-byte marker, a 32-bit length in native byte order,
        // then the UTF-8 text with its terminating zero, so each case also goes through
        // fromBinary.
        block.append ("VC2!", 4);
        const auto utf8 = c.text.toUTF8();
        const auto length = (juce::uint32) c.text.getNumBytesAsUTF8();
        block.append (&length, 4);
        // length + 1 copies the zero terminator that toUTF8 supplies.
        block.append (utf8.getAddress(), length + 1);
        if (auto xml = StateXml::fromBinary (block.getData(), (int) block.getSize()))
            m->applyStateXml (*xml);

        // Neither the text path nor the binary path may change any parameter.
        EXPECT_EQ (StateXml::toText (*StateXml::create (*m)), before) << c.what;
    }
}

TEST (StateXml, BrokenHostBlocksAreRefused)
{
    auto m = FactoryBank::createProductParamManager();
    juce::MemoryBlock block;
    StateXml::toBinary (*StateXml::create (*m), block);

    // Null input, only 8 bytes (marker and length with no text), a block cut in half and a wrong
    // marker are each refused with null.
    EXPECT_EQ (StateXml::fromBinary (nullptr, 0), nullptr);
    EXPECT_EQ (StateXml::fromBinary (block.getData(), 8), nullptr);
    EXPECT_EQ (StateXml::fromBinary (block.getData(), (int) block.getSize() / 2), nullptr) << "cut short";
    auto wrongMagic = block;
    // XOR with 1 flips the low bit of the first marker byte and leaves the rest of the block
    // intact.
    static_cast<char*> (wrongMagic.getData())[0] ^= 1;
    EXPECT_EQ (StateXml::fromBinary (wrongMagic.getData(), (int) wrongMagic.getSize()), nullptr);
}

TEST (StateXml, OldSessionsConvertTheEnergyFactor)
{
    struct Case { const char* text; bool migrate; double percent; };
    // Migration applies only when the old attribute is present and the new one is absent; if both
    // are present the new value wins (55), and the old name is matched case-sensitively, so the
    // lower-case form is ignored and the default 100 stays.
    const Case cases[] = {
        { "<ZEFMurkhollow filterEnergyFactor=\"20\"/>", true, 20.0 },
        { "<ZEFMurkhollow filterEnergyFactor=\"200\"/>", true, 200.0 },
        { "<ZEFMurkhollow filterEnergyFactor=\"2\"/>", true, 2.0 },
        { "<ZEFMurkhollow filterEnergyFactor=\"20\" filterEnergyFactorNew=\"55.0\"/>", false, 55.0 },
        { "<ZEFMurkhollow filterenergyfactor=\"20\"/>", false, 100.0 },
    };
    for (const auto& c : cases)
    {
        auto m = FactoryBank::createProductParamManager();
        auto xml = StateXml::fromText (c.text);
        ASSERT_NE (xml, nullptr);
        m->applyStateXml (*xml);
        EXPECT_EQ (ParamManager::needsEnergyFactorMigration (*xml), c.migrate) << c.text;
        auto& energy = m->getParameter (filterEnergyFactorNew);
        // Migrated cases read the converted position and the others read the parameter's current
        // position; either is mapped back to a percentage, so old "20" should give 20 within 1e-4.
        const float position = c.migrate ? m->migratedEnergyFactorPosition() : energy.getNormalisedValue();
        EXPECT_NEAR (energy.normalisedToValue (position), c.percent, 1e-4) << c.text;
    }
}
