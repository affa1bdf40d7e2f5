// The AAX description against recording fakes of the AAX library's objects: every call in order,
// for the registration entry, the effect, one component and the published parameters; and the
// two AAX switches the processor reads from the configuration when it is made as AAX.

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "formats/aax/AaxDescription.h"
#include "formats/aax/AaxSwitches.h"
#include "processor/ConfigKeys.h"
#include "processor/ProductConfig.h"
#include "processor/ProductParameters.h"
#include "processor/ZefBrightfellAudioProcessor.h"

namespace
{
using Log = std::vector<std::string>;

// Formats through juce::String::toHexString after widening to int64, so the value has no prefix
// and no leading zeros: 0x2001 gives "2001". The expected logs are built with this same function,
// so both sides of each comparison always format alike.
std::string hex (std::uint32_t v)
{
    return juce::String::toHexString ((juce::int64) v).toStdString();
}

// Gives the log text for each aax::Field. A value outside the listed cases yields "?", so an
// unexpected field shows up as a mismatch in the compared log.
const char* fieldName (aax::Field f)
{
    switch (f)
    {
        case aax::Field::inputChannels: return "inputChannels";
        case aax::Field::outputChannels: return "outputChannels";
        case aax::Field::bufferSize: return "bufferSize";
        case aax::Field::bypass: return "bypass";
        case aax::Field::pluginInstance: return "pluginInstance";
        case aax::Field::preparedFlag: return "preparedFlag";
        case aax::Field::meterTapBuffers: return "meterTapBuffers";
        case aax::Field::sideChainBuffers: return "sideChainBuffers";
    }
    return "?";
}

// Writes each property into the log of the component that made the map: the property id in
// decimal, the value in hex. A property set therefore reads as a run of lines between
// "newPropertyMap" and "processProcNative".
struct FakePropertyMap : aax::PropertyMap
{
    explicit FakePropertyMap (Log& l) : log (l) {}
    aax::Result addProperty (aax::Property id, std::int32_t value) override
    {
        log.push_back ("property " + std::to_string ((int) id) + " " + hex ((std::uint32_t) value));
        return aax::success;
    }
    Log& log;
};

// Turns every descriptor call into one line of text in the log it was given. FakeEffect hands in
// its componentLog, so the fields and property sets of all its components land in one sequence, in
// call order.
struct FakeComponent : aax::ComponentDescriptor
{
    explicit FakeComponent (Log& l) : log (l) {}
    aax::Result add (const std::string& text)
    {
        log.push_back (text);
        return aax::success;
    }
    aax::Result addAudioIn (aax::Field f) override { return add (std::string ("audioIn ") + fieldName (f)); }
    aax::Result addAudioOut (aax::Field f) override { return add (std::string ("audioOut ") + fieldName (f)); }
    aax::Result addAudioBufferLength (aax::Field f) override { return add (std::string ("bufferLength ") + fieldName (f)); }
    aax::Result addDataInPort (aax::Field f, std::uint32_t n) override { return add (std::string ("dataInPort ") + fieldName (f) + " " + std::to_string (n)); }
    aax::Result addPrivateData (aax::Field f, std::uint32_t n) override { return add (std::string ("privateData ") + fieldName (f) + " " + std::to_string (n)); }
    // The ids are logged in hex, in the order the vector holds them, so the test also checks the
    // meter order.
    aax::Result addMeters (aax::Field f, const std::vector<std::uint32_t>& ids) override
    {
        std::string text = std::string ("meters ") + fieldName (f);
        for (auto id : ids)
            text += " " + hex (id);
        return add (text);
    }
    aax::Result addSideChainIn (aax::Field f) override { return add (std::string ("sideChainIn ") + fieldName (f)); }
    aax::Result addAuxOutputStem (int field, aax::StemFormat format, const char* name) override
    {
        return add ("auxOutputStem " + std::to_string (field) + " " + std::to_string (format) + " " + name);
    }
    // The component owns each map it hands out through a unique_ptr. The returned pointer
    // therefore stays valid as long as the component lives, even when the vector grows.
    aax::PropertyMap* newPropertyMap() override
    {
        log.push_back ("newPropertyMap");
        maps.push_back (std::make_unique<FakePropertyMap> (log));
        return maps.back().get();
    }
    // Only the map made last counts as the right one. Registering any earlier or foreign map logs
    // "with another map", which breaks the expected sequence.
    aax::Result addProcessProcNative (aax::PropertyMap* properties) override
    {
        return add (properties == maps.back().get() ? "processProcNative" : "processProcNative with another map");
    }

    Log& log;
    std::vector<std::unique_ptr<FakePropertyMap>> maps;
};

// Calls on the effect go to the outer log. Calls on its components go to componentLog, so the two
// orders can be compared separately.
struct FakeEffect : aax::EffectDescriptor
{
    explicit FakeEffect (Log& l) : log (l) {}
    aax::Result add (const std::string& text)
    {
        log.push_back (text);
        return aax::success;
    }
    aax::Result addName (const char* name) override { return add (std::string ("name ") + name); }
    aax::Result addCategory (std::uint32_t c) override { return add ("category " + hex (c)); }
    // The resource type is not recorded: any resource is logged as "pageTable" plus its file name.
    aax::Result addResourceInfo (aax::ResourceType, const char* file) override { return add (std::string ("pageTable ") + file); }
    aax::Result addProcPtr (aax::ProcPtr which) override
    {
        // Only two procedure pointers are told apart here. Anything other than createEffectGui is
        // logged as "procPtr parameters".
        return add (which == aax::ProcPtr::createEffectGui ? "procPtr gui" : "procPtr parameters");
    }
    aax::ComponentDescriptor* newComponentDescriptor() override
    {
        log.push_back ("newComponent");
        components.push_back (std::make_unique<FakeComponent> (componentLog));
        return components.back().get();
    }
    // As with property maps, only the component made last is logged as the plain "addComponent".
    aax::Result addComponent (aax::ComponentDescriptor* c) override
    {
        return add (c == components.back().get() ? "addComponent" : "addComponent of another");
    }

    Log& log;
    Log componentLog; // what the components were told, all of them in order
    // Held by unique_ptr so that the pointer returned from newComponentDescriptor stays valid for
    // the whole test.
    std::vector<std::unique_ptr<FakeComponent>> components;
};

// Answers from levels and says unsupported for any format not listed there. It also records every
// format it is asked about, in order, so a test can check which formats were tried at all.
struct FakeFeature : aax::FeatureInfo
{
    std::map<aax::StemFormat, aax::SupportLevel> levels;
    // Mutable because supportLevel is a const override but still has to record the question.
    mutable std::vector<aax::StemFormat> asked;
    aax::SupportLevel supportLevel (aax::StemFormat f) const override
    {
        asked.push_back (f);
        const auto it = levels.find (f);
        return it == levels.end() ? aax::SupportLevel::unsupported : it->second;
    }
};

// Plays both the collection and its own description host. descriptionHost returns this only when
// hasHost is set. The stem-format feature it hands out marks only format 1 as supported.
struct FakeCollection : aax::Collection, aax::DescriptionHost
{
    // effect takes a reference to log here. That reference is usable because log is declared
    // before effect, so log is constructed first.
    explicit FakeCollection (bool gives, bool withHost) : givesDescriptor (gives), hasHost (withHost), effect (log) {}
    aax::DescriptionHost* descriptionHost() override { return hasHost ? this : nullptr; }
    std::unique_ptr<const aax::FeatureInfo> acquireStemFormatFeature() override
    {
        log.push_back ("acquireStemFormatFeature");
        auto feature = std::make_unique<FakeFeature>();
        feature->levels[1] = aax::SupportLevel::supported; // stereo only
        return feature;
    }
    // With givesDescriptor false this returns null. The test then expects errorNullObject and a
    // log holding only "newDescriptor".
    aax::EffectDescriptor* newDescriptor() override
    {
        log.push_back ("newDescriptor");
        return givesDescriptor ? &effect : nullptr;
    }
    // The suffix " of another" marks an effect that is not the descriptor this collection gave
    // out.
    aax::Result addEffect (const char* id, aax::EffectDescriptor* d) override
    {
        log.push_back (std::string ("addEffect ") + id + (d == &effect ? "" : " of another"));
        return aax::success;
    }
    aax::Result setManufacturerName (const char* n) override { log.push_back (std::string ("manufacturer ") + n); return aax::success; }
    aax::Result addPackageName (const char* n) override { log.push_back (std::string ("packageName ") + n); return aax::success; }
    aax::Result setPackageVersion (std::uint32_t v) override { log.push_back ("packageVersion " + hex (v)); return aax::success; }

    bool givesDescriptor, hasHost;
    Log log;
    FakeEffect effect;
};

// existing plays the ids the parameter manager already knows. added and bypassPackets record, in
// order, what the code under test published.
struct FakeSink : aax::ParameterSink
{
    bool hasParameter (const std::string& id) const override { return existing.count (id) != 0; }
    void addParameter (const aax::ParameterDescription& p) override { added.push_back (p); }
    void registerBypassPacket (const std::string& id) override { bypassPackets.push_back (id); }

    std::set<std::string> existing;
    std::vector<aax::ParameterDescription> added;
    std::vector<std::string> bypassPackets;
};

// A processor with a side chain, an auxiliary output, an inverted parameter, no bypass of its
// own and plug-in ids of its own.
class SideChainProcessor : public juce::AudioProcessor
{
public:
    // The only thing this parameter changes is that it reports its orientation as inverted. The
    // published description is expected to carry orientation 0x13 for it, against 0 for the
    // product's parameters.
    struct Inverted : juce::AudioParameterFloat
    {
        Inverted() : juce::AudioParameterFloat (juce::ParameterID { "gain", 1 }, "Gain", 0.0f, 1.0f, 0.25f) {}
        bool isOrientationInverted() const override { return true; }
    };

    // The second input becomes the side chain and the second output the mono aux stem. In the
    // component log they appear as "sideChainIn sideChainBuffers" and "auxOutputStem 0 0 Aux".
    SideChainProcessor()
        : juce::AudioProcessor (BusesProperties()
                                    .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                    .withInput ("Side", juce::AudioChannelSet::mono(), true)
                                    .withOutput ("Output", juce::AudioChannelSet::stereo(), true)
                                    .withOutput ("Aux", juce::AudioChannelSet::mono(), true))
    {
        addParameter (new Inverted());
        addParameter (new juce::AudioParameterChoice (juce::ParameterID { "mode", 1 }, "Mode", { "A", "B", "C" }, 0));
    }

    // Returns the same pair of ids for every layout: one for AudioSuite, the other for native. The
    // tests look for these as the processor's own ids.
    juce::int32 getAAXPluginIDForMainBusConfig (const juce::AudioChannelSet&, const juce::AudioChannelSet&, bool audioSuite) const override
    {
        return audioSuite ? 0x41414141 : 0x4e4e4e4e;
    }

    const juce::String getName() const override { return "SideChain"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    using juce::AudioProcessor::processBlock;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}
};

// The wrapper type is set just before createPluginFilter, so the constructor of the product
// processor sees it. It is then set back to Undefined so that later processors are not made with
// it.
std::unique_ptr<juce::AudioProcessor> makeAs (juce::AudioProcessor::WrapperType type)
{
    juce::AudioProcessor::setTypeOfNextNewPlugin (type);
    std::unique_ptr<juce::AudioProcessor> p (createPluginFilter());
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    return p;
}

// The expected calls for one property set of a component.
Log propertySet (int inFormat, int outFormat, std::int32_t nativeId, std::int32_t suiteId, bool sideChain = false)
{
    // The lines one property set logs: the fixed properties, then the input and output stem
    // indices and the native and AudioSuite ids, all in hex. For example, propertySet (1, 1, …)
    // gives "property 51 1" and "property 52 1". That makes ten lines in all, or eleven with the
    // side chain.
    Log l { "newPropertyMap",
            "property 11 " + hex (0x5a65666c), // 'Zefl'
            "property 12 " + hex (0x5a663732), // 'Zf72'
            "property 60 1",
            "property 51 " + hex ((std::uint32_t) inFormat),
            "property 52 " + hex ((std::uint32_t) outFormat),
            "property 13 " + hex ((std::uint32_t) nativeId),
            "property 14 " + hex ((std::uint32_t) suiteId),
            "property 304 1" };
    // The side-chain property comes after property 304 and just before the map is registered,
    // matching the order of the calls.
    if (sideChain)
        l.push_back ("property 116 1");
    l.push_back ("processProcNative");
    return l;
}

// The fields of a component without meters, side chain or aux output. In that case meter taps and
// side-chain buffers are added as 8-byte private data, and the instance pointer as sizeof (void*)
// bytes, for example 8 on a 64-bit build.
Log plainFields()
{
    return { "audioIn inputChannels", "audioOut outputChannels", "bufferLength bufferSize", "dataInPort bypass 4",
             "privateData pluginInstance " + std::to_string (sizeof (void*)), "privateData preparedFlag 4",
             "privateData meterTapBuffers 8", "privateData sideChainBuffers 8" };
}

// Concatenates the logs in the order given.
Log join (std::initializer_list<Log> parts)
{
    Log all;
    for (const auto& p : parts)
        all.insert (all.end(), p.begin(), p.end());
    return all;
}

// The qualified call skips SideChainProcessor's override and gives the base AudioProcessor's id
// for the layout. The tests compare the default property sets against it.
juce::int32 defaultId (const juce::AudioChannelSet& in, const juce::AudioChannelSet& out, bool suite)
{
    SideChainProcessor any;
    return any.juce::AudioProcessor::getAAXPluginIDForMainBusConfig (in, out, suite);
}
} // namespace

// The list must hold 18 layouts, and the indices checked fix their order. A disabled set and an
// unlisted layout map to two different markers.
TEST (AaxDescription, StemFormatsAreJucesEighteenInOrder)
{
    const auto& list = aax::stemFormatList();
    ASSERT_EQ (list.size(), 18u);
    EXPECT_EQ (list[0], juce::AudioChannelSet::mono());
    EXPECT_EQ (list[1], juce::AudioChannelSet::stereo());
    EXPECT_EQ (list[9], juce::AudioChannelSet::create7point0SDDS());
    EXPECT_EQ (list[12], juce::AudioChannelSet::create7point1());
    EXPECT_EQ (list[17], juce::AudioChannelSet::ambisonic (3));
    EXPECT_EQ (aax::stemFormatOf (juce::AudioChannelSet::disabled()), aax::noStemFormat);
    EXPECT_EQ (aax::stemFormatOf (juce::AudioChannelSet::discreteChannels (5)), aax::unknownStemFormat);
}

// The feature is acquired before the descriptor. With a host that supports only stereo, exactly
// one component is made and added. When no descriptor is given, nothing follows "newDescriptor";
// with a null collection no call is made at all.
TEST (AaxDescription, EffectRegistersItsIdentityAfterThePlugInDescription)
{
    FakeCollection collection (true, true);
    EXPECT_EQ (aax::describeAaxEffect (&collection), aax::success);
    const Log expected { "acquireStemFormatFeature", "newDescriptor",
                         "name ZEF Murkhollow", "category 2001", "pageTable ZEF Murkhollow.xml",
                         "procPtr gui", "procPtr parameters",
                         "newComponent", "addComponent", // the host supports stereo only
                         "addEffect com.VeskoRiltLabs.ZEFMurkhollow", "manufacturer Vesko Rilt Labs",
                         "packageName ZEF Murkhollow", "packageName ZEF Murkhollow", "packageVersion 10009" };
    EXPECT_EQ (collection.log, expected);

    FakeCollection empty (false, false);
    EXPECT_EQ (aax::describeAaxEffect (&empty), aax::errorNullObject);
    EXPECT_EQ (empty.log, (Log { "newDescriptor" }));
    EXPECT_EQ (aax::describeAaxEffect (nullptr), aax::errorNullObject);
}

// Without feature info, the description always adds format 0 (mono) and then format 1 (stereo),
// each with plain fields and the default ids. The check is the same for both values of the legacy
// switch.
TEST (AaxDescription, PlugInHasExactlyMonoAndStereoComponentsWhateverTheLegacySwitch)
{
    const auto mono = juce::AudioChannelSet::mono();
    const auto stereo = juce::AudioChannelSet::stereo();
    for (bool legacy : { false, true })
    {
        aaxUseLegacyPluginId = legacy;
        Log log;
        FakeEffect effect (log);
        aax::describeAaxPlugIn (effect, nullptr);
        EXPECT_EQ (log, (Log { "name ZEF Murkhollow", "category 2001", "pageTable ZEF Murkhollow.xml", "procPtr gui",
                               "procPtr parameters", "newComponent", "addComponent", "newComponent", "addComponent" }));
        EXPECT_EQ (effect.componentLog,
                   join ({ plainFields(), propertySet (0, 0, defaultId (mono, mono, false), defaultId (mono, mono, true)),
                           plainFields(), propertySet (1, 1, defaultId (stereo, stereo, false), defaultId (stereo, stereo, true)) }));
    }
    // The switch is a global shared by every test, so it is put back to false.
    aaxUseLegacyPluginId = false;
    // The wrapper type is put back once the temporary processor is gone.
    EXPECT_NE (juce::PluginHostType::jucePlugInClientCurrentWrapperType, juce::AudioProcessor::wrapperType_AAX);
}

// Mono is supported, stereo unsupported, and the rest unknown, so only one component is added.
TEST (AaxDescription, HostFeatureInfoDecidesWhichFormatsAreTried)
{
    // First-order ambisonics is asked as second order; a format the host leaves open counts up
    // to 7.1 only.
    FakeFeature feature;
    feature.levels[0] = aax::SupportLevel::supported;   // mono
    feature.levels[1] = aax::SupportLevel::unsupported; // stereo
    for (int f = 2; f < 18; ++f)
        feature.levels[f] = aax::SupportLevel::unknown;

    Log log;
    FakeEffect effect (log);
    aax::describeAaxPlugIn (effect, &feature);
    EXPECT_EQ (std::count (log.begin(), log.end(), "addComponent"), 1);
    EXPECT_EQ (std::count (feature.asked.begin(), feature.asked.end(), 15), 0);
    EXPECT_GT (std::count (feature.asked.begin(), feature.asked.end(), 16), 0);
    // The last 10 lines are the mono property set: newPropertyMap, eight properties, then
    // processProcNative.
    EXPECT_EQ (std::vector<std::string> (effect.componentLog.end() - 10, effect.componentLog.end()),
               propertySet (0, 0, defaultId (juce::AudioChannelSet::mono(), juce::AudioChannelSet::mono(), false),
                            defaultId (juce::AudioChannelSet::mono(), juce::AudioChannelSet::mono(), true)));
}

// Uses SideChainProcessor's stereo layout, which has two meters, a side chain and an aux stem, so
// the fields differ from plainFields. pluginIds receives the native id of each property set, in
// the order the sets are added.
TEST (AaxDescription, ComponentAddsItsFieldsOnceAndOnePropertySetPerIdSet)
{
    SideChainProcessor processor;
    const auto layout = processor.getBusesLayout();
    const auto stereo = juce::AudioChannelSet::stereo();
    const Log fields { "audioIn inputChannels", "audioOut outputChannels", "bufferLength bufferSize", "dataInPort bypass 4",
                       "privateData pluginInstance " + std::to_string (sizeof (void*)), "privateData preparedFlag 4",
                       "meters meterTapBuffers " + hex (0x4d657472) + " " + hex (0x4d657473),
                       "sideChainIn sideChainBuffers", "auxOutputStem 0 0 Aux" };

    for (bool alsoOwnIds : { false, true })
    {
        Log log;
        FakeComponent component (log);
        juce::Array<juce::int32> pluginIds;
        // With alsoOwnIds, the processor's own set is logged before the default one, and its
        // native id comes first in pluginIds.
        aax::describeAaxComponent (component, layout, processor, pluginIds, 2, alsoOwnIds);

        // The last argument is true because this layout has a side chain, which adds property 116
        // to each set.
        const auto defaults = propertySet (1, 1, defaultId (stereo, stereo, false), defaultId (stereo, stereo, true), true);
        const auto own = propertySet (1, 1, 0x4e4e4e4e, 0x41414141, true);
        EXPECT_EQ (log, alsoOwnIds ? join ({ fields, own, defaults }) : join ({ fields, defaults }));
        juce::Array<juce::int32> expectedIds;
        if (alsoOwnIds)
            expectedIds.add (0x4e4e4e4e);
        expectedIds.add (defaultId (stereo, stereo, false));
        EXPECT_EQ (pluginIds, expectedIds);
    }
}

// Each product parameter is published under its index as a decimal string, except the bypass,
// whose id is "MasterBypassID". The id "3" already exists in the sink, so one parameter fewer is
// added. The processor has its own bypass, so no owned bypass is made.
TEST (AaxDescription, ProductParametersArePublishedWithCappedStepsAndTheBypassId)
{
    using namespace ProductParams;
    for (bool forceOld : { false, true })
    {
        auto processor = makeAs (juce::AudioProcessor::wrapperType_AAX);
        // Set after the processor is made, because its constructor would otherwise overwrite the
        // switch from the configuration.
        aaxForceOldStepMode = forceOld; // after the constructor, which reads the configuration
        FakeSink sink;
        sink.existing.insert ("3"); // already known to the manager: not added again
        const auto published = aax::publishAaxParameters (*processor, sink);

        ASSERT_EQ (published.ids.size(), count);
        EXPECT_EQ (published.ids[0], "0");
        EXPECT_EQ (published.ids[bypass], "MasterBypassID");
        EXPECT_EQ (published.ids[2], "2");
        EXPECT_EQ (published.byHash.at (aax::parameterIdHash ("MasterBypassID")), processor->getBypassParameter());
        EXPECT_EQ (sink.bypassPackets, (std::vector<std::string> { "MasterBypassID" }));
        EXPECT_EQ (published.ownedBypass, nullptr);
        ASSERT_EQ ((int) sink.added.size(), count - 1);

        // Returns a copy of the first description with that id. When there is none, it records a
        // failure and returns a default description, so the checks after it fail instead of
        // crashing.
        const auto find = [&] (const std::string& id) {
            for (const auto& p : sink.added)
                if (p.id == id)
                    return p;
            ADD_FAILURE() << "no parameter " << id;
            return aax::ParameterDescription();
        };
        // In the old step mode, the parameters with few steps and the bypass are published as
        // continuous instead of discrete. Steps for the continuous ones stay at 2048.
        const auto discrete = forceOld ? aax::ParameterType::continuous : aax::ParameterType::discrete;
        const struct
        {
            int index;
            std::uint32_t steps;
            aax::ParameterType type;
        } expected[] = { { freq, 2048, aax::ParameterType::continuous },
                         { mix, 2048, aax::ParameterType::continuous },
                         { dynamic, 2, discrete },
                         { analyzerSmoothing, 3, discrete },
                         { filterEnergyFactor, 12, discrete } };
        for (const auto& e : expected)
        {
            const auto p = find (std::to_string (e.index));
            EXPECT_EQ (p.numberOfSteps, e.steps) << e.index;
            EXPECT_EQ (p.type, e.type) << e.index;
            EXPECT_EQ (p.orientation, 0);
        }
        const auto b = find ("MasterBypassID");
        EXPECT_EQ (b.name, "Bypass");
        EXPECT_EQ (b.type, discrete);
        EXPECT_EQ (find ("0").name, "Frequency");
        EXPECT_FALSE (find ("4").automatable); // "Analyser Out" is hidden from automation
    }
    // Puts the global switch back for later tests.
    aaxForceOldStepMode = false;
}

// This processor has no bypass parameter of its own, so a master bypass is created, owned by the
// result, and published last. The published ids are the indices "0" and "1", not the parameters'
// own "gain" and "mode".
TEST (AaxDescription, ProcessorWithoutBypassGetsTheMasterBypass)
{
    SideChainProcessor processor;
    FakeSink sink;
    const auto published = aax::publishAaxParameters (processor, sink);
    ASSERT_NE (published.ownedBypass, nullptr);
    EXPECT_EQ (published.ids, (juce::StringArray { "0", "1", "MasterBypassID" }));
    ASSERT_EQ (sink.added.size(), 3u);
    EXPECT_EQ (sink.added[0].orientation, 0x13);
    EXPECT_FLOAT_EQ (sink.added[0].defaultValue, 0.25f);
    EXPECT_EQ (sink.added[1].numberOfSteps, 3u);
    EXPECT_EQ (sink.added[2].name, "Master Bypass");
    EXPECT_EQ (sink.added[2].numberOfSteps, 2u);
    EXPECT_EQ (sink.bypassPackets, (std::vector<std::string> { "MasterBypassID" }));
}

//==============================================================================================
// The switches, read by the processor constructor

TEST (AaxSwitches, OnlyAnAaxProcessorTakesThemFromTheConfiguration)
{
    // Each row gives the stored value (none when the key is missing), the wrapper type, and the
    // switch before and after a processor is made. With AAX, "1" and "7" set the switch and "0"
    // and "no" clear it. A missing key leaves the switch as it was.
    const struct
    {
        const char* stored; // null: the key is missing
        juce::AudioProcessor::WrapperType type;
        bool before, after;
    } cases[] = {
        { "1", juce::AudioProcessor::wrapperType_AAX, false, true },
        { "7", juce::AudioProcessor::wrapperType_AAX, false, true },
        { "0", juce::AudioProcessor::wrapperType_AAX, true, false },
        { "no", juce::AudioProcessor::wrapperType_AAX, true, false },
        { nullptr, juce::AudioProcessor::wrapperType_AAX, true, true }, // missing: written as "0", kept
        { nullptr, juce::AudioProcessor::wrapperType_AAX, false, false },
        { "1", juce::AudioProcessor::wrapperType_VST3, false, false },
        { "1", juce::AudioProcessor::wrapperType_VST, false, false },
    };
    // Every case runs once for each switch, paired with the configuration key it is read from.
    const std::pair<ConfigKey, std::atomic<bool>*> switches[] = {
        { configkeys::aaxForceOldStepMode, &aaxForceOldStepMode },
        { configkeys::aaxUseLegacyPluginId, &aaxUseLegacyPluginId },
    };
    for (const auto& row : switches)
    {
        const ConfigKey key = row.first;
        auto& flag = *row.second;
        for (const auto& c : cases)
        {
            // Removes the key from its section before each case, so a missing-key case starts
            // without it. The lambda returns true.
            productConfig.update ([&] (juce::XmlElement& root) {
                if (auto* section = root.getChildByName (key.section))
                    section->removeAttribute (key.key);
                return true;
            });
            if (c.stored != nullptr)
                productConfig.setValue (key, c.stored);
            flag = c.before;
            // The processor is destroyed at once; only its constructor's effect on the switch and
            // on the configuration is checked.
            makeAs (c.type);
            EXPECT_EQ (flag.load(), c.after) << key.key << " " << (c.stored ? c.stored : "missing") << " " << (int) c.type;

            // Afterwards the key must hold the stored value, or "0" when it was missing and the
            // processor was made as AAX.
            juce::String written;
            EXPECT_TRUE (productConfig.getValue (key, written));
            EXPECT_EQ (written, c.stored != nullptr ? c.stored : "0");
        }
        // Cleared after each key so that the next switch, and later tests, start from false.
        flag = false;
    }
}
