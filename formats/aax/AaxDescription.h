#pragma once

#include <map>
#include <memory>
#include <vector>

#include <juce_audio_processors/juce_audio_processors.h>

#include "formats/aax/AaxInterfaces.h"

// The product's AAX description: the registration entry, the effect and its components, and the
// parameters an instance publishes. Everything else of an AAX build is JUCE's AAX wrapper.
namespace aax
{
// The channel layouts a component may have on either side, in the order the wrapper tries them:
// mono, stereo, LCR, LCRS, quad, 5.0, 5.1, 6.0, 6.1, 7.0 SDDS, 7.1 SDDS, 7.0, 7.1, 7.0.2, 7.1.2 and
// ambisonics of the first to third order. A StemFormat is an index into this list.
const std::vector<juce::AudioChannelSet>& stemFormatList();
constexpr StemFormat unknownStemFormat = -2;
// The stem format of a layout: noStemFormat for a disabled one, unknownStemFormat for none listed.
StemFormat stemFormatOf (const juce::AudioChannelSet& layout);

// Registration: describes the effect and the package. errorNullObject when the collection has
// no descriptor to give (or there is no collection).
Result describeAaxEffect (Collection* collection);

// Names, category, page table, procedures and one component per main-bus layout that both the
// host and the processor accept. Makes a processor as the AAX wrapper would, for the call only.
void describeAaxPlugIn (EffectDescriptor& descriptor, const FeatureInfo* stemFormatFeatureInfo);

// One component: its algorithm fields once, then one property map and processing procedure with
// JUCE's default plug-in ids, preceded by one with the processor's own ids when
// alsoProcessorIds is set. Each set's native id is appended to pluginIds.
void describeAaxComponent (ComponentDescriptor& desc, const juce::AudioProcessor::BusesLayout& layout,
                           juce::AudioProcessor& processor, juce::Array<juce::int32>& pluginIds, int numMeters,
                           bool alsoProcessorIds);

// What an instance published, for the wrapper's lookups by id.
struct PublishedParameters
{
    juce::StringArray ids;                                        // by position in the list
    std::map<juce::int32, juce::AudioProcessorParameter*> byHash; // by the hash of the id
    juce::Array<juce::AudioProcessorParameter*> meters;
    std::unique_ptr<juce::AudioProcessorParameter> ownedBypass;  // when the processor has none
};

// The hash the wrapper keys its parameters by: h = h * 31 + c over the id's characters.
juce::int32 parameterIdHash (const juce::String& id);

// Publishes one AAX parameter per processor parameter (the bypass under "MasterBypassID", the
// others under their position), with at most 2048 steps, all of them continuous while
// aaxForceOldStepMode is set.
PublishedParameters publishAaxParameters (juce::AudioProcessor& processor, ParameterSink& sink);
} // namespace aax
