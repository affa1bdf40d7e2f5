#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "dsp/ConvolverScratch.h"
#include "dsp/Fft.h"
#include "dsp/SampleTypes.h"

// One block convolver: block B, transform size 2B. Its B samples of built-in delay let it hold
// taps [B, 2B) of a kernel with no latency.
template <typename T>
class FftConvolverStage
{
public:
    static constexpr int lanes = SampleTraits<T>::lanes;

    FftConvolverStage() = default;
    FftConvolverStage (const FftConvolverStage&) = delete;
    FftConvolverStage& operator= (const FftConvolverStage&) = delete;

    // Allocates the buffers of block B and takes the shared set-up of 2B points; the block-end
    // work space is the owner's (it must hold 2B doubles in each buffer).
    void setup (uint32_t blockSize, convolver_detail::Scratch& scratch);
    // Frees every buffer and the set-up; setup() allocates them again.
    void release() noexcept;
    uint32_t getBlockSize() const noexcept { return blockSize; }

    // Transforms and installs in one go (allocates its transform scratch).
    void setKernel (const double* taps, uint32_t count, bool crossfade);

    // Builds the spectrum of a partition into `spectrum` (2B doubles); thread-safe.
    void prepareSpectrum (const double* taps, uint32_t count, AlignedBuffer& spectrum,
                          convolver_detail::PreparationScratch& scratch) const;
    // Swaps a prepared spectrum in; `spectrum` receives the buffer it replaces.
    void install (AlignedBuffer& spectrum, bool crossfade) noexcept;

    T processSample (T x) noexcept;
    // Adds the stage's output for n samples into out (in and out must not overlap).
    void processAdd (const T* in, T* out, int n) noexcept;
    void feed (const T* in, int n) noexcept;
    void reset (double value) noexcept;
    // Where a reset starts the block: samples before the first block end = B - phase.
    void setPhase (uint32_t samples) noexcept;

    bool isPending() const noexcept { return pending; }

private:
    void storeInput (const T* in, int n) noexcept;
    void finishBlock (int laneIndex, double* result) noexcept;
    void fadeIn (double* result, const double* blendResult) const noexcept;

    // Per lane: input block [0, B) with [B, 2B) kept at zero.
    std::array<AlignedBuffer, (size_t) lanes> input;
    // Output for the block being collected: the newest result's first half plus the older
    // result's second half, summed once at the block end.
    AlignedBuffer ready;                        // B values of T, interleaved
    std::array<AlignedBuffer, (size_t) lanes> overlap;   // second half of the newest result, per lane
    int32_t position = 0;
    uint32_t blockSize = 0;
    uint32_t fftLength = 0;
    convolver_detail::Scratch* scratch = nullptr;
    AlignedBuffer kernelSpectrum;
    AlignedBuffer pendingSpectrum;
    bool pending = false;
    uint32_t phase = 0;
    std::shared_ptr<const FftSetup> fft;
};

extern template class FftConvolverStage<double>;
extern template class FftConvolverStage<S_Sample>;
