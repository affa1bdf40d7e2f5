#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#include "dsp/PartitionedConvolver.h"
#include "support/Noise.h"

// Every convolver takes its FFT set-ups from the process-wide shared ones: created by the first
// user, shared by all later ones, freed with the last. Convolvers that are created, sized,
// loaded, processed, released and destroyed on several threads at once, while others keep
// processing, must each give exactly the output of the same render on one thread.

namespace
{
using testsupport::noise;

struct Config
{
    uint32_t capacity, kernelTaps, blockPhase, taps;
    size_t length;
};

// The main convolver, the all-pass one, and one of another capacity; all pass several tail
// block ends.
constexpr Config configs[] = {
    { 65536, 32768, 0, 20000, 20000 },
    { 16384, 16384, 64, 16384, 18000 },
    { 32768, 32768, 0, 12000, 17000 },
};
constexpr size_t configCount = sizeof (configs) / sizeof (configs[0]);

struct Material
{
    std::vector<double> kernel;
    std::vector<S_Sample> input, expected;
    std::vector<int> blocks; // the host block sizes of the render
};

void load (PartitionedConvolver<S_Sample>& c, const Config& config, const Material& m)
{
    c.setBlockPhase (config.blockPhase);
    c.setCapacity (config.capacity, config.kernelTaps);
    c.setKernel (m.kernel.data(), (uint32_t) m.kernel.size(), false);
}

std::vector<S_Sample> render (PartitionedConvolver<S_Sample>& c, const Material& m)
{
    std::vector<S_Sample> y (m.input);
    size_t t = 0;
    for (int n : m.blocks)
    {
        c.process (y.data() + t, y.data() + t, n);
        t += (size_t) n;
    }
    return y;
}

TEST (PartitionedConvolverThreaded, ConvolversComeAndGoOnManyThreadsWhileOthersProcess)
{
    std::vector<Material> material (configCount);
    for (size_t i = 0; i < configCount; ++i)
    {
        auto& m = material[i];
        const auto& config = configs[i];
        m.kernel = noise (config.taps, 10 + (uint32_t) i);
        for (auto& k : m.kernel)
            k /= std::sqrt ((double) config.taps);
        const auto left = noise (config.length, 20 + (uint32_t) i);
        const auto right = noise (config.length, 30 + (uint32_t) i);
        for (size_t t = 0; t < config.length; ++t)
            m.input.push_back ({ left[t], right[t] });
        std::mt19937 rng (40 + (uint32_t) i);
        std::uniform_int_distribution<int> size (1, 300);
        for (size_t t = 0; t < config.length;)
        {
            const int n = (int) std::min<size_t> ((size_t) size (rng), config.length - t);
            m.blocks.push_back (n);
            t += (size_t) n;
        }
        // The single-threaded render; its convolver is gone before the threads start, so they
        // begin with no shared set-up alive.
        auto c = std::make_unique<PartitionedConvolver<S_Sample>>();
        load (*c, config, m);
        m.expected = render (*c, m);
    }

    constexpr int churners = 4;
    constexpr int iterations = 3;
    constexpr int steady = 2;
    std::atomic<int> churnStarted { 0 }, churnersDone { 0 }, renders { 0 }, mismatches { 0 };

    auto matches = [&] (const std::vector<S_Sample>& y, const Material& m)
    {
        renders.fetch_add (1);
        if (y != m.expected)
            mismatches.fetch_add (1);
    };

    std::vector<std::thread> threads;
    for (int w = 0; w < churners; ++w)
        threads.emplace_back (
            [&, w]
            {
                for (int i = 0; i < iterations; ++i)
                {
                    const size_t which = (size_t) (w + i) % configCount;
                    auto c = std::make_unique<PartitionedConvolver<S_Sample>>();
                    if (i == 0)
                        churnStarted.fetch_add (1);
                    load (*c, configs[which], material[which]);
                    if ((w + i) % 2 == 1)
                    {
                        // Gives the set-ups back and takes them again.
                        c->release();
                        load (*c, configs[which], material[which]);
                    }
                    matches (render (*c, material[which]), material[which]);
                }
                churnersDone.fetch_add (1);
            });

    for (int s = 0; s < steady; ++s)
        threads.emplace_back (
            [&, s]
            {
                // Created while the first churners come and go, then processing until all of
                // them are done: a reset starts every render clean.
                while (churnStarted.load() < churners)
                    std::this_thread::yield();
                const size_t which = (size_t) s % configCount;
                auto c = std::make_unique<PartitionedConvolver<S_Sample>>();
                load (*c, configs[which], material[which]);
                int rounds = 0;
                do
                {
                    c->reset (0.0);
                    matches (render (*c, material[which]), material[which]);
                } while (++rounds < 2 || churnersDone.load() < churners);
            });

    for (auto& t : threads)
        t.join();

    EXPECT_GE (renders.load(), churners * iterations + steady * 2);
    EXPECT_EQ (mismatches.load(), 0) << "of " << renders.load() << " renders";
}
} // namespace
