// The editors that stay open in a Linux VST3 host are served again through the host's run loop
// once the host has removed another view: against a stand-in for a host run loop that, like
// Ardour's, is reached through the host's component handler.

#include <gtest/gtest.h>

#include "editor/EditorTestSupport.h"
#include "editor/HostRunLoopRejoin.h"

#if JUCE_LINUX || JUCE_BSD
 #include <algorithm>
 #include <atomic>
 #include <cstring>
 #include <map>
 #include <unistd.h>
 #include <vector>

 #include <juce_events/native/juce_linux_EventLoopInternal.h>

namespace
{
const Steinberg::TUID runLoopId = INLINE_UID (0x18C35366, 0x97764F1A, 0x9C5B8385, 0x7A871389);
const Steinberg::TUID eventHandlerId = INLINE_UID (0x561E65C9, 0x13A0496F, 0x813A2C35, 0x654D7983);
const Steinberg::TUID timerHandlerId = INLINE_UID (0x10BDD94F, 0x41424774, 0x821FAD8F, 0xECA72CA9);

// A host run loop: handlers by descriptor (one each, as Ardour's refuses a second), timers, and
// the references taken on it.
class FakeRunLoop final : public Steinberg::Linux::IRunLoop
{
public:
    Steinberg::tresult PLUGIN_API registerEventHandler (Steinberg::Linux::IEventHandler* handler,
                                                        Steinberg::Linux::FileDescriptor fd) override
    {
        if (handler == nullptr || handlers.count (fd) != 0)
            return Steinberg::kInvalidArgument;
        handlers[fd] = handler;
        return Steinberg::kResultTrue;
    }

    Steinberg::tresult PLUGIN_API unregisterEventHandler (Steinberg::Linux::IEventHandler* handler) override
    {
        for (auto i = handlers.begin(); i != handlers.end();)
            i = i->second == handler ? handlers.erase (i) : std::next (i);
        return Steinberg::kResultTrue;
    }

    Steinberg::tresult PLUGIN_API registerTimer (Steinberg::Linux::ITimerHandler* handler,
                                                 Steinberg::Linux::TimerInterval ms) override
    {
        if (refuseTimers || handler == nullptr || ms == 0)
            return Steinberg::kInvalidArgument;
        timers.push_back (handler);
        return Steinberg::kResultTrue;
    }

    Steinberg::tresult PLUGIN_API unregisterTimer (Steinberg::Linux::ITimerHandler* handler) override
    {
        timers.erase (std::remove (timers.begin(), timers.end(), handler), timers.end());
        return Steinberg::kResultTrue;
    }

    // The loop coming round: every timer fires once.
    void fireTimers()
    {
        for (auto* t : std::vector<Steinberg::Linux::ITimerHandler*> (timers))
            t->onTimer();
    }

    // Every descriptor with a handler is reported ready.
    void signalAll()
    {
        for (auto& [fd, handler] : std::map<int, Steinberg::Linux::IEventHandler*> (handlers))
            handler->onFDIsSet (fd);
    }

    std::vector<int> descriptorsOf (Steinberg::Linux::IEventHandler* handler) const
    {
        std::vector<int> fds;
        for (auto& [fd, h] : handlers)
            if (h == handler)
                fds.push_back (fd);
        return fds;
    }

    Steinberg::uint32 PLUGIN_API addRef() override { return (Steinberg::uint32) ++references; }
    Steinberg::uint32 PLUGIN_API release() override { return (Steinberg::uint32) --references; }
    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID, void** obj) override
    {
        *obj = nullptr;
        return Steinberg::kNoInterface;
    }

    std::map<int, Steinberg::Linux::IEventHandler*> handlers;
    std::vector<Steinberg::Linux::ITimerHandler*> timers;
    int references = 0;
    bool refuseTimers = false;
};

// A host's component handler; with a run loop it answers for it, as Ardour's does.
class FakeHost final : public Steinberg::FUnknown
{
public:
    explicit FakeHost (FakeRunLoop* l) : loop (l) {}

    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID id, void** obj) override
    {
        if (loop != nullptr && std::memcmp (id, runLoopId, sizeof (Steinberg::TUID)) == 0)
        {
            loop->addRef();
            *obj = static_cast<Steinberg::Linux::IRunLoop*> (loop);
            return Steinberg::kResultOk;
        }
        *obj = nullptr;
        return Steinberg::kNoInterface;
    }
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

    FakeRunLoop* loop;
};

std::vector<int> sorted (std::vector<int> v)
{
    std::sort (v.begin(), v.end());
    return v;
}
} // namespace

// After a view's removal the rejoin waits for the loop to come round, then serves every one of
// JUCE's descriptors: a message posted to JUCE's queue runs when the host reports them ready.
TEST (HostRunLoopRejoin, ServesJucesDescriptorsOnceTheHostLoopComesRound)
{
    FakeRunLoop loop;
    FakeHost host (&loop);
    HostRunLoopRejoin rejoin;

    rejoin.editorClosing (&host);
    EXPECT_TRUE (rejoin.isPending());
    EXPECT_FALSE (rejoin.isServing());
    ASSERT_EQ (loop.timers.size(), 1u);
    EXPECT_TRUE (loop.handlers.empty()) << "registered while the wrapper still had the descriptors";

    loop.fireTimers();
    EXPECT_TRUE (loop.timers.empty());
    EXPECT_FALSE (rejoin.isPending());
    ASSERT_TRUE (rejoin.isServing());
    const auto jucesDescriptors = juce::LinuxEventLoopInternal::getRegisteredFds();
    ASSERT_FALSE (jucesDescriptors.empty());
    EXPECT_EQ (sorted (loop.descriptorsOf (&rejoin)), sorted (jucesDescriptors));

    std::atomic<bool> ran { false };
    juce::MessageManager::callAsync ([&ran] { ran = true; });
    EXPECT_FALSE (ran.load());
    loop.signalAll();
    EXPECT_TRUE (ran.load()) << "a message posted to JUCE did not run when the host served its descriptors";
}

// A new view withdraws the rejoin (the wrapper registers its own handler as the view is attached,
// and this host refuses a second handler for a descriptor); so does the last editor's closing,
// whether the rejoin was serving or still waiting. Every reference on the loop is returned.
TEST (HostRunLoopRejoin, WithdrawsForANewViewAndAfterTheLastEditor)
{
    struct Case
    {
        const char* what;
        bool fireFirst;
        bool byNewView;
    };
    for (const auto& c : { Case { "serving, new view", true, true }, Case { "serving, last editor", true, false },
                           Case { "waiting, new view", false, true }, Case { "waiting, last editor", false, false } })
    {
        SCOPED_TRACE (c.what);
        FakeRunLoop loop;
        FakeHost host (&loop);
        HostRunLoopRejoin rejoin;

        rejoin.editorClosing (&host);
        if (c.fireFirst)
            loop.fireTimers();
        ASSERT_EQ (rejoin.isServing(), c.fireFirst);
        EXPECT_EQ (loop.references, 1);

        if (c.byNewView)
            rejoin.editorCreated();
        else
            rejoin.editorClosing (nullptr);
        EXPECT_FALSE (rejoin.isServing());
        EXPECT_FALSE (rejoin.isPending());
        EXPECT_TRUE (loop.handlers.empty());
        EXPECT_TRUE (loop.timers.empty());
        EXPECT_EQ (loop.references, 0);
    }
}

// Nothing is held or registered when the host offers no run loop or refuses the timer; a second
// closing while serving keeps the one registration.
TEST (HostRunLoopRejoin, HostsWithoutALoopOrATimerAndRepeatedClosings)
{
    {
        FakeHost noLoop (nullptr);
        HostRunLoopRejoin rejoin;
        rejoin.editorClosing (&noLoop);
        EXPECT_FALSE (rejoin.isPending());
        EXPECT_FALSE (rejoin.isServing());
    }
    {
        FakeRunLoop loop;
        loop.refuseTimers = true;
        FakeHost host (&loop);
        HostRunLoopRejoin rejoin;
        rejoin.editorClosing (&host);
        EXPECT_FALSE (rejoin.isPending());
        EXPECT_EQ (loop.references, 0);
    }
    {
        FakeRunLoop loop;
        FakeHost host (&loop);
        HostRunLoopRejoin rejoin;
        rejoin.editorClosing (&host);
        loop.fireTimers();
        const auto registered = loop.handlers;
        rejoin.editorClosing (&host);
        EXPECT_TRUE (loop.timers.empty());
        EXPECT_EQ (loop.handlers, registered);
        EXPECT_EQ (loop.references, 1);
    }
}

// A descriptor JUCE starts serving while the rejoin is registered is handed to the host too, and
// one it stops serving is withdrawn, as the wrapper's own handler does.
TEST (HostRunLoopRejoin, FollowsJucesDescriptors)
{
    FakeRunLoop loop;
    FakeHost host (&loop);
    HostRunLoopRejoin rejoin;
    rejoin.editorClosing (&host);
    loop.fireTimers();

    int pipeEnds[2];
    ASSERT_EQ (::pipe (pipeEnds), 0);
    bool called = false;
    juce::LinuxEventLoop::registerFdCallback (pipeEnds[0], [&called] (int) { called = true; });
    EXPECT_EQ (loop.handlers.count (pipeEnds[0]), 1u);
    EXPECT_EQ (sorted (loop.descriptorsOf (&rejoin)), sorted (juce::LinuxEventLoopInternal::getRegisteredFds()));
    loop.handlers.at (pipeEnds[0])->onFDIsSet (pipeEnds[0]);
    EXPECT_TRUE (called);

    juce::LinuxEventLoop::unregisterFdCallback (pipeEnds[0]);
    EXPECT_EQ (loop.handlers.count (pipeEnds[0]), 0u);
    EXPECT_FALSE (loop.handlers.empty());
    ::close (pipeEnds[0]);
    ::close (pipeEnds[1]);
}

// The ids a host asks the handler for.
TEST (HostRunLoopRejoin, AnswersForItsInterfaces)
{
    HostRunLoopRejoin rejoin;
    void* obj = nullptr;
    EXPECT_EQ (rejoin.queryInterface (eventHandlerId, &obj), Steinberg::kResultOk);
    EXPECT_EQ (obj, static_cast<Steinberg::Linux::IEventHandler*> (&rejoin));
    EXPECT_EQ (rejoin.queryInterface (timerHandlerId, &obj), Steinberg::kResultOk);
    EXPECT_EQ (obj, static_cast<Steinberg::Linux::ITimerHandler*> (&rejoin));
    EXPECT_EQ (rejoin.queryInterface (runLoopId, &obj), Steinberg::kNoInterface);
    EXPECT_EQ (obj, nullptr);
}

// The editors of VST3 instances drive the shared rejoin: closing one while another stays open
// sets it waiting on the run loop of the instance that stays; a new editor and the last closing
// withdraw it. Other formats never touch it.
TEST (HostRunLoopRejoinThreaded, EditorsOfVst3InstancesDriveIt)
{
    FakeRunLoop loop;
    FakeHost host (&loop);
    auto& rejoin = HostRunLoopRejoin::shared();

    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_VST3);
    ZefBrightfellAudioProcessor first, second;
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    second.setIComponentHandler (&host);

    auto a = std::make_unique<editortest::TestEditor> (first);
    auto b = std::make_unique<editortest::TestEditor> (second);
    a.reset();
    EXPECT_TRUE (rejoin.isPending());
    EXPECT_EQ (loop.timers.size(), 1u);
    loop.fireTimers();
    EXPECT_TRUE (rejoin.isServing());

    auto c = std::make_unique<editortest::TestEditor> (first);
    EXPECT_FALSE (rejoin.isServing());
    EXPECT_TRUE (loop.handlers.empty());

    c.reset();
    EXPECT_TRUE (rejoin.isPending());
    b.reset();
    EXPECT_FALSE (rejoin.isPending());
    EXPECT_TRUE (loop.timers.empty());
    EXPECT_EQ (loop.references, 0);

    // A VST2 instance's editors leave it alone.
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_VST);
    ZefBrightfellAudioProcessor third, fourth;
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    fourth.setIComponentHandler (&host);
    auto d = std::make_unique<editortest::TestEditor> (third);
    auto e = std::make_unique<editortest::TestEditor> (fourth);
    d.reset();
    EXPECT_FALSE (rejoin.isPending());
    EXPECT_TRUE (loop.timers.empty());
}
#endif
