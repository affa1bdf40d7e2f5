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
