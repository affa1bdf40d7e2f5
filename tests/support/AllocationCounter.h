#pragma once

#include <cstddef>

namespace testsupport
{
// Counts the heap allocations made by the current thread while an AllocationCounter is alive.
// The test binary replaces the C allocator's entry points for this (AllocationCounter.cpp), so
// operator new, malloc and aligned allocations all count; other threads are not affected.
class AllocationCounter
{
public:
    AllocationCounter() noexcept;
    ~AllocationCounter();
    AllocationCounter (const AllocationCounter&) = delete;
    AllocationCounter& operator= (const AllocationCounter&) = delete;

    std::size_t count() const noexcept;

    // False in sanitizer builds, which bring their own allocator: tests then skip the check.
    static bool isAvailable() noexcept;

private:
    std::size_t start;
    bool wasArmed;
};
} // namespace testsupport
