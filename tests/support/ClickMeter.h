#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

// Measures clicks in a rendered low tone: a fourth-order Butterworth high-pass at 3 kHz takes the
// tone away (about -140 dB at 60 Hz) and leaves the broadband residue of any step, kink or
// misaligned fade. What counts as a click is judged against the residue of an ideal switch: the
// same fade, applied in the test to the two settled signals it should be fading between.
namespace clickmeter
{
// A high-pass biquad in direct form I (RBJ cookbook).
struct HighPassSection
{
    double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;

    HighPassSection (double frequency, double q, double rate)
    {
        const double w = 2.0 * 3.141592653589793 * frequency / rate;
        const double alpha = std::sin (w) / (2.0 * q), c = std::cos (w), a0 = 1.0 + alpha;
        b0 = (1.0 + c) / 2.0 / a0;
        b1 = -(1.0 + c) / a0;
        b2 = b0;
        a1 = -2.0 * c / a0;
        a2 = (1.0 - alpha) / a0;
    }

    double process (double x) noexcept
    {
        const double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        return y;
    }
};

// The whole signal through the 3 kHz high-pass (from rest at its first sample).
inline std::vector<double> highPassed (const std::vector<double>& x, double rate)
{
    HighPassSection first (3000.0, 0.5411961001461970, rate), second (3000.0, 1.3065629648763766, rate);
    std::vector<double> y (x.size());
    for (size_t i = 0; i < x.size(); ++i)
        y[i] = second.process (first.process (x[i]));
    return y;
}

// The largest magnitude in [from, to).
inline double peak (const std::vector<double>& x, size_t from, size_t to)
{
    double m = 0.0;
    for (size_t i = from; i < std::min (to, x.size()); ++i)
        m = std::max (m, std::abs (x[i]));
    return m;
}

// The peak of the high-passed signal in [from, to).
inline double residue (const std::vector<double>& x, double rate, size_t from, size_t to)
{
    return peak (highPassed (x, rate), from, to);
}

// An ideal switch from `from` to `to` that starts at sample `start`: `from` alone for `hold`
// samples, then a linear fade of `fade` samples, then `to` alone. Before `start` it is `from`.
inline std::vector<double> idealSwitch (const std::vector<double>& from, const std::vector<double>& to, size_t start,
                                        uint32_t hold, uint32_t fade)
{
    std::vector<double> y (std::min (from.size(), to.size()));
    for (size_t i = 0; i < y.size(); ++i)
    {
        double w = 0.0;
        if (i >= start + hold)
            w = std::min (1.0, (double) (i - start - hold) / (double) fade);
        y[i] = (1.0 - w) * from[i] + w * to[i];
    }
    return y;
}

inline double toDecibels (double x) { return 20.0 * std::log10 (std::max (x, 1e-300)); }
} // namespace clickmeter
