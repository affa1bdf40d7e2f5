#pragma once

#include <juce_events/juce_events.h>

#if JUCE_LINUX || JUCE_BSD
 #include <functional>
 #include <memory>
 #include <vector>

 #include <pluginterfaces/gui/iplugview.h>

// Keeps the editors that stay open in a Linux VST3 host alive after another view of the plug-in
// is removed.
//
// JUCE's VST3 wrapper serves all its file descriptors (the X connection, its message queue)
// through one host run loop, and it forgets every registration of a run loop when any one view
// that used it is removed: a host that gives all its plug-in views the same run loop (Ardour,
// hosts built on JUCE's hosting) then stops calling the plug-in for its events, and the editors
// still open take no input and stop painting until a new view is attached.
//
// Whenever an editor closes while another stays open, a host timer is set on the run loop of an
// instance whose editor stays open; when it fires (after the host has finished removing the
// view) this handler registers itself for JUCE's descriptors and forwards them to JUCE, as the
// wrapper's own handler did. It withdraws when an editor is created (the wrapper registers
// again as the view is attached) and when the last editor closes. Message thread only (in a
// VST3 host with an editor open, the host's UI thread).
class HostRunLoopRejoin final : public Steinberg::Linux::IEventHandler,
                                public Steinberg::Linux::ITimerHandler
{
public:
    // Where JUCE's descriptors come from and where their events go; tests replace them.
    struct Descriptors
    {
        std::function<std::vector<int>()> list;
        std::function<void (int)> dispatch;
    };

    HostRunLoopRejoin();
    explicit HostRunLoopRejoin (Descriptors descriptors);
    ~HostRunLoopRejoin();

    // The one for the plug-in's editors.
    static HostRunLoopRejoin& shared();

    // An editor is being created: the wrapper registers its own handler once the view is attached.
    void editorCreated();
    // An editor is closing. `survivorHost` is the component handler of an instance whose editor
    // stays open (the host's frame in Ardour, which answers for its run loop), or null when no
    // editor stays open.
    void editorClosing (Steinberg::FUnknown* survivorHost);

    // Whether this handler is registered for JUCE's descriptors, and whether its timer is set.
    bool isServing() const noexcept { return serving; }
    bool isPending() const noexcept { return timerSet; }

    // ---- Steinberg ----------------------------------------------------------------------------
    void PLUGIN_API onFDIsSet (Steinberg::Linux::FileDescriptor fd) override;
    void PLUGIN_API onTimer() override;
    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID iid, void** obj) override;
    // Owned by the plug-in, never by the host.
    Steinberg::uint32 PLUGIN_API addRef() override { return 1000; }
    Steinberg::uint32 PLUGIN_API release() override { return 1000; }

private:
    class DescriptorWatch;

    void withdraw();
    void registerDescriptors();
    void descriptorsChanged();

    Descriptors descriptors;
    std::unique_ptr<DescriptorWatch> watch;
    Steinberg::Linux::IRunLoop* loop = nullptr; // a reference of ours while set
    bool serving = false;
    bool timerSet = false;

    JUCE_DECLARE_NON_COPYABLE (HostRunLoopRejoin)
};
#endif
