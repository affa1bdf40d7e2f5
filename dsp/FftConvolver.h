#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "dsp/ConvolverScratch.h"
#include "dsp/Fft.h"
#include "dsp/SampleTypes.h"

// A uniformly partitioned convolver of block B whose partition j holds taps [(j+1)B, (j+2)B) of
// its kernel: the tail (P partitions, idle while it has none), and with a single partition the
// large stages. It computes what a plain block convolver computes: at each block end the
// block's result over the next 2B samples, a kernel change cross-fading in over those 2B samples.
// But it never does that work on one sample. Input blocks and partitions are cut in halves of
// S = B/2, which leaves three quarters of a block's result with S samples of slack; that work is
// spread in equal slices over the S samples before it is due, in the piece's own buffers. The
// quarter without slack (the first input half against the first half of each partition, due at
// the block end itself) is worked out during the half block before, assuming that the block end
// will be an ordinary one; when it is not (a kernel installed meanwhile, a cross-fade, a bypass
// starting or ending) the block end corrects it on the spot, at about the cost the whole block
// end had before. Outputs equal the plain block convolver's to rounding.
template <typename T>
class FftConvolver
{
public:
    static constexpr int lanes = SampleTraits<T>::lanes;

    FftConvolver() = default;
    FftConvolver (const FftConvolver&) = delete;
    FftConvolver& operator= (const FftConvolver&) = delete;

    // Allocates the buffers of block B and takes the shared set-up of B points. A stage
    // (`asStage`) has one partition and never idles; the tail gets its partitions from
    // setCapacity. The scratch must hold B doubles in each buffer.
    void setup (uint32_t blockSize, convolver_detail::Scratch& scratch, bool asStage = false);
    void release() noexcept;
    uint32_t getBlockSize() const noexcept { return blockSize; }

    // Room for a kernel of `taps` taps: a history ring of P = taps / B input blocks. Kernel
    // spectra are kept for the first `kernelTaps` taps only (at most P partitions): the longest
    // kernel the owner will load. Allocates; keeps loaded partitions that still fit, and goes
    // idle when the loaded kernel no longer fits.
    void setCapacity (uint32_t taps, uint32_t kernelTaps);
    // Kernel spectra for all P partitions.
    void setCapacity (uint32_t taps) { setCapacity (taps, UINT32_MAX); }
    uint32_t getPartitionCount() const noexcept { return partitionCount; }
    // Partitions a kernel may have (K <= P).
    uint32_t getKernelPartitionCount() const noexcept { return kernelPartitions; }

    // Transforms and installs in one go (allocates).
    void setKernel (const double* taps, uint32_t count, bool crossfade);
    // Spectra of all K partitions into `spectra` (K * 2B doubles); returns the loaded count.
    // Thread-safe.
    uint32_t prepareSpectra (const double* taps, uint32_t count, AlignedBuffer& spectra,
                             convolver_detail::PreparationScratch& prep) const;
    void install (AlignedBuffer& spectra, uint32_t loaded, bool crossfade) noexcept;
    // The stage forms: one partition of up to B taps.
    void prepareSpectrum (const double* taps, uint32_t count, AlignedBuffer& spectrum,
                          convolver_detail::PreparationScratch& prep) const
    {
        prepareSpectra (taps, std::min (count, blockSize), spectrum, prep);
    }
    void install (AlignedBuffer& spectrum, bool crossfade) noexcept { install (spectrum, 1, crossfade); }

    T processSample (T x) noexcept;
    // Adds the piece's output for n samples into out (in and out must not overlap).
    void processAdd (const T* in, T* out, int n) noexcept;
    // Moves the input on without output: block ends passed this way give no result, and the
    // tail's history ring steps on without being written.
    void feed (const T* in, int n) noexcept;
    void reset (double value) noexcept;
    // Where a reset starts the block: samples before the first block end = B - phase.
    void setPhase (uint32_t samples) noexcept { phase = blockSize > 0 ? samples % blockSize : 0; }

    bool isIdle() const noexcept
    {
        return ! stage && activePartitions == 0 && ! pendingAll && drainBlocks == 0;
    }
    bool isPending() const noexcept { return pendingAll; }
    uint32_t getActivePartitions() const noexcept { return activePartitions; }

private:
    // Terms of one quarter of a block result: for j < count, input half `inputHalf` of the block
    // in history slot (slot + j) against half `kernelHalf` of partition j. With `tentativeFirst`
    // the j = 0 input half is the one not yet committed to the ring.
    struct Terms
    {
        uint32_t slot = 0;
        uint32_t count = 0;
        int inputHalf = 0;
        int kernelHalf = 0;
        bool tentativeFirst = false;
    };

    // The work of one half block, done in slices: per lane, clear the accumulator (and
    // transform an input half), the products of `terms` in groups, then the inverse transform,
    // added to the output ring at `placement`. A `fused` job (after a block end) takes both
    // input halves against both partition halves in one pass: the quarter due half a block on
    // into the accumulator, the last quarter into `spare`. Before its inverse, a job may keep
    // its products as the speculation (`save`) and add the last quarter waiting in `spare`
    // (`addLast`).
    struct Job
    {
        bool active = false;
        int forwardHalf = -1;
        uint32_t forwardSlot = 0;      // logical ring index the transform goes to
        Terms terms;
        bool fused = false;
        bool save = false;
        bool addLast = false;
        uint32_t placement = 0;
        uint32_t unitsPerLane = 0, units = 0, done = 0, elapsed = 0;
    };
    // Products per slice of work: a group about as long as one transform (a fused term reads
    // twice what a plain one does).
    static constexpr uint32_t termsPerUnit = 4;
    static constexpr uint32_t fusedTermsPerUnit = 2;
    // How far into its slice a unit of work is done, in 1/offsetSteps (differs between pieces).
    static constexpr uint32_t offsetSteps = 1024;
    uint32_t slotOffset = offsetSteps / 2;

    // The first quarter of the current block's result, added ahead of its block end.
    struct Speculation
    {
        bool made = false;
        bool zero = false;            // the inputs were all zero: right whatever the block end is
        uint32_t generation = 0;      // of the kernel it was worked out with
    };

    // The result of the last block end, whose last quarter is still to come: its products are
    // in `spare` once the block end's job is done.
    struct LastResult
    {
        bool live = false;
        bool lastQuarterScheduled = false;
    };

    void run (const T* in, T* out, int n) noexcept;
    void storeInput (const T* in, int n) noexcept;
    void halfBlockEnd (bool processing) noexcept;
    void blockEnd (bool processing) noexcept;

    void startJob (int forwardHalf, uint32_t forwardSlot, const Terms& terms, bool fused, bool save, bool addLast,
                   uint32_t placementOffset) noexcept;
    void advanceJob (int samples) noexcept;
    void finishJob() noexcept;
    void runUnit (uint32_t unit) noexcept;
    // Completes every outstanding piece of work with the kernel in use, before it is replaced.
    void flush() noexcept;
    void adoptLoaded (uint32_t loaded, bool toPending, bool wasIdle) noexcept;

    void transformHalf (int laneIndex, int half, double* spectrum) noexcept;
    void multiplyTerms (int laneIndex, double* into, const Terms& terms, const double* kernels, double scale) noexcept;
    // Inverse transform of `spectrum` (in place), added to the output ring from index
    // `placement` on; weighted by the cross-fade ramp from `rampStart` on when that is >= 0.
    void addInverse (int laneIndex, double* spectrum, uint32_t placement, int64_t rampStart) noexcept;

    double* half (int laneIndex, uint32_t logical) noexcept
    {
        return history[(size_t) laneIndex].data() + (size_t) slotMap[logical] * fftLength;
    }
    uint32_t logicalSlot (uint32_t slot, int inputHalf) const noexcept { return 2 * slot + (uint32_t) inputHalf; }
    uint32_t tentativeSlot() const noexcept { return 2 * partitionCount; }
    // The input half term j of `terms` multiplies.
    const double* termInput (int laneIndex, const Terms& terms, uint32_t j) noexcept
    {
        return j == 0 && terms.tentativeFirst
                   ? half (laneIndex, tentativeSlot())
                   : half (laneIndex, logicalSlot ((terms.slot + j) % partitionCount, terms.inputHalf));
    }
    void resizeHistory (uint32_t newCount);

    bool stage = false;
    uint32_t blockSize = 0;        // B
    uint32_t halfSize = 0;         // S = B/2
    uint32_t fftLength = 0;        // 2S = B
    uint32_t phase = 0;
    int32_t position = 0;
    convolver_detail::Scratch* scratch = nullptr;
    std::shared_ptr<const FftSetup> fft;

    // The current block per lane, as its two halves each followed by S zeros: the inputs of
    // their transforms as they stand.
    std::array<AlignedBuffer, (size_t) lanes> input;
    // Per lane, 2P + 1 half-block spectra: both halves of each ring slot and the spare one the
    // next first half is transformed into, placed through slotMap.
    std::array<AlignedBuffer, (size_t) lanes> history;
    std::vector<uint32_t> slotMap;
    std::array<AlignedBuffer, (size_t) lanes> accumulator; // the running job's products
    // From a block end to its middle, the products of the last quarter of that block's result;
    // from then to the next block end, those of the speculation.
    std::array<AlignedBuffer, (size_t) lanes> spare;
    AlignedBuffer output;                                  // ring of 2B values of T from now on
    uint32_t outputPosition = 0;

    uint32_t partitionCount = 0;
    uint32_t kernelPartitions = 0;
    AlignedBuffer kernelSpectra;               // K partitions, two halves of 2S each
    uint32_t activePartitions = 0;             // non-zero partitions of kernelSpectra
    int32_t historyIndex = 0;
    AlignedBuffer pendingSpectra;
    uint32_t pendingPartitions = 0;
    bool pendingAll = false;
    // Blocks still to run after a cross-fade to an empty tail, so the faded-out output is heard.
    uint32_t drainBlocks = 0;
    uint32_t kernelGeneration = 0;             // counts replacements of kernelSpectra

    Job job;
    Speculation speculation;
    bool tentativeValid = false;
    LastResult last;
};

extern template class FftConvolver<double>;
extern template class FftConvolver<S_Sample>;
