#pragma once

#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

namespace testsupport
{
// Uniform noise in [-1, 1), the same sequence for the same seed.
inline std::vector<double> noise (std::size_t n, uint32_t seed)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<double> d (-1.0, 1.0);
    std::vector<double> v (n);
    for (auto& x : v)
        x = d (rng);
    return v;
}
} // namespace testsupport
