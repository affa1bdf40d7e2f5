#pragma once

// A DAW around a loaded plug-in, for the host-level tests: an audio engine that processes paced
// blocks on its own thread for as long as the plug-in is loaded, the host window an editor sits
// in, and a watchdog that turns a deadlock into a failure with a name instead of a hung run.

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <random>
#include <thread>

#include "PluginHost.h"
#include "support/GuiTest.h"

namespace testhost
{
// Ends the process with a message when a step takes longer than a host would ever wait: a
// deadlock between the message and the audio thread otherwise hangs the run until ctest's
// time-out, with nothing said about where.
class Watchdog
{
public:
    Watchdog (const char* step, int seconds = 60) : name (step)
    {
        thread = std::thread ([this, seconds] {
            std::unique_lock<std::mutex> lock (mutex);
            if (! done.wait_for (lock, std::chrono::seconds (seconds), [this] { return finished; }))
            {
                std::fprintf (stderr, "watchdog: '%s' did not finish within %d s (deadlock?)\n", name, seconds);
                std::fflush (stderr);
                std::abort();
            }
        });
    }

    ~Watchdog()
    {
        {
            const std::lock_guard<std::mutex> lock (mutex);
            finished = true;
        }
        done.notify_all();
        thread.join();
    }

private:
    const char* name;
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    std::thread thread;
};

// The audio side of a DAW: prepares the plug-in (stereo, at most `maxBlock` samples) and then
// processes blocks of 64 to `maxBlock` samples on a thread of its own, paced like a sound card,
// until it is stopped or destroyed. The input is a 60 Hz sine at -6 dBFS, or silence.
class AudioEngine
{
public:
    explicit AudioEngine (juce::AudioPluginInstance& p, double rate = 44100.0, int maxBlock = 512, bool start = true)
        : plugin (p), sampleRate (rate), maxBlockSize (juce::jmax (64, maxBlock))
    {
        setMainBusChannels (plugin, 2);
        plugin.prepareToPlay (sampleRate, maxBlockSize);
        if (start)
            this->start();
    }

    ~AudioEngine()
    {
        stop();
        plugin.releaseResources();
    }

    void start()
    {
        if (thread.joinable())
            return;
        running = true;
        thread = std::thread ([this] { run(); });
    }

    void stop()
    {
        running = false;
        if (thread.joinable())
            thread.join();
    }

    void setSilent (bool shouldBeSilent) { silent = shouldBeSilent; }
    juce::int64 blocks() const noexcept { return processed.load(); }

    // Pumps the message loop, as a host's runs, until the engine has processed `count` more
    // blocks: the audio thread is alive and nothing holds it.
    bool advances (int count = 8, int timeoutMs = 10000) const
    {
        const auto target = blocks() + count;
        return testsupport::pumpUntil ([&] { return blocks() >= target; }, timeoutMs);
    }

private:
    void run()
    {
        std::mt19937 random (20261214);
        std::uniform_int_distribution<int> sizes (64, maxBlockSize);
        juce::AudioBuffer<float> buffer (2, maxBlockSize);
        juce::MidiBuffer midi;
        double phase = 0.0;
        const double step = 2.0 * juce::MathConstants<double>::pi * 60.0 / sampleRate;
        auto due = std::chrono::steady_clock::now();

        while (running)
        {
            const int n = sizes (random);
            buffer.setSize (2, n, false, false, true);
            const float gain = silent ? 0.0f : 0.5f;
            for (int i = 0; i < n; ++i, phase += step)
            {
                const auto v = gain * (float) std::sin (phase);
                buffer.setSample (0, i, v);
                buffer.setSample (1, i, v);
            }
            phase = std::fmod (phase, 2.0 * juce::MathConstants<double>::pi);
            midi.clear();
            plugin.processBlock (buffer, midi);
            ++processed;

            // Paced like a sound card; after a stall (a loaded machine) it does not catch up in a
            // burst, as a real engine would drop out instead.
            due += std::chrono::microseconds ((juce::int64) (1.0e6 * n / sampleRate));
            const auto now = std::chrono::steady_clock::now();
            if (due < now - std::chrono::milliseconds (100))
                due = now;
            std::this_thread::sleep_until (due);
        }
    }

    juce::AudioPluginInstance& plugin;
    const double sampleRate;
    const int maxBlockSize;
    std::atomic<bool> running { false }, silent { false };
    std::atomic<juce::int64> processed { 0 };
    std::thread thread;
};

// A host's plug-in window: the hosted editor filling a window on the desktop, where no test's
// window goes. (JUCE's VST2 host places the plug-in's X window at its peer's origin.)
struct HostWindow : juce::Component
{
    explicit HostWindow (juce::AudioProcessorEditor* e, juce::Point<int> position = { 1150, 200 }) : editor (e)
    {
        addAndMakeVisible (*editor);
        setBounds (position.x, position.y, editor->getWidth(), editor->getHeight());
        addToDesktop (0);
        setVisible (true);
    }

    ~HostWindow() override
    {
        removeChildComponent (editor.get());
        editor = nullptr;
    }

    void childBoundsChanged (juce::Component* child) override { setSize (child->getWidth(), child->getHeight()); }

    std::unique_ptr<juce::AudioProcessorEditor> editor;
};

// Creates the editor as a DAW does (the host's createEditorIfNeeded, while its engine may run) and
// shows it in a host window at `position`.
inline std::unique_ptr<HostWindow> openEditor (juce::AudioPluginInstance& plugin, juce::Point<int> position = { 1150, 200 })
{
    const Watchdog watchdog ("creating the editor");
    auto* editor = plugin.createEditorIfNeeded();
    if (editor == nullptr)
        return {};
    auto window = std::make_unique<HostWindow> (editor, position);
    testsupport::pumpMessages (100);
    return window;
}
} // namespace testhost
