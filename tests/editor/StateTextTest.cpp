// Copy, Paste and Share State as text, between two product processors.
#include <gtest/gtest.h>

#include "editor/StateText.h"
#include "processor/ProductParameters.h"
#include "processor/ZefBrightfellAudioProcessor.h"

using namespace ProductParams;

namespace
{
// Snapshots every parameter's plain value in index order, so two processors, or one processor
// before and after, compare as whole states with one vector equality.
std::vector<double> valuesOf (ZefBrightfellAudioProcessor& p)
{
    std::vector<double> v;
    for (int i = 0; i < p.getParamCount(); ++i)
        v.push_back (p.getParam (i).getValue());
    return v;
}

void setValue (ZefBrightfellAudioProcessor& p, int index, double value)
{
    // Goes through the controller with the plain value converted to its normalised form, as the
    // editor or host would set it. This is not a direct write to the parameter.
    p.getController().setParameter (index, (float) p.getParam (index).valueToNormalised (value));
}

TEST (StateText, RoundTripKeepsFullPrecision)
{
    ZefBrightfellAudioProcessor source, target;
    // 15.8149 has more decimals than a display string would keep, so the round trip below shows
    // whether any rounding happened.
    setValue (source, freq, 15.8149);
    setValue (source, mix, 37.123456);
    setValue (source, odd, 1.0);
    // Guards against a value that matches the target's default, which would make the later
    // equality pass even if nothing was applied.
    ASSERT_NE (source.getParam (freq).getValue(), target.getParam (freq).getValue());

    const auto text = statetext::fromProcessor (source);
    // The text is a single element with no line breaks and no XML declaration, so it can be pasted
    // as one line.
    EXPECT_TRUE (text.startsWith ("<ZEFMurkhollow "));
    EXPECT_FALSE (text.containsChar ('\n'));
    EXPECT_FALSE (text.contains ("<?xml"));

    ASSERT_TRUE (statetext::applyToProcessor (target, text));
    EXPECT_EQ (valuesOf (target), valuesOf (source));
    // If the text were rounded to two decimals, freq would come back as 15.81 and still look
    // plausible, so that value is ruled out explicitly.
    EXPECT_NE (target.getParam (freq).getValue(), 15.81);
    // The change reaches the engine through the change bits.
    EXPECT_TRUE (target.getParam (freq).testChangeFlags (Parameter::refreshEditor));
}

TEST (StateText, OutsideTextChangesNothing)
{
    // Nine nested entity levels, each referring ten times to the one below, so expanding lol9
    // would give 10^9 copies of "lol". The text must be refused without being expanded.
    juce::String bomb ("<?xml version=\"1.0\"?><!DOCTYPE lolz [<!ENTITY lol \"lol\">");
    for (int level = 1; level <= 9; ++level)
    {
        bomb << "<!ENTITY lol" << level << " \"";
        for (int k = 0; k < 10; ++k)
            bomb << "&lol" << (level > 1 ? juce::String (level - 1) : juce::String()) << ";";
        bomb << "\">";
    }
    bomb << "]><ZEFMurkhollow freq=\"&lol9;\"/>";

    // The attribute alone is 4 × 1024 × 1024 = 4,194,304 characters, which tests that oversized
    // text is refused.
    juce::String huge ("<ZEFMurkhollow freq=\"20\" pad=\"");
    huge << juce::String::repeatedString ("x", 4 * 1024 * 1024) << "\"/>";

    // Besides the two above, this covers a DOCTYPE with no entities, a root that is not ours, text
    // that is not XML, empty text and an unclosed tag.
    const juce::String refused[] = {
        bomb,
        "<!DOCTYPE ZEFMurkhollow><ZEFMurkhollow freq=\"20\"/>",
        huge,
        "<OtherPlugin freq=\"20\" mix=\"50\"/>",
        "freq=20",
        "",
        "<ZEFMurkhollow freq=\"20\"",
    };

    ZefBrightfellAudioProcessor p;
    const auto before = valuesOf (p);
    for (const auto& text : refused)
    {
        // Only the first 60 characters are printed, because the bomb and the 4 MB text would flood
        // the failure output.
        EXPECT_FALSE (statetext::applyToProcessor (p, text)) << text.substring (0, 60);
        // A refusal must also leave every value as it was, not merely return false.
        EXPECT_EQ (valuesOf (p), before);
    }
}

TEST (StateText, AStateWithARefusedValueChangesNothingAndPartialStatesLeaveTheRest)
{
    ZefBrightfellAudioProcessor p;
    setValue (p, freq, 23.0);
    setValue (p, slope, 12.0);
    // Clears every change bit, so that the check inside the loop can catch a refused state that
    // set a bit even though no value changed.
    for (int i = 0; i < p.getParamCount(); ++i)
        p.getParam (i).consumeChangeFlags (Parameter::allChangeBits);
    const auto before = valuesOf (p);

    // One value a parameter refuses refuses the whole state, whatever else it carries.
    const char* const refused[] = {
        "<ZEFMurkhollow freq=\"nan\" mix=\"70.0\"/>",
        "<ZEFMurkhollow mix=\"70.0\" freq=\"inf\"/>",
        "<ZEFMurkhollow freq=\"-inf\" mix=\"70.0\" odd=\"On\"/>",
        "<ZEFMurkhollow freq=\"NaN\" mix=\"70.0\"/>",
        "<ZEFMurkhollow mix=\"70.0\" slope=\"steep\"/>",
        "<ZEFMurkhollow mix=\"70.0\" phase=\"Lin. Phase\"/>",
        "<ZEFMurkhollow mix=\"70.0\" odd=\"\"/>",
    };
    // NaN and infinities in any spelling or position, an unknown choice name and an empty value
    // each refuse the whole text, even when mix="70.0" alone would be valid.
    for (const char* text : refused)
    {
        EXPECT_FALSE (statetext::applyToProcessor (p, text)) << text;
        EXPECT_EQ (valuesOf (p), before) << text;
        // No change bit may be set either, so the engine and the editor never hear of a refused
        // state.
        for (int i = 0; i < p.getParamCount(); ++i)
            EXPECT_FALSE (p.getParam (i).testChangeFlags (Parameter::allChangeBits)) << text << " " << i;
    }

    // Parameters a state does not name keep their values; names that are no parameter's do not
    // count against it.
    ASSERT_TRUE (statetext::applyToProcessor (p, "<ZEFMurkhollow mix=\"50\" fromALaterVersion=\"nan\"/>"));
    // Only mix changes, and the unknown attribute with a NaN value is ignored instead of refusing
    // the state.
    EXPECT_EQ (p.getParam (mix).getValue(), 50.0);
    EXPECT_EQ (p.getParam (freq).getValue(), before[freq]);
    EXPECT_EQ (p.getParam (slope).getValue(), before[slope]);

    // The root's name is compared ignoring case, as on restore.
    ASSERT_TRUE (statetext::applyToProcessor (p, "<zefmurkhollow freq=\"31.5\"/>"));
    EXPECT_EQ (p.getParam (freq).getValue(), 31.5);
}

// A state that carries only the old filterEnergyFactor is converted into filterEnergyFactorNew.
// The converted value is marked with refreshEditor, as a pasted value would be.
TEST (StateText, OldEnergyFactorIsConvertedAsOnRestore)
{
    ZefBrightfellAudioProcessor p;
    ASSERT_TRUE (statetext::applyToProcessor (p, "<ZEFMurkhollow filterEnergyFactor=\"20\"/>"));
    EXPECT_NEAR (p.getParam (filterEnergyFactorNew).getValue(), 20.0, 1e-3);
    EXPECT_TRUE (p.getParam (filterEnergyFactorNew).testChangeFlags (Parameter::refreshEditor));

    // A state that has the new factor keeps it.
    ASSERT_TRUE (statetext::applyToProcessor (p, "<ZEFMurkhollow filterEnergyFactor=\"20\" filterEnergyFactorNew=\"75\"/>"));
    // When both are present, the new factor wins over the converted old one.
    EXPECT_NEAR (p.getParam (filterEnergyFactorNew).getValue(), 75.0, 1e-3);
}
} // namespace
