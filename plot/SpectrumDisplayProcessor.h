#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Turns the stream of analyser bin frames (see PlotLayer.h: n frequencies, then n quads
// {re L, im L, re R, im R}; a DC entry has the frequency 0) into one display curve: power per
// display bin on a fixed grid, integrated over each bin's band, optionally smoothed across
// neighbouring bins by a fraction of an octave, in dB. Also keeps a smoothed DC level.
//
// Levels are on the amplitude scale of the analyser: a sinusoid of amplitude A reads 20 log10 A,
// and so does a DC offset of A. Everything below -210 dB reads -210 dB.
//
// Message thread only (the editor's periodic update); no locks.
class SpectrumDisplayProcessor
{
public:
    static constexpr double floorDb = -210.0;

    SpectrumDisplayProcessor();

    // The grid: every k x binSpacing within [freqMin, freqMax] (2..250 Hz at 1 Hz: 249 points).
    // Resets the displayed power and the DC history. Ignored unless 0 < freqMin <= freqMax,
    // binSpacing > 0 (all finite) and the grid has at least two points.
    void setup (double freqMin, double freqMax, double binSpacing);
    // The editor's form, which passes one more value that nothing reads.
    void setup (double freqMin, double freqMax, double unused, double binSpacing);
    void prepareDecay() {}
    // The DC smoother for `updatesPerSecond` (a one-pole low-pass at 1/pi Hz); the per-bin time
    // smoothing is off (the only time constant used is 0).
    void setTimeConstant (double updatesPerSecond, double seconds);
    // 0 none, 2 one-third octave, 4 one-twelfth octave (1 and 3: an octave and a sixth).
    void setSmoothingMode (int mode) { smoothingMode = mode; }

    // Folds one bin frame into the state; a frame of less than one bin is ignored.
    void pushFrame (const std::vector<double>& frame);
    // One display tick: the displayed power takes the banded power, the DC smoother one step.
    void advance();
    // The current curve in dB, one value per grid point.
    void getCurve (std::vector<double>& out) const;
    // The smoothed DC level in dB: -210 until the second DC frame has been advanced.
    double getDcLevel() const noexcept { return dcLevelDb; }
    // Clears the accumulated spectra and DC sums (the grid stays).
    void resetAverages();

    const std::vector<double>& getFrequencies() const noexcept { return frequencies; }
    int getNumBins() const noexcept { return static_cast<int> (frequencies.size()); }

    struct Band
    {
        double low, high;
    };
    const std::vector<Band>& getBandEdges() const noexcept { return bandEdges; }
    uint32_t getDcHistoryLength() const noexcept { return static_cast<uint32_t> (dcValues.size()); }

    // 0 (the only mode used): a bin's power is the mean of its two lanes' powers.
    int channelMode = 0;
    int smoothingMode = 0;

private:
    void integrateBands (const double* x, const double* y, std::size_t n);
    void pushDc (double value);
    void resetDcHistory();
    void smooth (std::vector<double>& values) const;

    std::vector<double> frequencies;
    double binSpacing = 0.0;
    std::vector<Band> bandEdges;
    std::vector<double> logWidths;
    std::vector<double> bandPower;
    std::vector<double> displayPower;
    std::vector<double> framePower; // scratch of pushFrame
    double timeConstant = 0.0;

    // Moving average of the per-frame DC values, re-seeded every window so its sum cannot drift.
    std::vector<double> dcValues;
    std::size_t dcIndex = 0;
    double dcRunningSum = 0.0;
    double dcPreviousSum = 0.0;
    uint32_t dcCountSinceSeed = 0;
    double dcSum = 0.0;
    uint32_t dcCount = 0;

    double b0 = 1.0, b1 = 0.0, c = 0.0;
    double dcInputDb = floorDb;
    double dcLevelDb = floorDb;

    mutable std::vector<double> smoothScratch;
    mutable std::vector<std::size_t> windowScratch;
};
