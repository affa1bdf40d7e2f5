// Many instances on one host thread, as a producer runs them: N = 20 product processors (the
// whole processBlock, stereo, 44.1 kHz, host blocks of 64, cut-off 20 Hz, slope 50 %, minimum
// or mixed phase), all prepared together and then run one after another in every callback.
// Reported per callback (all 20 instances): the worst, the 99th percentile and the mean wall
// time, against the 1.45 ms a block of 64 samples lasts; per instance: the worst single block
// and its mean. The reference is 20 zita-convolver pairs with the same kernels, in the same run.
//
// The memory cases report the heap held per stereo instance (a counting allocator: live bytes
// after preparing and running, minus those before creating the instances) and the resident
// memory it adds, at 44.1 and 192 kHz.

#include "AudioBench.h"

#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include <juce_audio_processors/juce_audio_processors.h>

#include "dsp/KernelDesign.h"
#include "processor/ProductParameters.h"
#include "processor/ZefBrightfellAudioProcessor.h"

//==============================================================================================
// Live heap bytes of the whole process: glibc's malloc family is replaced by forwarders to its
// own entry points that add and subtract the usable size of every block.
namespace
{
std::atomic<long long> liveHeapBytes { 0 };

inline void added (void* p) noexcept
{
    if (p != nullptr)
        liveHeapBytes.fetch_add ((long long) malloc_usable_size (p), std::memory_order_relaxed);
}

inline void removed (void* p) noexcept
{
    if (p != nullptr)
        liveHeapBytes.fetch_sub ((long long) malloc_usable_size (p), std::memory_order_relaxed);
}
} // namespace

extern "C"
{
    void* __libc_malloc (size_t);
    void* __libc_calloc (size_t, size_t);
    void* __libc_realloc (void*, size_t);
    void* __libc_memalign (size_t, size_t);
    void __libc_free (void*);

    void* malloc (size_t size)
    {
        void* p = __libc_malloc (size);
        added (p);
        return p;
    }

    void* calloc (size_t n, size_t size)
    {
        void* p = __libc_calloc (n, size);
        added (p);
        return p;
    }

    void* realloc (void* old, size_t size)
    {
        removed (old);
        void* p = __libc_realloc (old, size);
        // On failure the old block stays.
        added (p != nullptr || size == 0 ? p : old);
        return p;
    }

    void* memalign (size_t alignment, size_t size)
    {
        void* p = __libc_memalign (alignment, size);
        added (p);
        return p;
    }

    void* aligned_alloc (size_t alignment, size_t size) { return memalign (alignment, size); }

    int posix_memalign (void** out, size_t alignment, size_t size)
    {
        if (alignment < sizeof (void*) || (alignment & (alignment - 1)) != 0)
            return EINVAL;
        void* p = memalign (alignment, size);
        if (p == nullptr)
            return ENOMEM;
        *out = p;
        return 0;
    }

    void free (void* p)
    {
        removed (p);
        __libc_free (p);
    }
}

namespace
{
using namespace ProductParams;

constexpr int instanceCount = 20;
constexpr int hostBlock = 64;

// A host's audio thread runs with real-time priority; so does the measuring thread when the
// system lets it (the machine is shared with other work: without it the worst figures measure
// the scheduler). Restores the old policy when it ends.
struct RealTimePriority
{
    RealTimePriority()
    {
        oldPolicy = sched_getscheduler (0);
        sched_getparam (0, &oldParam);
        sched_param p {};
        p.sched_priority = 10;
        active = sched_setscheduler (0, SCHED_FIFO, &p) == 0;
    }
    ~RealTimePriority()
    {
        if (active)
            sched_setscheduler (0, oldPolicy, &oldParam);
    }
    int oldPolicy = SCHED_OTHER;
    sched_param oldParam {};
    bool active = false;
};

double residentBytes()
{
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen ("/proc/self/statm", "r"))
    {
        if (std::fscanf (f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose (f);
    }
    return (double) resident * (double) sysconf (_SC_PAGESIZE);
}

// JUCE, and a HOME of our own so the instances' configuration files go nowhere real.
void ensureEnvironment()
{
    static const bool ready = []
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "murkhollow-bench-XXXXXX").string();
        if (mkdtemp (pattern.data()) != nullptr)
            setenv ("HOME", pattern.c_str(), 1);
        unsetenv ("XDG_CONFIG_HOME");
        // Kept to the end of the process: JUCE's own statics go down with it.
        new juce::ScopedJuceInitialiser_GUI();
        return true;
    }();
    (void) ready;
}

struct Timing
{
    std::chrono::steady_clock::time_point wall;
};

inline Timing startTiming() { return { std::chrono::steady_clock::now() }; }

struct Collected;

struct Instances
{
    Instances (int count, double rate, bool mixed)
    {
        ensureEnvironment();
        for (int i = 0; i < count; ++i)
        {
            auto p = std::make_unique<ZefBrightfellAudioProcessor>();
            juce::AudioProcessor::BusesLayout layout;
            layout.inputBuses.add (juce::AudioChannelSet::stereo());
            layout.outputBuses.add (juce::AudioChannelSet::stereo());
            p->setBusesLayout (layout);
            p->setParameterFromEditor (freq, p->getParam (freq).valueToNormalised (20.0));
            p->setParameterFromEditor (slope, 0.5f);
            p->setParameterFromEditor (mix, 1.0f);
            p->setParameterFromEditor (phase, mixed ? 1.0f : 0.0f);
            list.push_back (std::move (p));
        }
        // Prepared together, as a host prepares the plug-ins of a session.
        for (auto& p : list)
            p->setRateAndBufferSizeDetails (rate, hostBlock);
        for (auto& p : list)
            p->prepareToPlay (rate, hostBlock);
        for (auto& p : list)
            while (p->getEngines().getStereoEngine().getDesignCount() == 0)
                juce::Thread::sleep (1);
    }

    ~Instances()
    {
        for (auto& p : list)
            p->releaseResources();
    }

    // One host callback: every instance processes its block in turn; each one's time goes to
    // the collector.
    template <typename Collector>
    void callback (audiobench::StereoInput& in, Collector* c)
    {
        const int start = in.next (hostBlock);
        for (size_t i = 0; i < list.size(); ++i)
        {
            auto& b = buffers[i];
            std::copy_n (in.left.data() + start, hostBlock, b.getWritePointer (0));
            std::copy_n (in.right.data() + start, hostBlock, b.getWritePointer (1));
            const auto t = startTiming();
            {
                const juce::ScopedLock sl (list[i]->getCallbackLock());
                list[i]->processBlock (b, midi);
            }
            if (c != nullptr)
                c->instance (t);
        }
        if (c != nullptr)
            c->endCallback();
    }

    void makeBuffers()
    {
        buffers.clear();
        for (size_t i = 0; i < list.size(); ++i)
            buffers.emplace_back (2, hostBlock);
    }

    std::vector<std::unique_ptr<ZefBrightfellAudioProcessor>> list;
    std::vector<juce::AudioBuffer<float>> buffers;
    juce::MidiBuffer midi;
};

// The work of a callback repeats every 8192 samples (the tail's block; every stage's block
// divides it): 128 callbacks of 64 samples.
constexpr int period = 8192 / hostBlock;

// Callback times (all instances) and single-instance block times, wall clock. Reported as
// counters in microseconds: the worst, the 99th percentile and the mean callback; and, since
// this machine is shared and a single block may be preempted or stolen by the hypervisor however
// the thread is scheduled, the "steady worst": for each of the 128 callback positions in the
// period the median over all periods measured, and the largest of those medians. The same for a
// single instance's block against its mean. The manual time is the mean callback.
struct Collected
{
    std::vector<double> callbacks;
    std::vector<std::vector<double>> blocks; // per instance
    double current = 0.0;

    void instance (const Timing& t)
    {
        const double w = std::chrono::duration<double> (std::chrono::steady_clock::now() - t.wall).count();
        const size_t index = instanceIndex++;
        if (blocks.size() <= index)
            blocks.resize (index + 1);
        blocks[index].push_back (w);
        current += w;
    }

    void endCallback()
    {
        callbacks.push_back (current);
        current = 0.0;
        instanceIndex = 0;
    }

    double mean() const
    {
        double total = 0.0;
        for (double t : callbacks)
            total += t;
        return total / (double) std::max<size_t> (1, callbacks.size());
    }

    static double median (std::vector<double> v)
    {
        std::nth_element (v.begin(), v.begin() + (long) v.size() / 2, v.end());
        return v[v.size() / 2];
    }

    // The largest per-position median.
    static double steadyWorst (const std::vector<double>& times)
    {
        double worst = 0.0;
        for (size_t phase = 0; phase < (size_t) period; ++phase)
        {
            std::vector<double> same;
            for (size_t k = phase; k < times.size(); k += (size_t) period)
                same.push_back (times[k]);
            if (! same.empty())
                worst = std::max (worst, median (same));
        }
        return worst;
    }

    void report (benchmark::State& state) const
    {
        auto sorted = callbacks;
        std::sort (sorted.begin(), sorted.end());
        const double p99 = sorted[std::min (sorted.size() - 1, (size_t) (0.99 * (double) sorted.size()))];
        double instanceWorst = 0.0, instanceSteadyWorst = 0.0, instanceTotal = 0.0;
        size_t instanceBlocks = 0;
        for (const auto& b : blocks)
        {
            for (double t : b)
            {
                instanceWorst = std::max (instanceWorst, t);
                instanceTotal += t;
            }
            instanceBlocks += b.size();
            instanceSteadyWorst = std::max (instanceSteadyWorst, steadyWorst (b));
        }
        const double instanceMean = instanceTotal / (double) std::max<size_t> (1, instanceBlocks);
        const double budget = hostBlock / 44100.0;
        const double cbSteadyWorst = steadyWorst (callbacks);
        state.counters["cb_worst_us"] = 1e6 * sorted.back();
        state.counters["cb_steady_worst_us"] = 1e6 * cbSteadyWorst;
        state.counters["cb_p99_us"] = 1e6 * p99;
        state.counters["cb_mean_us"] = 1e6 * mean();
        state.counters["cb_steady_worst_of_budget"] = cbSteadyWorst / budget;
        state.counters["inst_worst_us"] = 1e6 * instanceWorst;
        state.counters["inst_steady_worst_us"] = 1e6 * instanceSteadyWorst;
        state.counters["inst_mean_us"] = 1e6 * instanceMean;
        state.counters["inst_steady_worst_to_mean"] = instanceSteadyWorst / std::max (1e-12, instanceMean);
    }

private:
    size_t instanceIndex = 0;
};

constexpr double benchRate = 44100.0;
constexpr int warmUpBlocks = 2 * 44100 / hostBlock / period * period;
constexpr int measuredBlocks = 10 * 44100 / hostBlock / period * period;

void ours (benchmark::State& state, bool mixed)
{
    Instances instances (instanceCount, benchRate, mixed);
    instances.makeBuffers();
    audiobench::StereoInput in ((int) benchRate);
    for (int b = 0; b < warmUpBlocks; ++b)
        instances.callback<Collected> (in, nullptr);

    Collected c;
    for (auto _ : state)
    {
        const RealTimePriority priority;
        for (int b = 0; b < measuredBlocks; ++b)
            instances.callback (in, &c);
        state.SetIterationTime (c.mean());
        state.counters["realtime_priority"] = priority.active ? 1 : 0;
    }
    c.report (state);
}

void zita (benchmark::State& state, bool mixed)
{
    KernelDesigner designer;
    designer.prepare (benchRate);
    designer.design (20.0, 0.5, 0.0, mixed);
    const std::vector<double> main (designer.kernel(), designer.kernel() + designer.kernelLength());
    const std::vector<double> allpass (designer.allpassKernel(), designer.allpassKernel() + designer.allpassLength());

    std::vector<std::unique_ptr<audiobench::ZitaStereo>> first, second;
    for (int i = 0; i < instanceCount; ++i)
    {
        first.push_back (std::make_unique<audiobench::ZitaStereo>());
        second.push_back (std::make_unique<audiobench::ZitaStereo>());
        if (! first.back()->configure (main, hostBlock) || (mixed && ! second.back()->configure (allpass, hostBlock)))
        {
            state.SkipWithError ("zita-convolver refused the configuration");
            return;
        }
    }

    audiobench::StereoInput in ((int) benchRate);
    std::vector<std::vector<float>> left ((size_t) instanceCount, std::vector<float> (hostBlock)),
        right ((size_t) instanceCount, std::vector<float> (hostBlock));
    auto callback = [&] (Collected* c)
    {
        const int start = in.next (hostBlock);
        for (size_t i = 0; i < (size_t) instanceCount; ++i)
        {
            std::copy_n (in.left.data() + start, hostBlock, left[i].data());
            std::copy_n (in.right.data() + start, hostBlock, right[i].data());
            const auto t = startTiming();
            first[i]->process (left[i].data(), right[i].data(), hostBlock);
            if (mixed)
                second[i]->process (left[i].data(), right[i].data(), hostBlock);
            benchmark::DoNotOptimize (left[i].data());
            if (c != nullptr)
                c->instance (t);
        }
        if (c != nullptr)
            c->endCallback();
    };
    for (int b = 0; b < warmUpBlocks; ++b)
        callback (nullptr);

    Collected c;
    for (auto _ : state)
    {
        const RealTimePriority priority;
        for (int b = 0; b < measuredBlocks; ++b)
            callback (&c);
        state.SetIterationTime (c.mean());
    }
    c.report (state);
}

// Heap and resident memory per stereo instance, after preparing and one second of audio.
void memory (benchmark::State& state, double rate, int count)
{
    ensureEnvironment();
    for (auto _ : state)
    {
        const long long heapBefore = liveHeapBytes.load();
        const double residentBefore = residentBytes();
        double heap = 0.0, resident = 0.0;
        {
            Instances instances (count, rate, true);
            instances.makeBuffers();
            audiobench::StereoInput in ((int) rate);
            for (int b = 0; b < (int) rate / hostBlock; ++b)
                instances.callback<Collected> (in, nullptr);
            heap = (double) (liveHeapBytes.load() - heapBefore) / count;
            resident = (residentBytes() - residentBefore) / count;
        }
        state.SetIterationTime (1.0);
        state.counters["heap_MB_per_instance"] = heap / (1024.0 * 1024.0);
        state.counters["resident_MB_per_instance"] = resident / (1024.0 * 1024.0);
        // Give the freed memory back, so the next case starts from the same resident set.
        malloc_trim (0);
    }
}

const bool registered = []
{
    // Memory first: the resident set grows only by pages that no earlier case left behind.
    benchmark::RegisterBenchmark ("ManyInstancesMemory/ours/44100", memory, 44100.0, 10)
        ->UseManualTime()->Iterations (1);
    benchmark::RegisterBenchmark ("ManyInstancesMemory/ours/192000", memory, 192000.0, 4)
        ->UseManualTime()->Iterations (1);
    for (bool mixed : { false, true })
    {
        const std::string group = std::string ("ManyInstances-") + (mixed ? "mixed" : "minimum");
        benchmark::RegisterBenchmark ((group + "/ours/20").c_str(), ours, mixed)
            ->UseManualTime()->Iterations (1)->Unit (benchmark::kMicrosecond);
        benchmark::RegisterBenchmark ((group + "/zita/20").c_str(), zita, mixed)
            ->UseManualTime()->Iterations (1)->Unit (benchmark::kMicrosecond);
    }
    return true;
}();
} // namespace
