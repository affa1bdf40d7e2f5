#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstring>
#include <memory>

namespace testhost
{
enum class Format
{
    vst3,
    vst2
};

inline const char* formatName (Format f) { return f == Format::vst3 ? "VST3" : "VST2"; }

// Loads the built plug-in of the given format the way a DAW does: scan the file for its
// descriptions, then instantiate the first one at the given rate and block size.
inline std::unique_ptr<juce::AudioPluginInstance> loadPlugin (Format format, double sampleRate = 44100.0,
                                                              int blockSize = 512, juce::String* error = nullptr)
{
    std::unique_ptr<juce::AudioPluginFormat> pluginFormat;
    juce::String path;
    if (format == Format::vst3)
    {
        pluginFormat = std::make_unique<juce::VST3PluginFormat>();
        path = MURKHOLLOW_VST3_PATH;
    }
    else
    {
        pluginFormat = std::make_unique<juce::VSTPluginFormat>();
        path = MURKHOLLOW_VST2_PATH;
    }

    juce::OwnedArray<juce::PluginDescription> found;
    pluginFormat->findAllTypesForFile (found, path);
    if (found.isEmpty())
    {
        if (error != nullptr)
            *error = "no plug-in found in " + path;
        return {};
    }

    juce::String message;
    auto instance = pluginFormat->createInstanceFromDescription (*found.getFirst(), sampleRate, blockSize, message);
    if (error != nullptr)
        *error = message;
    return instance;
}

inline juce::PluginDescription describe (Format format)
{
    std::unique_ptr<juce::AudioPluginFormat> pluginFormat;
    if (format == Format::vst3)
        pluginFormat = std::make_unique<juce::VST3PluginFormat>();
    else
        pluginFormat = std::make_unique<juce::VSTPluginFormat>();
    juce::OwnedArray<juce::PluginDescription> found;
    pluginFormat->findAllTypesForFile (found, format == Format::vst3 ? MURKHOLLOW_VST3_PATH : MURKHOLLOW_VST2_PATH);
    return found.isEmpty() ? juce::PluginDescription() : *found.getFirst();
}
} // namespace testhost

namespace testhost
{
// Sets both main buses to the same channel count, as a host does before prepareToPlay.
inline bool setMainBusChannels (juce::AudioPluginInstance& plugin, int channels)
{
    const auto set = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);
    return plugin.setBusesLayout (layout);
}

// Runs a whole signal through the plug-in in host blocks of the given size, in place.
template <typename Sample>
void processInBlocks (juce::AudioPluginInstance& plugin, juce::AudioBuffer<Sample>& signal, int blockSize)
{
    juce::MidiBuffer midi;
    for (int start = 0; start < signal.getNumSamples(); start += blockSize)
    {
        const int n = std::min (blockSize, signal.getNumSamples() - start);
        juce::AudioBuffer<Sample> block (signal.getArrayOfWritePointers(), signal.getNumChannels(), start, n);
        plugin.processBlock (block, midi);
    }
}

template <typename Sample>
juce::AudioBuffer<Sample> sine (int channels, int samples, double frequency, double sampleRate, double amplitude = 0.5)
{
    juce::AudioBuffer<Sample> buffer (channels, samples);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < samples; ++i)
            buffer.setSample (c, i, (Sample) (amplitude * std::sin (2.0 * juce::MathConstants<double>::pi * frequency * i / sampleRate)));
    return buffer;
}

template <typename Sample>
bool allFinite (const juce::AudioBuffer<Sample>& buffer)
{
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (! std::isfinite ((double) buffer.getSample (c, i)))
                return false;
    return true;
}
} // namespace testhost

namespace testhost
{
// The plug-in's own state document inside what the host saved: for VST3 the component's stream
// (base64 inside the host's XML), for VST2 the chunk inside the host's bank. The plug-in writes
// its document with juce::AudioProcessor::copyXmlToBinary, so it is the text from "<?xml" up
// to the terminating zero.
inline std::unique_ptr<juce::XmlElement> pluginStateXml (const juce::MemoryBlock& hostState)
{
    juce::MemoryBlock raw (hostState);
    if (auto head = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize()))
        if (head->hasTagName ("VST3PluginState"))
            if (auto* component = head->getChildByName ("IComponent"))
            {
                raw.reset();
                raw.fromBase64Encoding (component->getAllSubText());
            }

    const auto* bytes = static_cast<const char*> (raw.getData());
    const auto size = raw.getSize();
    for (size_t i = 0; i + 5 <= size; ++i)
    {
        if (std::memcmp (bytes + i, "<?xml", 5) != 0)
            continue;
        size_t end = i;
        while (end < size && bytes[end] != 0)
            ++end;
        return juce::parseXML (juce::String::fromUTF8 (bytes + i, (int) (end - i)));
    }
    return {};
}

inline std::unique_ptr<juce::XmlElement> pluginStateXml (juce::AudioPluginInstance& plugin)
{
    juce::MemoryBlock state;
    plugin.getStateInformation (state);
    return pluginStateXml (state);
}

// A VST3 host state whose component stream is the given block, as if the plug-in had saved it.
inline juce::MemoryBlock vst3HostStateHolding (const juce::MemoryBlock& pluginBlock)
{
    juce::XmlElement head ("VST3PluginState");
    head.createNewChildElement ("IComponent")->addTextElement (pluginBlock.toBase64Encoding());
    juce::MemoryBlock result;
    juce::AudioProcessor::copyXmlToBinary (head, result);
    return result;
}

// Runs the message loop for a while, as a host's would: plug-in and hosting code deliver
// parameter changes and restart requests through it.
inline void pumpMessages (int milliseconds = 100)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

inline juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance& plugin, const juce::String& name)
{
    for (auto* p : plugin.getParameters())
        if (p->getName (100) == name)
            return p;
    return nullptr;
}

// Steady-state RMS of a channel over its second half.
template <typename Sample>
double tailRms (const juce::AudioBuffer<Sample>& b, int channel)
{
    const int half = b.getNumSamples() / 2;
    return (double) b.getRMSLevel (channel, half, b.getNumSamples() - half);
}
} // namespace testhost
