#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "dsp/PartitionedConvolver.h"
#include "support/AllocationCounter.h"
#include "support/Noise.h"

namespace
{
constexpr uint32_t capacity = 65536; // the main convolver's capacity at 44.1 kHz
constexpr double tolerance = 1e-11;

using testsupport::noise;

// A random kernel whose output stays of order one.
std::vector<double> kernel (size_t taps, uint32_t seed)
{
    auto k = noise (taps, seed);
    const double g = 1.0 / std::sqrt ((double) taps);
    for (auto& x : k)
        x *= g;
    return k;
}

// sum_n k[n] x[t - n], the definition the convolver must meet.
double direct (const std::vector<double>& x, const std::vector<double>& k, size_t t)
{
    double s = 0.0;
    const size_t last = std::min (t, k.size() - 1);
    for (size_t n = 0; n <= last; ++n)
        s += k[n] * x[t - n];
    return s;
}

// Every sample near the start and near `dense`, every 11th elsewhere: the direct sum of a
// 32k-tap kernel is too slow for all of them.
std::vector<size_t> checkedIndices (size_t length, size_t dense = 0)
{
    std::vector<size_t> idx;
    for (size_t t = 0; t < length; ++t)
        if (t < 1500 || (t >= dense && t < dense + 1500) || t % 11 == 0)
            idx.push_back (t);
    return idx;
}

// Lane access that treats double as a one-lane sample.
template <typename T>
struct Lanes;

template <>
struct Lanes<double>
{
    static constexpr int count = 1;
    static double make (const std::vector<std::vector<double>>& x, size_t t) { return x[0][t]; }
    static double get (double v, int) { return v; }
};

template <>
struct Lanes<S_Sample>
{
    static constexpr int count = 2;
    static S_Sample make (const std::vector<std::vector<double>>& x, size_t t) { return { x[0][t], x[1][t] }; }
    static double get (S_Sample v, int l) { return l == 0 ? v.a : v.b; }
};

template <typename T>
class ConvolverTest : public ::testing::Test
{
protected:
    using L = Lanes<T>;

    std::unique_ptr<PartitionedConvolver<T>> make()
    {
        auto c = std::make_unique<PartitionedConvolver<T>>();
        c->setCapacity (capacity);
        return c;
    }

    std::vector<std::vector<double>> input (size_t length, uint32_t seed)
    {
        std::vector<std::vector<double>> x;
        for (int l = 0; l < L::count; ++l)
            x.push_back (noise (length, seed + 100u * (uint32_t) l));
        return x;
    }

    // Runs the whole input through in blocks of varying size (1 to 70 samples, in place),
    // calling `atSample` before the sample of each given time.
    template <typename Hook>
    std::vector<T> run (PartitionedConvolver<T>& c, const std::vector<std::vector<double>>& x, Hook&& atSample,
                        std::vector<size_t> hookTimes = {})
    {
        const size_t length = x[0].size();
        std::vector<T> out (length);
        std::mt19937 rng (7);
        std::uniform_int_distribution<int> blockSize (1, 70);
        size_t t = 0;
        while (t < length)
        {
            size_t n = std::min ((size_t) blockSize (rng), length - t);
            for (size_t h : hookTimes)
            {
                if (h == t)
                    atSample (t);
                if (h > t && h < t + n)
                    n = h - t;
            }
            std::vector<T> block (n);
            for (size_t i = 0; i < n; ++i)
                block[i] = L::make (x, t + i);
            if (n == 1)
                block[0] = c.processSample (block[0]);
            else
                c.process (block.data(), block.data(), (int) n);
            std::copy (block.begin(), block.end(), out.begin() + (long) t);
            t += n;
        }
        return out;
    }

    void expectConvolution (const std::vector<T>& y, const std::vector<std::vector<double>>& x,
                            const std::vector<double>& k, size_t from, size_t dense = 0)
    {
        int failures = 0;
        for (size_t t : checkedIndices (y.size(), dense))
        {
            if (t < from)
                continue;
            for (int l = 0; l < L::count; ++l)
            {
                const double expected = direct (x[(size_t) l], k, t);
                if (std::abs (L::get (y[t], l) - expected) > tolerance && failures++ < 5)
                    ADD_FAILURE() << "taps " << k.size() << " lane " << l << " sample " << t << ": got "
                                  << L::get (y[t], l) << ", expected " << expected;
            }
        }
        EXPECT_EQ (failures, 0);
    }
};

using SampleTypes = ::testing::Types<double, S_Sample>;
TYPED_TEST_SUITE (ConvolverTest, SampleTypes);

// Kernel lengths from a single tap to the full capacity half: head only, exactly the head, one
// stage, across all stages, exactly head + stages, one tail tap, into the tail, full length.
TYPED_TEST (ConvolverTest, MatchesDirectConvolutionFromTheFirstSample)
{
    for (size_t taps : { 1u, 100u, 256u, 300u, 5000u, 8192u, 8193u, 20000u, 32768u })
    {
        SCOPED_TRACE (taps);
        auto c = this->make();
        const auto k = kernel (taps, (uint32_t) taps);
        c->setKernel (k.data(), (uint32_t) k.size(), false);
        const auto x = this->input (taps + 3 * 8192 + 1000, 11);
        const auto y = this->run (*c, x, [] (size_t) {});
        this->expectConvolution (y, x, k, 0);
    }
}

TYPED_TEST (ConvolverTest, PiecesInUseFollowTheKernelLength)
{
    struct Case
    {
        uint32_t taps;
        int firstActiveStage;
        bool tailIdle;
    };
    for (const Case& tc : { Case { 256, 5, true }, Case { 257, 4, true }, Case { 300, 4, true },
                            Case { 4097, 0, true }, Case { 8192, 0, true }, Case { 8193, 0, false } })
    {
        SCOPED_TRACE (tc.taps);
        auto c = this->make();
        const auto k = kernel (tc.taps, 3);
        c->setKernel (k.data(), tc.taps, false);
        EXPECT_EQ (c->getFirstActiveStage(), tc.firstActiveStage);
        EXPECT_EQ (c->isTailIdle(), tc.tailIdle);
    }
}

// A cross-faded change reaches the new kernel exactly when the last piece has finished its
// fade: the head 256 samples after the change, each stage (and the tail) 2B samples after its
// next block end. Where the last piece to finish holds a full partition, the output still differs
// from the new kernel's just before (the very last sample of a block result is always zero, so
// a block convolver shows the difference until two samples before its end).
TYPED_TEST (ConvolverTest, CrossfadeReachesTheNewKernelExactlyOnTime)
{
    struct Case
    {
        size_t oldTaps, newTaps, changeAt;
        size_t secondChangeAt; // 0: no second change
        size_t lastDifferent;  // samples before the end that still differ; 0: not checked
    };
    const Case cases[] = {
        { 200, 180, 1000, 0, 1 },      // head only
        { 300, 290, 1000, 0, 0 },      // head and the 256 stage
        { 6000, 5000, 7001, 0, 0 },    // all stages
        { 8192, 8192, 5000, 0, 2 },    // all stages, full partitions
        { 20000, 20000, 9000, 0, 2 },  // into the tail
        { 300, 290, 1000, 1100, 0 },   // a second change during the head fade waits for it
        { 200, 180, 1000, 1100, 1 },
    };

    for (const auto& tc : cases)
    {
        SCOPED_TRACE (::testing::Message() << tc.oldTaps << " -> " << tc.newTaps << " at " << tc.changeAt);
        auto c = this->make();
        const auto k1 = kernel (tc.oldTaps, 21);
        const auto k2 = kernel (tc.newTaps, 22);
        const auto k3 = kernel (tc.newTaps, 23);
        c->setKernel (k1.data(), (uint32_t) k1.size(), false);

        // A stage of block B ends its blocks at odd multiples of B/2, the tail (awake since
        // sample 0) at multiples of 8192.
        const size_t lastChange = tc.secondChangeAt != 0 ? tc.secondChangeAt : tc.changeAt;
        auto nextEnd = [&] (size_t block) { return ((lastChange + block / 2) / block + 1) * block - block / 2; };
        auto nextTailEnd = [&] { return (lastChange / 8192 + 1) * 8192; };
        size_t reach = tc.changeAt + 256;
        if (tc.secondChangeAt != 0)
            reach = tc.changeAt + 512; // the second head fade starts when the first ends
        for (int i = 0; i < 5; ++i)
        {
            const size_t block = 4096u >> i;
            if (block < std::min<size_t> (tc.newTaps, 8192))
                reach = std::max (reach, nextEnd (block) + 2 * block);
        }
        if (tc.newTaps > 8192)
            reach = std::max (reach, nextTailEnd() + 2 * 8192);

        const auto& final = tc.secondChangeAt != 0 ? k3 : k2;
        const auto x = this->input (reach + 4000, 5);
        std::vector<size_t> hooks { tc.changeAt };
        if (tc.secondChangeAt != 0)
            hooks.push_back (tc.secondChangeAt);
        const auto y = this->run (
            *c, x,
            [&] (size_t t)
            {
                const auto& k = t == tc.changeAt ? k2 : k3;
                c->setKernel (k.data(), (uint32_t) k.size(), true);
            },
            hooks);

        // Until the change the old kernel holds exactly; the first faded sample is still old.
        this->expectConvolution (std::vector<TypeParam> (y.begin(), y.begin() + (long) tc.changeAt + 1), x, k1, 0);
        this->expectConvolution (y, x, final, reach, reach);
        if (tc.lastDifferent > 0)
        {
            const size_t t = reach - tc.lastDifferent;
            for (int l = 0; l < Lanes<TypeParam>::count; ++l)
                EXPECT_GT (std::abs (Lanes<TypeParam>::get (y[t], l) - direct (x[(size_t) l], final, t)), 1e-9)
                    << "the fade ended before " << reach;
        }
        EXPECT_FALSE (c->isFading());
    }
}

TYPED_TEST (ConvolverTest, ResetInstallsWaitingKernelsAndStartsClean)
{
    auto c = this->make();
    const auto k1 = kernel (20000, 31);
    const auto k2 = kernel (12000, 32);
    c->setKernel (k1.data(), (uint32_t) k1.size(), false);
    const auto warmUp = this->input (10000, 1);
    this->run (*c, warmUp, [] (size_t) {});
    c->setKernel (k2.data(), (uint32_t) k2.size(), true);
    EXPECT_TRUE (c->isFading());

    c->reset (0.0);
    EXPECT_FALSE (c->isFading());
    const auto x = this->input (30000, 2);
    const auto y = this->run (*c, x, [] (size_t) {});
    this->expectConvolution (y, x, k2, 0);
}

// After feeding, the head filter is exact at once; the block convolvers recover within two of
// their blocks (the output they skipped while fed is not recomputed).
TYPED_TEST (ConvolverTest, FeedingKeepsTheHistoryMoving)
{
    auto c = this->make();
    const auto k = kernel (4000, 41);
    c->setKernel (k.data(), (uint32_t) k.size(), false);
    const auto x = this->input (20000, 3);

    const size_t feedFrom = 3000, feedTo = 7000;
    std::vector<TypeParam> y (x[0].size());
    for (size_t t = 0; t < x[0].size(); ++t)
    {
        auto s = Lanes<TypeParam>::make (x, t);
        if (t >= feedFrom && t < feedTo)
            c->feedSample (s);
        else
            y[t] = c->processSample (s);
    }

    // Stages of up to 2048 taps: recovered two blocks after the next block end.
    const size_t recovered = (feedTo / 2048 + 1) * 2048 + 2 * 2048;
    this->expectConvolution (y, x, k, recovered, recovered);

    // The head alone: exact right after feeding.
    auto head = this->make();
    const auto kh = kernel (200, 42);
    head->setKernel (kh.data(), (uint32_t) kh.size(), false);
    std::vector<TypeParam> z (x[0].size());
    for (size_t t = 0; t < 2000; ++t)
    {
        auto s = Lanes<TypeParam>::make (x, t);
        if (t < 1000)
            head->feedSample (s);
        else
            z[t] = head->processSample (s);
    }
    z.resize (2000);
    this->expectConvolution (z, x, kh, 1000);
}

TYPED_TEST (ConvolverTest, ShrinkingCapacityIdlesALoadedTailUntilTheNextKernel)
{
    auto c = this->make();
    const auto k = kernel (40000, 51);
    c->setKernel (k.data(), (uint32_t) k.size(), false);
    ASSERT_FALSE (c->isTailIdle());

    c->setCapacity (16384); // two tail partitions: the loaded kernel had four
    EXPECT_EQ (c->getTailPartitionCount(), 2u);
    EXPECT_TRUE (c->isTailIdle());
    const auto x = this->input (20000, 4);
    this->run (*c, x, [] (size_t) {}); // must not read beyond the new partitions

    // The next kernel is cut to what fits: 8192 head taps and two partitions of tail taps.
    c->reset (0.0);
    const auto k2 = kernel (16384, 52);
    c->setKernel (k.data(), (uint32_t) k.size(), false);
    auto cut = k;
    cut.resize (8192 + 2 * 8192);
    const auto y = this->run (*c, x, [] (size_t) {});
    this->expectConvolution (y, x, cut, 0);

    c->setCapacity (4096); // no tail at all
    EXPECT_EQ (c->getTailPartitionCount(), 0u);
    EXPECT_TRUE (c->isTailIdle());
    c->setKernel (k2.data(), (uint32_t) k2.size(), false);
    EXPECT_TRUE (c->isTailIdle());
}

// Keeping kernel spectra only for the longest kernel the owner loads, and giving every buffer
// back and taking it again, change no output sample: the same kernels, cross-fades and fed
// stretches give bit-identical output (the tail's history still spans the whole capacity, so even
// the stale blocks read after feeding are the same).
TYPED_TEST (ConvolverTest, KernelCapacityAndReleaseChangeNoSample)
{
    using T = TypeParam;
    const auto k1 = kernel (32768, 81);
    const auto k2 = kernel (30000, 82);
    const auto k3 = kernel (32768, 83);

    auto full = this->make();
    auto cut = std::make_unique<PartitionedConvolver<T>>();
    cut->setCapacity (capacity, capacity / 2);
    EXPECT_EQ (cut->getTailPartitionCount(), full->getTailPartitionCount());
    auto reborn = std::make_unique<PartitionedConvolver<T>>();
    reborn->setCapacity (capacity, capacity / 2);
    reborn->setKernel (k2.data(), (uint32_t) k2.size(), false);
    reborn->release();
    EXPECT_FALSE (reborn->isAllocated());
    T silent[3] = { Lanes<T>::make (this->input (3, 1), 0), {}, {} };
    reborn->process (silent, silent, 3);
    EXPECT_EQ (Lanes<T>::get (silent[0], 0), 0.0) << "a released convolver holds no kernel";
    reborn->setCapacity (capacity, capacity / 2);

    const auto x = this->input (100000, 9);
    std::vector<std::vector<T>> outputs;
    for (auto* c : { full.get(), cut.get(), reborn.get() })
    {
        c->setKernel (k1.data(), (uint32_t) k1.size(), false);
        std::vector<T> y (x[0].size());
        std::mt19937 rng (11);
        std::uniform_int_distribution<int> blockSize (1, 70);
        for (size_t t = 0; t < y.size();)
        {
            const size_t n = std::min ((size_t) blockSize (rng), y.size() - t);
            if (t <= 20000 && 20000 < t + n)
                c->setKernel (k2.data(), (uint32_t) k2.size(), true);
            if (t <= 75000 && 75000 < t + n)
                c->setKernel (k3.data(), (uint32_t) k3.size(), true);
            for (size_t i = 0; i < n; ++i)
                y[t + i] = Lanes<T>::make (x, t + i);
            if (t >= 50000 && t < 70000)
                c->feed (y.data() + t, (int) n);
            else
                c->process (y.data() + t, y.data() + t, (int) n);
            t += n;
        }
        outputs.push_back (std::move (y));
    }

    for (size_t which = 1; which < outputs.size(); ++which)
    {
        size_t differing = 0;
        for (size_t t = 0; t < x[0].size(); ++t)
            for (int l = 0; l < Lanes<T>::count; ++l)
                if (t < 50000 || t >= 70000)
                    differing += Lanes<T>::get (outputs[which][t], l) != Lanes<T>::get (outputs[0][t], l) ? 1u : 0u;
        EXPECT_EQ (differing, 0u) << (which == 1 ? "cut kernel capacity" : "released and allocated again");
    }
}

// A kernel prepared elsewhere is only swapped in; one prepared for another capacity is refused.
TYPED_TEST (ConvolverTest, PreparedKernelsInstallOnlyWhereTheyFit)
{
    auto c = this->make();
    const auto k = kernel (20000, 61);
    ConvolverKernel prepared;
    c->prepareKernel (k.data(), (uint32_t) k.size(), prepared);
    ASSERT_TRUE (prepared.isReady());

    ConvolverKernel copy;
    copy.copyFrom (prepared);
    auto other = std::make_unique<PartitionedConvolver<TypeParam>>();
    other->setCapacity (32768);
    EXPECT_FALSE (other->installKernel (copy, false));
    EXPECT_TRUE (copy.isReady());

    EXPECT_TRUE (c->installKernel (prepared, false));
    EXPECT_FALSE (prepared.isReady()); // it now holds the replaced buffers
    EXPECT_FALSE (c->installKernel (prepared, false));

    const auto x = this->input (30000, 6);
    const auto y = this->run (*c, x, [] (size_t) {});
    this->expectConvolution (y, x, k, 0);
}

// Processing, feeding and installing prepared kernels (with and without cross-fades, through
// every block end) never touch the heap.
TYPED_TEST (ConvolverTest, ProcessingAndInstallingDoNotAllocate)
{
    if (! testsupport::AllocationCounter::isAvailable())
        GTEST_SKIP() << "allocation counting is off in sanitizer builds";

    auto c = this->make();
    const auto k1 = kernel (32768, 71);
    const auto k2 = kernel (32768, 72);
    ConvolverKernel a, b;
    c->prepareKernel (k1.data(), (uint32_t) k1.size(), a);
    c->prepareKernel (k2.data(), (uint32_t) k2.size(), b);
    const auto x = this->input (40000, 8);
    std::vector<TypeParam> block (33);

    testsupport::AllocationCounter counter;
    ASSERT_TRUE (c->installKernel (a, false));
    for (size_t t = 0; t + 33 <= x[0].size(); t += 33)
    {
        for (size_t i = 0; i < 33; ++i)
            block[i] = Lanes<TypeParam>::make (x, t + i);
        if (t == 9999 - 9999 % 33)
            c->installKernel (b, true);
        if (t >= 30000 && t < 31000)
            c->feed (block.data(), 33);
        else
            c->process (block.data(), block.data(), 33);
    }
    c->reset (0.0);
    EXPECT_EQ (counter.count(), 0u);
}
} // namespace
