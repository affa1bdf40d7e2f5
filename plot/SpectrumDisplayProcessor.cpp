/*
 * Reduces each incoming bin frame to one power value per point of a fixed grid, and keeps a
 * filtered DC level. setup must run first: it builds the grid, the geometric band edges and the
 * log widths that integrateBands and smooth read, and it sizes the power vectors and the DC ring.
 * pushFrame squares each quad into a power, resamples those powers onto the grid into bandPower
 * and feeds any DC entry into the ring. advance then publishes bandPower into displayPower and
 * steps the DC low-pass whose coefficients setTimeConstant sets. getCurve reads displayPower,
 * optionally smooths it in two directions and converts it to dB with a floor of -210.
 */
#include "plot/SpectrumDisplayProcessor.h"

#include <algorithm>
#include <cmath>

#include "dsp/SDFTAnalyzer.h"

namespace
{
// 10 log10 of 1e-21 is -210 dB, so this is the power below which getCurve reports floorDb.
constexpr double powerFloor = 1.0e-21;
// The magnitude of -210 dB: 10^(-10.5).
const double magnitudeFloor = std::pow (10.0, -10.5);
// Running sums in smooth that fall to this or below count as rounding left by the subtractions and
// become 0, so they do not show as a tiny or negative average.
constexpr double smoothingSumFloor = 1.0e-19;
constexpr double pi = 3.14159265358979323846;
} // namespace

SpectrumDisplayProcessor::SpectrumDisplayProcessor() = default;

// Forwards to the three-argument form and discards the third value.
void SpectrumDisplayProcessor::setup (double freqMin, double freqMax, double unused, double spacing)
{
    (void) unused;
    setup (freqMin, freqMax, spacing);
}

void SpectrumDisplayProcessor::setup (double freqMin, double freqMax, double spacing)
{
    if (! (std::isfinite (freqMin) && std::isfinite (freqMax) && std::isfinite (spacing)))
        return;
    if (! (freqMin > 0.0 && freqMax >= freqMin && spacing > 0.0))
        return;

    // firstK and lastK bound the multiples of spacing inside the range. For example, 2..250 at 1
    // Hz gives k = 2..250, which is 249 points; the check below needs at least two.
    const double firstK = std::ceil (freqMin / spacing);
    const double lastK = std::floor (freqMax / spacing);
    // A display grid has a few hundred points; anything beyond a million is a caller's mistake.
    if (! (lastK - firstK >= 1.0 && lastK - firstK < 1.0e6))
        return;

    binSpacing = spacing;
    frequencies.clear();
    // The f test repeats the range check in case k * spacing rounds just outside [freqMin,
    // freqMax]. A grid left with fewer than two points is emptied.
    for (double k = firstK; k <= lastK; k += 1.0)
    {
        const double f = k * spacing;
        if (f >= freqMin && f <= freqMax)
            frequencies.push_back (f);
    }
    const size_t n = frequencies.size();
    if (n < 2)
    {
        frequencies.clear();
        return;
    }

    bandEdges.resize (n);
    logWidths.resize (n);
    for (size_t i = 0; i < n; ++i)
    {
        const double f = frequencies[i];
        // Each band runs between the geometric midpoints of a point and its neighbours, and each
        // end point gets a mirrored neighbour with the same ratio. For 2 Hz next to 3 Hz the lower
        // neighbour is 4/3, giving the band 1.633..2.449; the 3 Hz band is 2.449..3.464.
        const double prev = i == 0 ? frequencies[0] * frequencies[0] / frequencies[1] : frequencies[i - 1];
        const double next = i + 1 == n ? frequencies[n - 1] * frequencies[n - 1] / frequencies[n - 2] : frequencies[i + 1];
        bandEdges[i] = { std::sqrt (f * prev), std::sqrt (f * next) };
        // This equals ln(high/low), because high/low = sqrt(next/prev). For 3 Hz between 2 and 4
        // it is 0.5 ln 2 = 0.347.
        logWidths[i] = 0.5 * std::log (next / prev);
    }

    bandPower.resize (n, 0.0);
    displayPower.assign (n, 0.0);

    // Rounds 2 * spacing to the nearest integer: 2 entries at 1 Hz spacing, but 0 at 0.2 Hz, in
    // which case pushDc and advance skip the DC.
    dcValues.resize (static_cast<size_t> (std::floor (2.0 * spacing + 0.5)));
    resetDcHistory();
    dcInputDb = floorDb;
    dcLevelDb = floorDb;
}

void SpectrumDisplayProcessor::setTimeConstant (double updatesPerSecond, double seconds)
{
    timeConstant = seconds;
    // f is the cutoff of 1/pi Hz as a fraction of the update rate. The coefficients form a
    // bilinear one-pole low-pass with unity gain at DC, since (b0 + b1) / (1 - c) = 1. At 30
    // updates per second: f = 0.0106, k = 29.99, b0 = b1 = 0.0323, c = 0.935.
    const double f = (1.0 / pi) / updatesPerSecond;
    if (updatesPerSecond > 0.0 && f < 0.5)
    {
        const double k = 1.0 / std::tan (pi * f);
        b0 = b1 = 1.0 / (k + 1.0);
        c = (k - 1.0) / (k + 1.0);
    }
    else
    {
        // With no positive rate, or at 2/pi updates per second or fewer (where f reaches 0.5), the
        // filter passes its input straight through.
        b0 = 1.0;
        b1 = 0.0;
        c = 0.0;
    }
}

void SpectrumDisplayProcessor::resetAverages()
{
    std::fill (bandPower.begin(), bandPower.end(), 0.0);
    std::fill (displayPower.begin(), displayPower.end(), 0.0);
    resetDcHistory();
}

void SpectrumDisplayProcessor::resetDcHistory()
{
    std::fill (dcValues.begin(), dcValues.end(), 0.0);
    dcIndex = 0;
    dcRunningSum = 0.0;
    dcPreviousSum = 0.0;
    dcCountSinceSeed = 0;
    dcSum = 0.0;
    dcCount = 0;
}

void SpectrumDisplayProcessor::pushFrame (const std::vector<double>& frame)
{
    // A frame holds total frequencies followed by total quads of four doubles, hence size / 5;
    // values beyond a multiple of five are ignored.
    const size_t total = frame.size() / 5;
    if (total == 0)
        return;

    const double* freq = frame.data();
    const double* quads = frame.data() + total;

    size_t n = total;
    const double* dcQuad = nullptr;
    // Only the two ends are checked for a DC entry. One at the end is split off from the bins; one
    // at the start stays as a 0 Hz bin and also goes to pushDc.
    if (freq[total - 1] == 0.0)
    {
        dcQuad = quads + (total - 1) * 4;
        n = total - 1;
    }
    else if (freq[0] == 0.0)
    {
        // The DC entry stays in the bins, as a bin at 0 Hz.
        dcQuad = quads;
    }

    framePower.resize (n);
    for (size_t k = 0; k < n; ++k)
    {
        const double* q = quads + k * 4;
        // The mean of the two lanes' squared magnitudes: quad {1, 0, 1, 0} gives 1, which is 0 dB.
        framePower[k] = (q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]) * 0.5;
    }

    integrateBands (freq, framePower.data(), n);

    // The DC value is the mean of the two lanes' real parts.
    if (dcQuad != nullptr)
        pushDc ((dcQuad[0] + dcQuad[2]) * 0.5);
}

void SpectrumDisplayProcessor::integrateBands (const double* x, const double* y, size_t n)
{
    const size_t bins = frequencies.size();
    if (n < 2 || bins == 0)
        return;

    // When the frame has no more points than the grid and its first and last frequencies equal the
    // grid's, the powers are copied index for index and the remaining grid bins are zeroed.
    if (bins >= n && x[0] == frequencies[0] && x[n - 1] == frequencies[n - 1])
    {
        std::copy (y, y + n, bandPower.begin());
        std::fill (bandPower.begin() + static_cast<long> (n), bandPower.end(), 0.0);
        return;
    }

    // Evaluates the straight line through samples segment and segment + 1 at any frequency,
    // including frequencies outside that segment.
    const auto lineAt = [&] (size_t segment, double at)
    {
        const double t = (at - x[segment]) / (x[segment + 1] - x[segment]);
        return y[segment] + (y[segment + 1] - y[segment]) * t;
    };

    // m only moves forward, so x and the bands must both ascend. Each band gets the trapezoid
    // integral of the piecewise-linear power over [low, high], divided by its width.
    size_t m = 0;
    for (size_t i = 0; i < bins; ++i)
    {
        const double low = bandEdges[i].low;
        const double high = bandEdges[i].high;
        if (high <= x[m])
        {
            bandPower[i] = 0.0;
            continue;
        }
        // After this, segment m holds low (or m stays at 0 when low lies below x[0]). g becomes
        // the last sample at or below high.
        while (m + 1 < n && x[m + 1] < low)
            ++m;
        size_t g = m;
        while (g + 1 < n && x[g + 1] <= high)
            ++g;

        double integral = 0.0;
        if (g == m)
        {
            // Both edges fall in one segment, so one trapezoid covers the band. Past the last
            // sample (m + 1 == n) the band gets 0.
            if (m + 1 < n)
                integral = (lineAt (m, low) + lineAt (m, high)) * 0.5 * (high - low);
        }
        else
        {
            // Whole segments from m + 1 to g, plus the piece from low to x[m + 1] and, unless g is
            // the last sample, the piece from x[g] to high.
            for (size_t h = m + 1; h < g; ++h)
                integral += (x[h + 1] - x[h]) * (y[h] + y[h + 1]) * 0.5;
            integral += (lineAt (m, low) + y[m + 1]) * 0.5 * (x[m + 1] - low);
            if (g + 1 < n)
                integral += (lineAt (g, high) + y[g]) * 0.5 * (high - x[g]);
        }
        bandPower[i] = integral / (high - low);
        // The next band's search starts from this band's last sample.
        m = g;
    }
}

void SpectrumDisplayProcessor::pushDc (double value)
{
    const size_t length = dcValues.size();
    if (length == 0)
        return;
    dcRunningSum += value;
    // dcIndex points at the oldest value. Removing it from dcPreviousSum while adding the new
    // value to dcRunningSum keeps their total equal to the sum of the last length values.
    dcPreviousSum -= dcValues[dcIndex];
    dcValues[dcIndex] = value;
    if (++dcIndex == length)
        dcIndex = 0;
    // Every length pushes, the running sum (exactly the last length values) replaces dcPreviousSum
    // and restarts. Rounding from the subtractions therefore lasts at most one window.
    if (++dcCountSinceSeed >= length)
    {
        dcPreviousSum = dcRunningSum;
        dcRunningSum = 0.0;
        dcCountSinceSeed = 0;
    }
    // dcCount counts every DC value since the last reset; advance needs it to exceed half the
    // window.
    dcSum += value;
    ++dcCount;
}

void SpectrumDisplayProcessor::advance()
{
    std::copy (bandPower.begin(), bandPower.end(), displayPower.begin());

    const auto length = static_cast<uint32_t> (dcValues.size());
    // With a 2-entry window, dcCount must exceed 1, so the level starts moving at the second DC
    // value.
    if (length == 0 || dcCount <= length / 2)
        return;

    // The window's absolute mean in dB (mean 0.01 gives -40 dB), floored at -210. The low-pass
    // then takes one step on each advance, whether or not a new DC value has arrived.
    const double mean = std::abs ((dcPreviousSum + dcRunningSum) / static_cast<double> (length));
    const double x = mean < magnitudeFloor || ! std::isfinite (mean) ? floorDb : 20.0 * std::log10 (mean);
    const double level = b0 * x + b1 * dcInputDb + c * dcLevelDb;
    dcInputDb = x;
    dcLevelDb = level;
}

void SpectrumDisplayProcessor::smooth (std::vector<double>& values) const
{
    // Modes outside 1..size - 1 of smoothingBandWidths, and widths of 0 or less, leave the values
    // untouched.
    const double width = smoothingMode > 0 && smoothingMode < static_cast<int> (smoothingBandWidths.size())
                       ? smoothingBandWidths[static_cast<size_t> (smoothingMode)]
                       : 0.0;
    if (width <= 0.0)
        return;

    const size_t n = values.size();
    smoothScratch.resize (n);
    windowScratch.resize (n);

    // One pass in either direction: each bin becomes the log-width-weighted mean of the bins
    // within `width` on that side of it (itself included); bins at least `width` wide keep their
    // own value and leave the window as it is.
    const auto pass = [&] (const std::vector<double>& in, std::vector<double>& out, bool forward)
    {
        double weights = 0.0, sum = 0.0;
        size_t head = 0, tail = 0; // window = windowScratch[head, tail)
        for (size_t step = 0; step < n; ++step)
        {
            const size_t i = forward ? step : n - 1 - step;
            const double w = logWidths[i];
            if (w >= width)
            {
                out[i] = in[i];
                continue;
            }
            windowScratch[tail++] = i;
            weights += w;
            sum += w * in[i];
            // The oldest bins leave while the weight exceeds width, but the newest always stays.
            // With every logWidth 0.1 and width 0.25, adding a third bin gives 0.3; dropping the
            // first leaves 0.2, so each output is the mean of its bin and the one before.
            while (weights > width && head + 1 < tail)
            {
                const size_t oldest = windowScratch[head++];
                weights -= logWidths[oldest];
                sum -= logWidths[oldest] * in[oldest];
                if (sum <= smoothingSumFloor)
                    sum = 0.0;
            }
            out[i] = sum / weights;
        }
    };

    // Forward and then backward, so the window reaches to both sides of each bin.
    pass (values, smoothScratch, true);
    pass (smoothScratch, values, false);
}

void SpectrumDisplayProcessor::getCurve (std::vector<double>& out) const
{
    out.assign (displayPower.begin(), displayPower.end());
    // Smoothing reads the grid's log widths, so it runs only when the curve has the grid's size.
    if (smoothingMode != 0 && out.size() == logWidths.size())
        smooth (out);
    for (auto& p : out)
        p = p < powerFloor || ! std::isfinite (p) ? floorDb : 10.0 * std::log10 (p);
}
