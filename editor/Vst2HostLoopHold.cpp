// The X11 declarations of JUCE's window system, which its plug-in message thread uses.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "editor/Vst2HostLoopHold.h"

#include <juce_events/juce_events.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#if JUCE_LINUX || JUCE_BSD
 #include <juce_audio_plugin_client/utility/juce_LinuxMessageThread.h>
#endif

bool isInsideVst2EditorWrapper (const juce::Component&)
{
    // Set by JUCE's VST2 wrapper as it loads: a processor merely typed VST2 (a test's) has none.
    return juce::PluginHostType::jucePlugInClientCurrentWrapperType == juce::AudioProcessor::wrapperType_VST;
}

std::shared_ptr<void> holdVst2HostLoopPastTheEditor()
{
#if JUCE_LINUX || JUCE_BSD
    // The editor wrapper holds the loop for as long as the editor lives, so this makes none.
    using Loop = juce::SharedResourcePointer<juce::HostDrivenEventLoop>;
    const Loop loop;
    // Ours and the editor wrapper's: no handler of the wrapper holds it around this deletion.
    if (loop.getReferenceCount() != 2)
        return {};
    return std::make_shared<Loop>();
#else
    return {};
#endif
}
