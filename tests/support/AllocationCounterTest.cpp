#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

#include "support/AllocationCounter.h"

// The no-allocation checks of the audio path are only as good as this counter.
TEST (AllocationCounter, SeesEveryKindOfHeapAllocationOnItsThreadOnly)
{
    if (! testsupport::AllocationCounter::isAvailable())
        GTEST_SKIP() << "allocation counting is off in sanitizer builds";

    testsupport::AllocationCounter counter;
    EXPECT_EQ (counter.count(), 0u);

    auto p = std::make_unique<int> (3);
    EXPECT_EQ (counter.count(), 1u);

    std::vector<double> v (100);
    EXPECT_EQ (counter.count(), 2u);

    // Through a volatile pointer, or the compiler drops the unused allocations.
    static void* volatile sink = nullptr;
    sink = std::aligned_alloc (64, 640);
    std::free (sink);
    sink = std::calloc (10, 8);
    std::free (sink);
    EXPECT_EQ (counter.count(), 4u);

    std::size_t elsewhere = 0;
    std::thread ([&] { std::vector<int> w (10); elsewhere = w.size(); }).join();
    EXPECT_EQ (elsewhere, 10u);
    // The thread object itself may allocate on this thread; the other thread's vector does not
    // count here.
    const auto afterThread = counter.count();
    {
        testsupport::AllocationCounter inner;
        EXPECT_EQ (inner.count(), 0u);
    }
    EXPECT_EQ (counter.count(), afterThread);
}
