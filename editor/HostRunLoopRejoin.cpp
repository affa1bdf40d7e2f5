#include "editor/HostRunLoopRejoin.h"

#if JUCE_LINUX || JUCE_BSD
 #include <cstring>
 #include <utility>

 // JUCE's list of the descriptors its event loop serves, and the way to serve one: what its VST3
 // wrapper hands to the host's run loop.
 #include <juce_events/native/juce_linux_EventLoopInternal.h>

namespace
{
// The interfaces' ids as the SDK declares them. The SDK's own definitions come with JUCE's VST3
// code, which the VST2 library does not link.
const Steinberg::TUID unknownId = INLINE_UID (0x00000000, 0x00000000, 0xC0000000, 0x00000046);
const Steinberg::TUID runLoopId = INLINE_UID (0x18C35366, 0x97764F1A, 0x9C5B8385, 0x7A871389);
const Steinberg::TUID eventHandlerId = INLINE_UID (0x561E65C9, 0x13A0496F, 0x813A2C35, 0x654D7983);
const Steinberg::TUID timerHandlerId = INLINE_UID (0x10BDD94F, 0x41424774, 0x821FAD8F, 0xECA72CA9);

bool sameId (const Steinberg::TUID a, const Steinberg::TUID b)
{
    return std::memcmp (a, b, sizeof (Steinberg::TUID)) == 0;
}
} // namespace

// Follows JUCE's set of descriptors while registered, as the wrapper's handler does.
class HostRunLoopRejoin::DescriptorWatch final : private juce::LinuxEventLoopInternal::Listener
{
public:
    explicit DescriptorWatch (HostRunLoopRejoin& o) : owner (o)
    {
        juce::LinuxEventLoopInternal::registerLinuxEventLoopListener (*this);
    }

    ~DescriptorWatch() override
    {
        juce::LinuxEventLoopInternal::deregisterLinuxEventLoopListener (*this);
    }

private:
    void fdCallbacksChanged() override { owner.descriptorsChanged(); }

    HostRunLoopRejoin& owner;
};

HostRunLoopRejoin::HostRunLoopRejoin()
    : HostRunLoopRejoin (Descriptors { [] { return juce::LinuxEventLoopInternal::getRegisteredFds(); },
                                       [] (int fd) { juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd (fd); } })
{
}

HostRunLoopRejoin::HostRunLoopRejoin (Descriptors d) : descriptors (std::move (d))
{
}

HostRunLoopRejoin::~HostRunLoopRejoin()
{
    withdraw();
}

HostRunLoopRejoin& HostRunLoopRejoin::shared()
{
    // Lives as long as the library; the last editor to close withdraws it from the host's loop and
    // from JUCE's, so that nothing is left to undo when the library goes.
    static HostRunLoopRejoin rejoin;
    return rejoin;
}

void HostRunLoopRejoin::editorCreated()
{
    // The host attaches the new view next and the wrapper registers its own handler for the same
    // descriptors; a host may refuse a second handler for a descriptor, or call both.
    withdraw();
}

void HostRunLoopRejoin::editorClosing (Steinberg::FUnknown* survivorHost)
{
    if (survivorHost == nullptr)
    {
        withdraw();
        return;
    }
    if (loop != nullptr)
        return;

    Steinberg::Linux::IRunLoop* runLoop = nullptr;
    if (survivorHost->queryInterface (runLoopId, (void**) &runLoop) != Steinberg::kResultOk
        || runLoop == nullptr)
        return;

    // The wrapper drops its registration only after this editor is gone, later in the same host
    // call; the timer fires once the host is back in its loop.
    loop = runLoop;
    timerSet = loop->registerTimer (this, 1) == Steinberg::kResultTrue;
    if (! timerSet)
        withdraw();
}

void PLUGIN_API HostRunLoopRejoin::onTimer()
{
    if (! timerSet || loop == nullptr)
        return;
    timerSet = false;
    loop->unregisterTimer (this);
    registerDescriptors();
}

void PLUGIN_API HostRunLoopRejoin::onFDIsSet (Steinberg::Linux::FileDescriptor fd)
{
    // The host's UI thread, which the wrapper made JUCE's message thread when it attached a view.
    if (serving && juce::MessageManager::existsAndIsCurrentThread())
        descriptors.dispatch (fd);
}

void HostRunLoopRejoin::registerDescriptors()
{
    serving = false;
    if (watch == nullptr)
        watch = std::make_unique<DescriptorWatch> (*this);
    for (const auto fd : descriptors.list())
        if (loop->registerEventHandler (this, fd) == Steinberg::kResultTrue)
            serving = true;
}

void HostRunLoopRejoin::descriptorsChanged()
{
    if (! serving || loop == nullptr)
        return;
    loop->unregisterEventHandler (this);
    registerDescriptors();
}

void HostRunLoopRejoin::withdraw()
{
    watch.reset();
    if (loop == nullptr)
        return;
    if (timerSet)
        loop->unregisterTimer (this);
    if (serving)
        loop->unregisterEventHandler (this);
    timerSet = false;
    serving = false;
    auto* old = std::exchange (loop, nullptr);
    old->release();
}

Steinberg::tresult PLUGIN_API HostRunLoopRejoin::queryInterface (const Steinberg::TUID iid, void** obj)
{
    if (obj == nullptr)
        return Steinberg::kInvalidArgument;
    if (sameId (iid, eventHandlerId) || sameId (iid, unknownId))
    {
        *obj = static_cast<Steinberg::Linux::IEventHandler*> (this);
        return Steinberg::kResultOk;
    }
    if (sameId (iid, timerHandlerId))
    {
        *obj = static_cast<Steinberg::Linux::ITimerHandler*> (this);
        return Steinberg::kResultOk;
    }
    *obj = nullptr;
    return Steinberg::kNoInterface;
}
#endif
