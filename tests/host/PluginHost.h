#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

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
