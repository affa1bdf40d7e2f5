#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "dsp/KernelDesign.h"
#include "dsp/PartitionedConvolver.h"
#include "dsp/ReferenceConvolver.h"
#include "support/AllocationCounter.h"
#include "support/Noise.h"

// The convolver against the reference copy of how it computed before its block-end work was
// spread over time: long noise renders, driven by the same call sequence, must give the same
// output at every host block size, through kernel changes, resets, fed stretches, block phases
// and capacity changes.
//
// Tolerance: 1e-12 of the kernel's scale for inputs in [-1, 1]. The scale is the larger of the
// kernel's peak and its energy norm: for the engine's designed kernels the two are about equal
// (about one), while for the noise kernels here the output grows with the energy norm (sqrt(taps)
// times the peak), and so does the rounding of a transform-based convolution. The noise kernels
// are normalised to unit energy, so every output stays of order one.

namespace
{
using testsupport::noise;

std::vector<double> unitEnergyNoise (size_t taps, uint32_t seed)
{
    auto k = noise (taps, seed);
    double energy = 0.0;
    for (double x : k)
        energy += x * x;
    for (auto& x : k)
        x /= std::sqrt (energy);
    return k;
}

enum KernelId
{
    noise32768a,
    noise32768b,
    noise30000,
    noise20000,
    noise9000,
    noise3000,
    noise200,
    noise16384,
    designedMain20Hz,  // the engine's minimum-phase kernel at 44.1 kHz, 20 Hz, slope 50 %
    designedMain35Hz,  // 35 Hz, slope 90 %
    designedAllpass20Hz, // the mixed-phase all-pass of the 20 Hz design (16384 taps)
    designedAllpass35Hz,
    kernelCount
};

const std::vector<std::vector<double>>& kernels()
{
    static const std::vector<std::vector<double>> table = []
    {
        std::vector<std::vector<double>> k (kernelCount);
        k[noise32768a] = unitEnergyNoise (32768, 1);
        k[noise32768b] = unitEnergyNoise (32768, 2);
        k[noise30000] = unitEnergyNoise (30000, 3);
        k[noise20000] = unitEnergyNoise (20000, 4);
        k[noise9000] = unitEnergyNoise (9000, 5);
        k[noise3000] = unitEnergyNoise (3000, 6);
        k[noise200] = unitEnergyNoise (200, 7);
        k[noise16384] = unitEnergyNoise (16384, 8);

        KernelDesigner designer;
        designer.prepare (44100.0);
        const struct { double freq, slope; KernelId main, allpass; } designs[] = {
            { 20.0, 0.5, designedMain20Hz, designedAllpass20Hz },
            { 35.0, 0.9, designedMain35Hz, designedAllpass35Hz },
        };
        for (const auto& d : designs)
        {
            designer.design (d.freq, d.slope, 0.0, true);
            k[d.main].assign (designer.kernel(), designer.kernel() + designer.kernelLength());
            k[d.allpass].assign (designer.allpassKernel(), designer.allpassKernel() + designer.allpassLength());
        }
        return k;
    }();
    return table;
}

double kernelScale (const std::vector<double>& k)
{
    double peak = 0.0, energy = 0.0;
    for (double x : k)
    {
        peak = std::max (peak, std::abs (x));
        energy += x * x;
    }
    return std::max (peak, std::sqrt (energy));
}

//==============================================================================================
enum class Op
{
    setKernel,   // prepare and install through the convolver's own kernel object
    prepare,     // prepareKernel into one of two kernel objects
    install,     // installKernel from one of them
    reset,
    feed,        // the next `value` samples are fed (bypass) instead of processed
    blockPhase,
    capacity,
    release
};

struct Event
{
    size_t at;  // applied before the sample of this time
    Op op;
    int kernel = 0;      // KernelId, or the kernel object for prepare/install
    bool crossfade = false;
    uint32_t value = 0;  // feed length, block phase or capacity taps
    uint32_t kernelTaps = 0;
};

Event fade (size_t at, KernelId k) { return { at, Op::setKernel, k, true }; }
Event swapTo (size_t at, KernelId k) { return { at, Op::setKernel, k, false }; }
Event prepare (size_t at, int slot, KernelId k) { return { at, Op::prepare, slot * kernelCount + k }; }
Event install (size_t at, int slot, bool crossfade) { return { at, Op::install, slot, crossfade }; }
Event reset (size_t at) { return { at, Op::reset }; }
Event feed (size_t at, uint32_t length) { return { at, Op::feed, 0, false, length }; }
Event blockPhase (size_t at, uint32_t offset) { return { at, Op::blockPhase, 0, false, offset }; }
Event capacity (size_t at, uint32_t taps, uint32_t kernelTaps) { return { at, Op::capacity, 0, false, taps, kernelTaps }; }
Event release (size_t at) { return { at, Op::release }; }

struct Setup
{
    uint32_t capacity, kernelTaps;
    int phaseBefore;  // setBlockPhase right after construction (as the engine's all-pass does); -1: none
    int phaseAfter;   // setBlockPhase after the first kernel, before processing; -1: none
    KernelId first;
};

// The engine's two convolvers at 44.1 kHz.
constexpr Setup mainConvolver { 65536, 32768, -1, -1, noise32768a };
constexpr Setup allpassConvolver { 16384, 16384, 64, -1, designedAllpass20Hz };

Setup startingWith (Setup s, KernelId k)
{
    s.first = k;
    return s;
}

struct Case
{
    const char* name;
    Setup setup;
    size_t length;
    std::vector<Event> events; // in time order; events of one time apply in table order
};

// gtest's name for a case in failure messages.
void PrintTo (const Case& c, std::ostream* os) { *os << c.name; }

// With phase 0 the tail (awake since sample 0) ends its blocks at multiples of 8192 and stage B
// at odd multiples of B/2 (4096: 2048 + 4096 k; 256: 128 + 256 k); a tail that wakes later ends
// them 8192 k after the wake; with an offset all of them come that much earlier.
const std::vector<Case>& cases()
{
    static const std::vector<Case> table = {
        { "CrossfadesInQuickSuccession", mainConvolver, 110000,
          { fade (20013, noise32768b),
            fade (23014, noise30000),       // the same tail block as the one before
            fade (24575, designedMain20Hz), // one sample before a tail block end
            fade (24577, noise32768a),      // one after: the first fade still runs
            fade (30001, noise32768b),
            fade (40000, designedMain35Hz),
            fade (40100, noise30000),       // within the head's fade
            fade (43007, noise32768a),      // around the 4096 stage's block end at 43008
            fade (43008, noise32768b),
            fade (43009, noise20000),
            fade (49152, noise32768a) } },  // right at a tail block end

        { "ChangesWithoutCrossfade", startingWith (mainConvolver, designedMain20Hz), 90000,
          { swapTo (8191, noise32768b),
            swapTo (16384, noise30000),
            fade (16385, noise32768a),
            swapTo (16500, designedMain35Hz), // while the head and every stage fade
            fade (26000, noise32768b),
            swapTo (32767, noise20000),       // while the tail's fade waits for 32768
            swapTo (50001, noise32768a),
            fade (50003, noise32768b) } },

        { "ShorterKernelsAndBackWithCrossfades", mainConvolver, 140000,
          { fade (12345, noise200),   // no stages, the tail fades out and idles
            fade (40961, noise3000),  // stages again, still no tail
            fade (50000, noise9000),  // the tail wakes (no fade for it), its blocks end at 58192 + 8192 k
            fade (58191, noise32768a),
            fade (58193, noise200),
            swapTo (70000, noise32768b), // the tail still drains: it takes the kernel without waking
            fade (90000, noise9000),
            fade (100000, noise20000),
            fade (100001, noise3000) } },

        { "ShortKernelsWithoutCrossfade", startingWith (mainConvolver, noise200), 120000,
          { swapTo (10000, noise32768a), // the tail wakes: its blocks end at 18192 + 8192 k
            swapTo (18191, noise200),    // idle at once
            swapTo (18193, noise9000),   // wakes again
            fade (30000, noise3000),     // fades out, drains, idles
            fade (60001, noise32768b),   // an idle tail takes a faded kernel at once
            swapTo (75000, designedMain20Hz),
            fade (75001, noise200),
            swapTo (90000, noise3000),
            fade (90001, noise20000) } },

        { "PreparedKernels", mainConvolver, 90000,
          { prepare (5000, 0, noise32768b),
            install (9000, 0, true),
            prepare (9001, 1, noise30000),
            prepare (15000, 0, designedMain20Hz), // the object now holding replaced buffers
            install (16383, 1, false),
            install (16385, 0, true),
            install (20000, 0, true),             // not ready: refused by both
            prepare (25000, 1, noise200),
            install (32768, 1, true),
            prepare (40000, 0, noise32768a),
            prepare (40000, 1, noise20000),
            install (40001, 0, true),
            install (40003, 1, true) } },

        { "ResetsMidStream", mainConvolver, 110000,
          { fade (20000, noise32768b),
            reset (20100),            // the waiting kernels take over at once
            reset (24575),
            fade (24600, noise30000),
            reset (32766),            // while the tail's fade waits for its block end
            reset (43007),
            reset (43008),
            swapTo (50000, noise200),
            reset (50001),
            fade (60000, noise32768a), // the tail wakes
            fade (61000, noise32768b),
            reset (61001),
            fade (75000, noise20000),
            fade (75100, noise32768a),
            reset (75200) } },        // during the head's second fade

        { "FedStretches", mainConvolver, 140000,
          { feed (0, 3333),            // before anything was processed
            feed (10007, 100),         // shorter than a block
            feed (20000, 2 * 8192 + 517), // across two tail block ends
            feed (40000, 1),
            feed (40660, 300),         // ends right at the tail block end 40960
            feed (49151, 2),           // across 49152
            fade (60000, noise32768b),
            feed (60010, 9000),        // a waiting kernel stays waiting while fed
            swapTo (80000, noise3000), // the tail idles at once
            feed (80001, 20000),       // an idle tail's history does not move
            swapTo (103003, noise32768a),
            feed (110000, 8192),
            fade (120000, noise200),
            feed (120001, 12000) } },  // the tail's fade-out drains while fed

        { "BlockPhases", { 65536, 32768, 100, 37, noise32768a }, 110000,
          { blockPhase (30000, 500),  // mid-stream: the stages restart, the tail keeps its blocks
            reset (40000),            // now the tail too
            reset (50000),
            blockPhase (50000, 64),   // after the reset: the tail's blocks stay at the old phase
            fade (57000, noise32768b),
            feed (60000, 5000),
            blockPhase (70000, 1),
            reset (70000),
            fade (70001, noise200),
            swapTo (90000, noise30000), // the tail wakes at the new phase
            fade (98000, noise32768a) } },

        { "AllPassConvolver", allpassConvolver, 100000,
          { swapTo (10000, designedAllpass35Hz), // as the engine installs them
            reset (20001),
            feed (30000, 2 * 8192 + 5),
            fade (50000, noise16384),
            swapTo (57279, designedAllpass20Hz), // around the tail block end at 57280
            swapTo (57280, designedAllpass35Hz),
            swapTo (57281, designedAllpass20Hz),
            prepare (60000, 0, designedAllpass35Hz),
            install (65471, 0, false),
            fade (70000, noise3000),
            swapTo (80000, designedAllpass20Hz) } },

        { "CapacityChanges", mainConvolver, 130000,
          { capacity (30000, 16384, 16384),  // the loaded kernel no longer fits: the tail idles
            fade (40000, noise16384),        // it fits: the tail wakes, its blocks end at 48192 + 8192 k
            capacity (65000, 65536, 32768),  // grown again: the ring keeps its two blocks, restarts at 0
            fade (73000, noise32768b),       // reads the kept blocks
            release (85000),                 // zeros until the next capacity and kernel
            capacity (88000, 65536, 32768),
            swapTo (89000, noise30000),
            capacity (100000, 4096, 4096),   // no tail at all
            swapTo (103000, noise9000),
            capacity (110000, 65536, 32768),
            fade (110001, noise32768a) } },
    };
    return table;
}

// Host block sizes; 0 stands for varying sizes of 1 to 70 samples.
constexpr int blockSizes[] = { 1, 7, 32, 64, 100, 512, 8192, 0 };

//==============================================================================================
template <typename T>
struct Lanes;

template <>
struct Lanes<double>
{
    static constexpr int count = 1;
    static double make (const std::vector<double>* x, size_t t) { return x[0][t]; }
    static double get (double v, int) { return v; }
};

template <>
struct Lanes<S_Sample>
{
    static constexpr int count = 2;
    static S_Sample make (const std::vector<double>* x, size_t t) { return { x[0][t], x[1][t] }; }
    static double get (S_Sample v, int l) { return l == 0 ? v.a : v.b; }
};

// Both convolvers, the same calls in the same order.
template <typename T>
class Pair
{
public:
    explicit Pair (const Setup& s)
    {
        if (s.phaseBefore >= 0)
        {
            real.setBlockPhase ((uint32_t) s.phaseBefore);
            ref.setBlockPhase ((uint32_t) s.phaseBefore);
        }
        real.setCapacity (s.capacity, s.kernelTaps);
        ref.setCapacity (s.capacity, s.kernelTaps);
        setKernel (s.first, false);
        if (s.phaseAfter >= 0)
        {
            real.setBlockPhase ((uint32_t) s.phaseAfter);
            ref.setBlockPhase ((uint32_t) s.phaseAfter);
        }
    }

    void setKernel (int id, bool crossfade)
    {
        const auto& k = kernels()[(size_t) id];
        real.setKernel (k.data(), (uint32_t) k.size(), crossfade);
        ref.setKernel (k.data(), (uint32_t) k.size(), crossfade);
    }

    // Applies one event; returns a description of a mismatch in what the calls report, or "".
    std::string apply (const Event& e, size_t& feedUntil)
    {
        switch (e.op)
        {
            case Op::setKernel:
                setKernel (e.kernel, e.crossfade);
                break;
            case Op::prepare:
            {
                const int slot = e.kernel / kernelCount;
                const auto& k = kernels()[(size_t) (e.kernel % kernelCount)];
                real.prepareKernel (k.data(), (uint32_t) k.size(), realKernels[(size_t) slot]);
                ref.prepareKernel (k.data(), (uint32_t) k.size(), refKernels[(size_t) slot]);
                break;
            }
            case Op::install:
            {
                bool a = false;
                {
                    testsupport::AllocationCounter counter;
                    a = real.installKernel (realKernels[(size_t) e.kernel], e.crossfade);
                    allocations += counter.count();
                }
                const bool b = ref.installKernel (refKernels[(size_t) e.kernel], e.crossfade);
                if (a != b)
                    return "installKernel returned " + std::to_string (a) + ", the reference " + std::to_string (b);
                break;
            }
            case Op::reset:
            {
                testsupport::AllocationCounter counter;
                real.reset (0.0);
                allocations += counter.count();
                ref.reset (0.0);
                break;
            }
            case Op::feed:
                feedUntil = e.at + e.value;
                break;
            case Op::blockPhase:
            {
                testsupport::AllocationCounter counter;
                real.setBlockPhase (e.value);
                allocations += counter.count();
                ref.setBlockPhase (e.value);
                break;
            }
            case Op::capacity:
                real.setCapacity (e.value, e.kernelTaps);
                ref.setCapacity (e.value, e.kernelTaps);
                break;
            case Op::release:
                real.release();
                ref.release();
                break;
        }
        if (real.getFirstActiveStage() != ref.getFirstActiveStage())
            return "first active stage " + std::to_string (real.getFirstActiveStage()) + ", the reference "
                 + std::to_string (ref.getFirstActiveStage());
        return {};
    }

    // One host block, in place, through processSample/feedSample when it is one sample long.
    void process (T* a, T* b, int n)
    {
        testsupport::AllocationCounter counter;
        if (n == 1)
            a[0] = real.processSample (a[0]);
        else
            real.process (a, a, n);
        allocations += counter.count();
        if (n == 1)
            b[0] = ref.processSample (b[0]);
        else
            ref.process (b, b, n);
    }

    void feed (const T* x, int n)
    {
        testsupport::AllocationCounter counter;
        if (n == 1)
            real.feedSample (x[0]);
        else
            real.feed (x, n);
        allocations += counter.count();
        if (n == 1)
            ref.feedSample (x[0]);
        else
            ref.feed (x, n);
    }

    size_t allocations = 0;

private:
    PartitionedConvolver<T> real;
    reference::PartitionedConvolver<T> ref;
    ConvolverKernel realKernels[2];
    reference::ConvolverKernel refKernels[2];
};

struct Outcome
{
    double maxDifference = 0.0;
    size_t worstSample = 0;
    size_t compared = 0;
    size_t allocations = 0;
    std::string mismatch;
};

template <typename T>
Outcome render (const Case& c, int blockSize, const std::vector<double>* x)
{
    using L = Lanes<T>;
    Outcome result;
    auto pair = std::make_unique<Pair<T>> (c.setup);
    std::vector<T> a (8192), b (8192);
    std::mt19937 rng (1234);
    std::uniform_int_distribution<int> varying (1, 70);

    size_t next = 0, feedUntil = 0;
    for (size_t t = 0; t < c.length;)
    {
        while (next < c.events.size() && c.events[next].at == t)
        {
            const auto problem = pair->apply (c.events[next++], feedUntil);
            if (! problem.empty() && result.mismatch.empty())
                result.mismatch = problem + " after the event at " + std::to_string (t);
        }

        // The host's block grid, cut where an event or a fed stretch starts or ends.
        size_t n = blockSize > 0 ? (size_t) blockSize - t % (size_t) blockSize : (size_t) varying (rng);
        n = std::min (n, c.length - t);
        if (next < c.events.size())
            n = std::min (n, c.events[next].at - t);
        const bool feeding = t < feedUntil;
        if (feeding)
            n = std::min (n, feedUntil - t);

        for (size_t i = 0; i < n; ++i)
            a[i] = b[i] = L::make (x, t + i);
        if (feeding)
        {
            pair->feed (a.data(), (int) n);
        }
        else
        {
            pair->process (a.data(), b.data(), (int) n);
            for (size_t i = 0; i < n; ++i)
                for (int l = 0; l < L::count; ++l)
                {
                    const double d = std::abs (L::get (a[i], l) - L::get (b[i], l));
                    if (! (d <= result.maxDifference)) // NaN counts as the worst
                    {
                        result.maxDifference = std::isnan (d) ? INFINITY : d;
                        result.worstSample = t + i;
                    }
                }
            result.compared += n;
        }
        t += n;
    }
    result.allocations = pair->allocations;
    return result;
}

class ConvolverEquivalence : public ::testing::TestWithParam<Case>
{
protected:
    template <typename T>
    void runAllBlockSizes()
    {
        const Case& c = GetParam();
        double scale = kernelScale (kernels()[(size_t) c.setup.first]);
        for (const auto& e : c.events)
            if (e.op == Op::setKernel || e.op == Op::prepare)
                scale = std::max (scale, kernelScale (kernels()[(size_t) (e.kernel % kernelCount)]));
        const double tolerance = 1e-12 * scale;

        const std::vector<double> x[2] = { noise (c.length, 11), noise (c.length, 12) };
        for (int blockSize : blockSizes)
        {
            SCOPED_TRACE (::testing::Message() << (Lanes<T>::count == 1 ? "double" : "S_Sample") << ", host blocks of "
                                               << (blockSize > 0 ? std::to_string (blockSize) : "1 to 70"));
            const auto r = render<T> (c, blockSize, x);
            EXPECT_EQ (r.mismatch, "");
            EXPECT_GT (r.compared, c.length / 2);
            EXPECT_LE (r.maxDifference, tolerance) << "worst at sample " << r.worstSample;
            if (testsupport::AllocationCounter::isAvailable())
            {
                EXPECT_EQ (r.allocations, 0u) << "processing, feeding, installing, reset or block phase allocated";
            }
        }
    }
};

TEST_P (ConvolverEquivalence, MatchesTheReference)
{
    runAllBlockSizes<double>();
    runAllBlockSizes<S_Sample>();
}

INSTANTIATE_TEST_SUITE_P (Scripts, ConvolverEquivalence, ::testing::ValuesIn (cases()),
                          [] (const ::testing::TestParamInfo<Case>& p) { return std::string (p.param.name); });
} // namespace
