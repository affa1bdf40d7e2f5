#pragma once

#include <memory>

// JUCE's VST2 wrapper on Linux keeps its own message thread stopped while an editor exists (the
// host's idle calls drive the messages then) and starts it again when the editor's wrapper lets
// go of the host-driven loop. When a box of ours was modal as the host closed the editor, the
// wrapper leaves the editor for later and deletes it from the host's effClose, outside any
// scope of that loop: the editor wrapper's hold is then the last, and its release restarts the
// message thread while the host's thread is still destroying the wrapper's window, whose repaint
// timer the restarted thread then runs on freed memory.
//
// Called by a VST2 editor (and only there: elsewhere it would make a loop and stop the
// message thread) while it is deleted: returns a hold on the loop when nothing but the editor
// wrapper holds it (the deletion the wrapper left for later), to be kept until the processor
// has gone entirely, its juce::AudioProcessor base included (the host deletes it next; see
// keepUntilDestroyed): had the host closed the editor first, JUCE would have deleted the
// processor under the message thread's lock, so the restarted thread must not run while any
// part of it is destroyed. Otherwise null. Null off Linux.
std::shared_ptr<void> holdVst2HostLoopPastTheEditor();

namespace juce { class Component; }
// Whether JUCE's VST2 wrapper made this library's editors, whose windows hold the loop for as
// long as they live. Only then may holdVst2HostLoopPastTheEditor be called: a VST2-typed
// processor without that wrapper (a test's) has no loop, and making one would take over the
// message thread.
bool isInsideVst2EditorWrapper (const juce::Component& editor);
