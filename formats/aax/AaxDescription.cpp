/*
 * Builds the AAX registration tree for the product and lists the parameters an instance publishes,
 * all through the abstract interfaces in AaxInterfaces.h. describeAaxEffect opens JUCE for the
 * call and fetches the host's stem-format feature, then hands over to describeAaxPlugIn. That
 * function makes a temporary processor under the AAX wrapper type and tries every pair of listed
 * input and output layouts. Each pair that both the host and the processor accept becomes a
 * component through describeAaxComponent. publishAaxParameters is separate and runs per instance,
 * returning ids, hash lookups, meters and any bypass it had to create.
 */
#include "formats/aax/AaxDescription.h"

#include "formats/aax/AaxSwitches.h"

namespace aax
{
namespace
{
const char* const productName = "ZEF Murkhollow";
const char* const effectId = "com.VeskoRiltLabs.ZEFMurkhollow";
const char* const manufacturerName = "Vesko Rilt Labs";
const char* const pageTableFile = "ZEF Murkhollow.xml";
const char* const bypassId = "MasterBypassID";
constexpr std::uint32_t packageVersion = 0x10009;
constexpr std::uint32_t category = 0x2001; // EQ (0x0001) and effect (0x2000)
constexpr std::uint32_t maximumSteps = 2048;
constexpr std::int32_t invertedOrientation = 0x13;
constexpr int lastFormatWithoutHostInfo = 12; // 7.1: what a host that says nothing supports

// Packs four characters big-endian, first character in the top byte, so "Metr" plus i gives
// consecutive meter ids.
constexpr std::int32_t fourCharCode (const char (&code)[5])
{
    return (std::int32_t) (((std::uint32_t) (unsigned char) code[0] << 24) | ((std::uint32_t) (unsigned char) code[1] << 16)
                           | ((std::uint32_t) (unsigned char) code[2] << 8) | (std::uint32_t) (unsigned char) code[3]);
}

// Only the upper 16 bits of the parameter's category decide whether it counts as a meter; the
// lower half is ignored.
bool isMeter (const juce::AudioProcessorParameter& p)
{
    return ((((unsigned) p.getCategory()) & 0xffff0000u) >> 16) == 2;
}

// Without host information the index decides: stereo (1) passes, while 7.0.2 (13) and all
// ambisonics fail because they lie past 7.1 (12). A layout-less side always passes.
bool hostSupports (StemFormat format, const FeatureInfo* featureInfo)
{
    if (format == noStemFormat)
        return true;
    if (featureInfo != nullptr)
    {
        // Hosts have been seen to deny first-order ambisonics while they handle it with the
        // second order: ask for that one instead.
        const auto asked = stemFormatList()[(size_t) format] == juce::AudioChannelSet::ambisonic (1)
                               ? stemFormatOf (juce::AudioChannelSet::ambisonic (2))
                               : format;
        // An unknown answer from the host falls through to the same index rule used when there is
        // no feature at all.
        const auto level = featureInfo->supportLevel (asked);
        if (level != SupportLevel::unknown)
            return level == SupportLevel::supported;
    }
    return format <= lastFormatWithoutHostInfo;
}

// The processor the AAX wrapper would make; JUCE's wrapper type setting is put back afterwards.
struct AaxProcessor
{
    // The wrapper type is set before the processor is made, so its constructor sees an AAX build.
    // The next-plugin type is cleared straight afterwards so later processors are not marked AAX.
    AaxProcessor()
        : previous (juce::PluginHostType::jucePlugInClientCurrentWrapperType)
    {
        juce::PluginHostType::jucePlugInClientCurrentWrapperType = juce::AudioProcessor::wrapperType_AAX;
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_AAX);
        processor.reset (createPluginFilter());
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    }

    // The processor is destroyed while the wrapper type still reads AAX, and only then is the
    // earlier type restored.
    ~AaxProcessor()
    {
        processor.reset();
        juce::PluginHostType::jucePlugInClientCurrentWrapperType = previous;
    }

    const juce::AudioProcessor::WrapperType previous;
    std::unique_ptr<juce::AudioProcessor> processor;
};

void addPropertySet (ComponentDescriptor& desc, const juce::AudioProcessor::BusesLayout& layout,
                     juce::AudioProcessor& processor, juce::Array<juce::int32>& pluginIds, bool useProcessorIds)
{
    auto* properties = desc.newPropertyMap();
    if (properties == nullptr)
        return;

    const auto in = layout.getMainInputChannelSet();
    const auto out = layout.getMainOutputChannelSet();
    // The qualified call bypasses any override and yields JUCE's default id, while the unqualified
    // call uses the processor's own.
    const auto id = [&] (bool audioSuite) {
        return useProcessorIds ? processor.getAAXPluginIDForMainBusConfig (in, out, audioSuite)
                               : processor.juce::AudioProcessor::getAAXPluginIDForMainBusConfig (in, out, audioSuite);
    };

    properties->addProperty (Property::manufacturerId, fourCharCode ("Zefl"));
    properties->addProperty (Property::productId, fourCharCode ("Zf72"));
    properties->addProperty (Property::canBypass, 1);
    properties->addProperty (Property::inputStemFormat, stemFormatOf (in));
    properties->addProperty (Property::outputStemFormat, stemFormatOf (out));
    // The native id is recorded in pluginIds before it is added, once for each property set made.
    const auto nativeId = id (false);
    pluginIds.add (nativeId);
    properties->addProperty (Property::plugInIdNative, nativeId);
    properties->addProperty (Property::plugInIdAudioSuite, id (true));
    properties->addProperty (Property::constraintMultiMonoSupport, 1);
    // The side-chain property appears only when the layout's second input bus is mono.
    if (layout.getChannelSet (true, 1) == juce::AudioChannelSet::mono())
        properties->addProperty (Property::supportsSideChainInput, 1);

    desc.addProcessProcNative (properties);
}
} // namespace

const std::vector<juce::AudioChannelSet>& stemFormatList()
{
    using Set = juce::AudioChannelSet;
    static const std::vector<Set> list {
        Set::mono(), Set::stereo(), Set::createLCR(), Set::createLCRS(), Set::quadraphonic(),
        Set::create5point0(), Set::create5point1(), Set::create6point0(), Set::create6point1(),
        Set::create7point0SDDS(), Set::create7point1SDDS(), Set::create7point0(), Set::create7point1(),
        Set::create7point0point2(), Set::create7point1point2(),
        Set::ambisonic (1), Set::ambisonic (2), Set::ambisonic (3)
    };
    return list;
}

StemFormat stemFormatOf (const juce::AudioChannelSet& layout)
{
    // A disabled set is checked before the list search, so it maps to noStemFormat and never to an
    // index.
    if (layout.isDisabled())
        return noStemFormat;
    const auto& list = stemFormatList();
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i] == layout)
            return (StemFormat) i;
    return unknownStemFormat;
}

Result describeAaxEffect (Collection* collection)
{
    if (collection == nullptr)
        return errorNullObject;

    // JUCE's GUI-side initialisation is held for the whole call, because describing makes a
    // processor.
    const juce::ScopedJuceInitialiser_GUI juceForThisCall;

    std::unique_ptr<const FeatureInfo> stemFormatFeature;
    // With no description host the feature stays null, and hostSupports falls back to its index
    // rule.
    if (auto* host = collection->descriptionHost())
        stemFormatFeature = host->acquireStemFormatFeature();

    // A failure here returns before anything is described, so nothing has been registered.
    auto* descriptor = collection->newDescriptor();
    if (descriptor == nullptr)
        return errorNullObject;

    describeAaxPlugIn (*descriptor, stemFormatFeature.get());
    collection->addEffect (effectId, descriptor);
    collection->setManufacturerName (manufacturerName);
    collection->addPackageName (productName);
    collection->addPackageName (productName);
    collection->setPackageVersion (packageVersion);
    return success;
}

void describeAaxPlugIn (EffectDescriptor& descriptor, const FeatureInfo* stemFormatFeatureInfo)
{
    // The processor lives until this function returns and is used for every layout check below.
    const AaxProcessor made;
    auto& processor = *made.processor;

    auto names = processor.getAlternateDisplayNames();
    names.insert (0, productName);
    names.insert (0, productName);
    // The product name goes first; removing duplicates drops any later copies of the same name.
    names.removeDuplicates (false);
    for (const auto& name : names)
        descriptor.addName (name.toRawUTF8());

    descriptor.addCategory (category);

    int numMeters = 0;
    for (auto* p : processor.getParameters())
        numMeters += isMeter (*p) ? 1 : 0;

    descriptor.addResourceInfo (ResourceType::pageTable, pageTableFile);
    descriptor.addProcPtr (ProcPtr::createEffectGui);
    descriptor.addProcPtr (ProcPtr::createEffectParameters);

    const auto& formats = stemFormatList();
    // A side with no buses gets zero candidates, yet the loops below still run once with
    // noStemFormat. For example, an effect without inputs yields up to 18 output-only candidates.
    const int numIns = processor.getBusCount (true) > 0 ? (int) formats.size() : 0;
    const int numOuts = processor.getBusCount (false) > 0 ? (int) formats.size() : 0;
    const bool legacyIds = aaxUseLegacyPluginId.load (std::memory_order_acquire);
    juce::Array<juce::int32> pluginIds;

    for (int in = 0; in < juce::jmax (numIns, 1); ++in)
    {
        const StemFormat inFormat = numIns > 0 ? in : noStemFormat;
        for (int out = 0; out < juce::jmax (numOuts, 1); ++out)
        {
            const StemFormat outFormat = numOuts > 0 ? out : noStemFormat;
            // Host filtering comes before building the layout, so the processor is only asked
            // about formats the host can run.
            if (! hostSupports (inFormat, stemFormatFeatureInfo) || ! hostSupports (outFormat, stemFormatFeatureInfo))
                continue;

            juce::AudioProcessor::BusesLayout layout;
            if (numIns > 0)
                layout.inputBuses.add (formats[(size_t) in]);
            if (numOuts > 0)
                layout.outputBuses.add (formats[(size_t) out]);
            if (! processor.checkBusesLayoutSupported (layout))
                continue;

            if (auto* desc = descriptor.newComponentDescriptor())
            {
                const auto inSet = layout.getMainInputChannelSet();
                const auto outSet = layout.getMainOutputChannelSet();
                // The processor's own ids are described as well only in legacy mode, and only when
                // they differ from JUCE's defaults, which prevents two identical property sets.
                const bool ownIdsDiffer = processor.getAAXPluginIDForMainBusConfig (inSet, outSet, false)
                                          != processor.juce::AudioProcessor::getAAXPluginIDForMainBusConfig (inSet, outSet, false);
                describeAaxComponent (*desc, layout, processor, pluginIds, numMeters, legacyIds && ownIdsDiffer);
                descriptor.addComponent (desc);
            }
        }
    }
}

void describeAaxComponent (ComponentDescriptor& desc, const juce::AudioProcessor::BusesLayout& layout,
                           juce::AudioProcessor& processor, juce::Array<juce::int32>& pluginIds, int numMeters,
                           bool alsoProcessorIds)
{
    desc.addAudioIn (Field::inputChannels);
    desc.addAudioOut (Field::outputChannels);
    desc.addAudioBufferLength (Field::bufferSize);
    desc.addDataInPort (Field::bypass, 4);
    desc.addPrivateData (Field::pluginInstance, (std::uint32_t) sizeof (void*));
    desc.addPrivateData (Field::preparedFlag, 4);

    // The algorithm context may have no gaps: a field without meters or side chain still takes
    // its place.
    if (numMeters > 0)
    {
        std::vector<std::uint32_t> meterIds;
        for (int i = 0; i < numMeters; ++i)
            meterIds.push_back ((std::uint32_t) fourCharCode ("Metr") + (std::uint32_t) i);
        desc.addMeters (Field::meterTapBuffers, meterIds);
    }
    else
    {
        desc.addPrivateData (Field::meterTapBuffers, (std::uint32_t) sizeof (std::uintptr_t));
    }

    // A component with no mono side chain likewise keeps the side-chain slot as pointer-sized
    // private data.
    if (layout.getChannelSet (true, 1) == juce::AudioChannelSet::mono())
        desc.addSideChainIn (Field::sideChainBuffers);
    else
        desc.addPrivateData (Field::sideChainBuffers, (std::uint32_t) sizeof (std::uintptr_t));

    // The main bus is excluded and at most 15 aux buses are taken. Three output buses give 2 aux
    // stems, and a single bus gives 0.
    const int auxBuses = juce::jmax (0, juce::jmin (15, layout.outputBuses.size() - 1));
    for (int bus = 1; bus <= auxBuses; ++bus)
    {
        const auto set = layout.getChannelSet (false, bus);
        // Aux stems stop at the first disabled bus, so later buses are never described even if
        // enabled.
        if (set.isDisabled())
            break;
        const auto format = stemFormatOf (set);
        // Both noStemFormat and unknownStemFormat are negative, so an unlisted layout is skipped
        // without stopping the loop.
        if (format >= 0)
        {
            const auto* described = processor.getBus (false, bus);
            desc.addAuxOutputStem (0, format, described != nullptr ? described->getName().toRawUTF8() : "");
        }
    }

    // Describing a component twice would add its fields twice: only the property sets repeat.
    if (alsoProcessorIds)
        addPropertySet (desc, layout, processor, pluginIds, true);
    addPropertySet (desc, layout, processor, pluginIds, false);
}

juce::int32 parameterIdHash (const juce::String& id)
{
    std::uint32_t h = 0;
    for (auto* c = id.toRawUTF8(); *c != 0; ++c)
        h = h * 31u + (std::uint32_t) (std::int32_t) *c;
    return (juce::int32) h;
}

PublishedParameters publishAaxParameters (juce::AudioProcessor& processor, ParameterSink& sink)
{
    PublishedParameters published;
    auto parameters = processor.getParameters();

    auto* bypass = processor.getBypassParameter();
    // The created bypass is owned by the returned struct, so the struct must outlive any use of
    // the pointers in byHash.
    if (bypass == nullptr)
    {
        published.ownedBypass = std::make_unique<juce::AudioParameterBool> (juce::ParameterID { bypassId, 1 }, "Master Bypass", false);
        bypass = published.ownedBypass.get();
    }
    // A processor bypass that is not already among its parameters is appended, which makes it the
    // last one published.
    if (! parameters.contains (bypass))
        parameters.add (bypass);

    const bool forceContinuous = aaxForceOldStepMode.load (std::memory_order_acquire);
    for (int i = 0; i < parameters.size(); ++i)
    {
        auto* p = parameters.getUnchecked (i);
        const bool isBypass = p == bypass;
        // Every other parameter's id is its position, so "3" is the fourth entry, and its hash is
        // the key in byHash.
        const juce::String id = isBypass ? juce::String (bypassId) : juce::String (i);
        published.ids.add (id);
        published.byHash[parameterIdHash (id)] = p;

        // Meters still get an id and a hash entry but are never described to the sink.
        if (isMeter (*p))
        {
            published.meters.add (p);
            continue;
        }

        ParameterDescription description;
        description.id = id.toStdString();
        description.name = p->getName (31).toStdString();
        description.shortName = p->getName (4).toStdString();
        description.defaultValue = p->getDefaultValue();
        description.automatable = p->isAutomatable();
        // The step count is clamped to 0..2048. JUCE's default of 0x7fffffff steps therefore
        // becomes 2048.
        description.numberOfSteps = (std::uint32_t) juce::jlimit (0, (int) maximumSteps, p->getNumSteps());
        description.type = p->isDiscrete() && ! forceContinuous ? ParameterType::discrete : ParameterType::continuous;
        description.orientation = p->isOrientationInverted() ? invertedOrientation : 0;

        // The sink is asked first, so a parameter id it already knows is not added a second time.
        // The bypass packet is registered regardless.
        if (! sink.hasParameter (description.id))
            sink.addParameter (description);
        if (isBypass)
            sink.registerBypassPacket (description.id);
    }
    return published;
}
} // namespace aax
