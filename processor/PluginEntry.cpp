/*
 * JUCE's plug-in wrappers call this factory once for each instance the host creates.
 */
#include "processor/ZefBrightfellAudioProcessor.h"

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new ZefBrightfellAudioProcessor();
}
