#include "editor/ZefBrightfellAudioProcessorEditor.h"
#include "processor/ZefBrightfellAudioProcessor.h"

// The processor's one way up to the editor: defined here so that processor/ needs nothing of
// editor/.
juce::AudioProcessorEditor* ZefBrightfellAudioProcessor::createEditor()
{
    return new ZefBrightfellAudioProcessorEditor (*this);
}
