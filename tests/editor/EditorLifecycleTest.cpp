// The editor base's life: configuration at start, scale, tick thread and its pacing, the curtain,
// closing at awkward moments, several editors in one process. Every editor runs its tick thread,
// so these suites are threaded.

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

#include "editor/EditorTestSupport.h"
#include "processor/ProductParameters.h"

using namespace editortest;

namespace
{
juce::String configValue (ParamStateController& c, ConfigKey key)
{
    juce::String value;
    c.getConfigValue (key, value);
    return value;
}

// A base editor exactly as the base constructor leaves it (no scale applied by a subclass).
class PlainEditor : public VeskoRiltLabsEditor
{
public:
    using VeskoRiltLabsEditor::VeskoRiltLabsEditor;
    int periodMs() const { return timerThread->periodMs; }
};

// Counts ticks in a counter that outlives the editor.
class CountingEditor : public VeskoRiltLabsEditor
{
public:
    CountingEditor (VeskoRiltLabsAudioProcessor& p, std::shared_ptr<std::atomic<int>> c)
        : VeskoRiltLabsEditor (p), counter (std::move (c))
    {
    }
    void periodicUpdate() override
    {
        ++*counter;
        VeskoRiltLabsEditor::periodicUpdate();
    }
    std::shared_ptr<std::atomic<int>> counter;
};
} // namespace

TEST (EditorLifecycleThreaded, FreshConfigurationGetsItsDefaults)
{
    ZefBrightfellAudioProcessor processor;
    auto& c = processor.getController();
    {
        PlainEditor editor (processor);
        EXPECT_EQ (editor.scale, 1.0f);
        EXPECT_EQ (editor.framesPerSecond, 25);
        EXPECT_EQ (editor.periodMs(), 40);
        EXPECT_EQ (editor.baseWidth, 400);
        EXPECT_EQ (editor.baseHeight, 300);
        EXPECT_EQ (editor.toolbarHeight, 28);
        EXPECT_EQ (editor.latestVersion, "1.0.9");
        EXPECT_FALSE (editor.updateAvailable);
    }
    EXPECT_EQ (configValue (c, configkeys::uiScale), "1.0");
    EXPECT_EQ (configValue (c, configkeys::frameRate), "25");
    EXPECT_EQ (configValue (c, configkeys::currentVersion), "1.0.9");
    EXPECT_EQ (configValue (c, configkeys::lastUpdateCheckVersion), "1.0.9");

    // The file itself carries them.
    const auto file = getDataFolder().getChildFile ("ZEF Murkhollow.conf");
    ASSERT_TRUE (file.existsAsFile());
    const auto text = file.loadFileAsString();
    EXPECT_TRUE (text.contains ("scale=\"1.0\""));
    EXPECT_TRUE (text.contains ("fps=\"25\""));
    EXPECT_TRUE (text.contains ("version=\"1.0.9\""));
}

TEST (EditorLifecycleThreaded, AnOlderVersionIsReplacedAndAStoredCheckIsKept)
{
    ZefBrightfellAudioProcessor processor;
    auto& c = processor.getController();
    c.setConfigValue (configkeys::currentVersion, "1.0.8");
    c.setConfigValue (configkeys::lastUpdateCheckVersion, "1.0.7");
    {
        PlainEditor editor (processor);
        EXPECT_EQ (editor.latestVersion, "1.0.9");
    }
    EXPECT_EQ (configValue (c, configkeys::currentVersion), "1.0.9");
    EXPECT_EQ (configValue (c, configkeys::lastUpdateCheckVersion), "1.0.9");

    c.setConfigValue (configkeys::lastUpdateCheckVersion, "1.1.0");
    PlainEditor editor (processor);
    EXPECT_EQ (editor.latestVersion, "1.1.0");
}

TEST (EditorLifecycleThreaded, ScaleTextsFromTheConfiguration)
{
    struct Case
    {
        const char* text;
        float scale;
        int width, height;
    };
    for (const auto& c : { Case { "1,25", 1.25f, 500, 410 }, Case { "1.5", 1.5f, 600, 492 }, Case { "3", 1.5f, 600, 492 },
                           Case { "abc", 1.0f, 400, 328 }, Case { "nan", 1.0f, 400, 328 }, Case { "-inf", 1.0f, 400, 328 },
                           Case { "", 1.0f, 400, 328 } })
    {
        SCOPED_TRACE (c.text);
        ZefBrightfellAudioProcessor processor;
        processor.getController().setConfigValue (configkeys::uiScale, c.text);
        {
            PlainEditor plain (processor);
            EXPECT_EQ (plain.scale, c.scale);
            EXPECT_EQ (plain.toolbarHeight, 28); // the subclass applies the scale
        }
        TestEditor editor (processor);
        EXPECT_EQ (editor.scale, c.scale);
        EXPECT_EQ (editor.getWidth(), c.width);
        EXPECT_EQ (editor.getHeight(), c.height);
    }
}

TEST (EditorLifecycleThreaded, FrameRateIsClampedAndSetsThePeriod)
{
    ZefBrightfellAudioProcessor processor;
    PlainEditor editor (processor);
    struct Case
    {
        int fps, stored, period;
    };
    for (const auto& c : { Case { 25, 25, 40 }, Case { 30, 30, 33 }, Case { 0, 5, 200 }, Case { -3, 5, 200 }, Case { 1000, 100, 10 } })
    {
        editor.setFrameRate (c.fps);
        EXPECT_EQ (editor.framesPerSecond, c.stored);
        EXPECT_EQ (editor.periodMs(), c.period);
    }

    ZefBrightfellAudioProcessor other;
    other.getController().setConfigValue (configkeys::frameRate, "1000");
    PlainEditor fast (other);
    EXPECT_EQ (fast.framesPerSecond, 100);
}

TEST (EditorLifecycleThreaded, CurtainHidesTheFirstTicks)
{
    ZefBrightfellAudioProcessor processor;
    TestEditor editor (processor);
    editor.setFrameRate (5);

    // Before tick 3 the whole editor is black, toolbar included. No message has been dispatched
    // yet, so no tick has run.
    ASSERT_EQ (editor.ticks, 0);
    const auto before = editor.createComponentSnapshot (editor.getLocalBounds());
    testsupport::writeSnapshot (before, "EditorBase_curtain");
    for (const auto& p : { editor.undoButton.getBounds().getCentre(), editor.presetBox.getBounds().getCentre(),
                           editor.settingsButton.getBounds().getCentre() })
        EXPECT_EQ (testsupport::pixelAt (before, p.x, p.y), 0xff000000u);

    showOnDesktop (editor);
    ASSERT_TRUE (testsupport::pumpUntil ([&] { return editor.tickCount >= 3; }, 30000));
    if (editor.tickCount == 3)
    {
        EXPECT_NEAR (editor.curtain.getAlpha(), 0.5f, 0.01f);
    }
    ASSERT_TRUE (testsupport::pumpUntil ([&] { return editor.tickCount >= 4; }, 30000));
    EXPECT_EQ (editor.curtain.getParentComponent(), nullptr);

    const auto after = editor.createComponentSnapshot (editor.getLocalBounds());
    testsupport::writeSnapshot (after, "EditorBase_toolbar_100");
    // The preset box and the buttons draw over the black background now.
    bool drawn = false;
    const auto box = editor.presetBox.getBounds();
    for (int x = box.getX(); x < box.getRight() && ! drawn; ++x)
        drawn = testsupport::pixelAt (after, x, box.getCentreY()) != 0xff000000u;
    EXPECT_TRUE (drawn);

    editor.setFrameRate (100);
    ASSERT_TRUE (testsupport::pumpUntil ([&] { return editor.tickCount >= 50; }, 10000));
    tickTimes (editor, 2);
    EXPECT_EQ (editor.tickCount, 50);
}

TEST (EditorLifecycleThreaded, ClosingInsideItsOwnTickReturnsAtOnce)
{
    // A host that closes the editor from a call the tick makes (here: the resize that a scale
    // change from another window causes).
    ZefBrightfellAudioProcessor processor;
    auto editor = std::make_unique<TestEditor> (processor);
    showOnDesktop (*editor);
    ASSERT_TRUE (tickTimes (*editor, 1));

    struct ClosingHost : juce::ComponentListener
    {
        void componentMovedOrResized (juce::Component&, bool, bool resized) override
        {
            if (resized && owner != nullptr)
            {
                const auto start = juce::Time::getMillisecondCounterHiRes();
                owner->reset();
                closeMs = juce::Time::getMillisecondCounterHiRes() - start;
                closed = true;
            }
        }
        std::unique_ptr<TestEditor>* owner = nullptr;
        bool closed = false;
        double closeMs = 0;
    } host;
    host.owner = &editor;
    editor->addComponentListener (&host);

    processor.getController().setConfigValue (configkeys::uiScale, "1.25");
    ASSERT_TRUE (testsupport::pumpUntil ([&] { return host.closed; }, 30000));
    // A close that waited for the tick it runs in would wait out the tick thread's 5000 ms stop.
    EXPECT_LT (host.closeMs, 4000.0);
    EXPECT_EQ (editor, nullptr);
    testsupport::pumpMessages (150);
}

TEST (EditorLifecycleThreaded, ClosingWithATickQueuedTouchesNothing)
{
    ZefBrightfellAudioProcessor processor;
    auto counter = std::make_shared<std::atomic<int>> (0);
    auto editor = std::make_unique<CountingEditor> (processor, counter);
    editor->setFrameRate (100);
    ASSERT_TRUE (testsupport::pumpUntil ([&] { return *counter >= 1; }, 30000));

    // Hold the message thread until a tick is posted, then close before it runs.
    juce::Thread::sleep (60);
    const int seen = *counter;
    editor.reset();
    testsupport::pumpMessages (150);
    EXPECT_EQ (*counter, seen);
}

TEST (EditorLifecycleThreaded, ABlockedMessageThreadFindsOneTickWaitingNotABacklog)
{
    ZefBrightfellAudioProcessor processor;
    auto counter = std::make_shared<std::atomic<int>> (0);
    CountingEditor editor (processor, counter);
    editor.setFrameRate (5); // 200 ms period
    ASSERT_TRUE (testsupport::pumpUntil ([&] { return *counter >= 1; }, 30000));

    // The thread gives up waiting after 500 ms several times while the message thread is busy:
    // five times in 3.5 s. What waits afterwards is the one tick posted before, and at most one
    // more if the thread's period ends while the waiting messages are dispatched (not a fixed
    // time: a busy machine can stretch any time into several periods).
    juce::Thread::sleep (3500);
    const int before = *counter;
    testsupport::settleMessages();
    EXPECT_GE (*counter - before, 1);
    EXPECT_LE (*counter - before, 2);
}

TEST (EditorLifecycleThreaded, EditorsOfOneProcessFollowAScaleChange)
{
    ZefBrightfellAudioProcessor first, second;
    TestEditor a (first);
    TestEditor b (second);
    ASSERT_TRUE (tickTimes (a, 2));
    ASSERT_TRUE (tickTimes (b, 2));

    a.setUiScale (1.25f);
    EXPECT_EQ (configValue (first.getController(), configkeys::uiScale), "1.25");
    ASSERT_TRUE (tickTimes (b, 2));
    EXPECT_EQ (b.scale, 1.25f);
    EXPECT_EQ (b.getWidth(), 500);
    EXPECT_EQ (b.getHeight(), 410);

    // A value outside the three scales brings every editor to 100 % and is written back.
    first.getController().setConfigValue (configkeys::uiScale, "1.75");
    ASSERT_TRUE (tickTimes (a, 2));
    ASSERT_TRUE (tickTimes (b, 2));
    EXPECT_EQ (a.scale, 1.0f);
    EXPECT_EQ (b.scale, 1.0f);
    EXPECT_EQ (b.getWidth(), 400);
    EXPECT_EQ (configValue (first.getController(), configkeys::uiScale), "1.00");
}

TEST (EditorLifecycleThreaded, SetUiScaleKeepsOnlyTheThreeScales)
{
    ZefBrightfellAudioProcessor processor;
    TestEditor editor (processor);
    struct Case
    {
        float asked, scale;
        int toolbar, width, height;
        const char* written;
    };
    for (const auto& c : { Case { 1.25f, 1.25f, 35, 500, 410, "1.25" }, Case { 1.5f, 1.5f, 42, 600, 492, "1.50" },
                           Case { 1.3f, 1.0f, 28, 400, 328, "1.00" }, Case { 2.0f, 1.0f, 28, 400, 328, "1.00" } })
    {
        editor.setUiScale (c.asked);
        EXPECT_EQ (editor.scale, c.scale);
        EXPECT_EQ (editor.toolbarHeight, c.toolbar);
        EXPECT_EQ (editor.getWidth(), c.width);
        EXPECT_EQ (editor.getHeight(), c.height);
        EXPECT_EQ (configValue (processor.getController(), configkeys::uiScale), c.written);
        EXPECT_EQ (editor.toolbarLookAndFeel.scale, c.scale);
        EXPECT_EQ (editor.contextMenuLookAndFeel.scale, c.scale);
        EXPECT_EQ (editor.presetBox.scale, c.scale);
    }
}
