#pragma once

// Test-only reference: the zero-latency partitioned convolver as it computed before its block-end
// work was spread over the following chunks, kept unchanged (inside namespace reference, so it
// links beside the real one) to check that the spread version computes the same output. It uses
// the same FFT and aligned buffers as the real one. Do not change what it computes.

#include <array>
#include <cstdint>
#include <memory>

#include "dsp/Fft.h"
#include "dsp/SampleTypes.h"

namespace reference
{

// Zero-latency partitioned convolution of a long FIR kernel: output sample t is
// sum_n k[n] * x(t - n), available while sample t is processed.
//
// The kernel is cut into a directly computed head of 256 taps, five single-block FFT stages
// (block B = 4096 ... 256, stage B holding taps [B, 2B)) and a uniformly partitioned FFT tail
// with blocks of 8192 for taps 8192 on. A stage's block of delay is exactly the offset of its
// taps, so no piece adds latency.
//
// T is double (one channel) or S_Sample (two lanes that share one kernel).
//
// Kernel changes come in two steps so that the expensive part never runs on the audio thread:
// prepareKernel() transforms all partitions into a ConvolverKernel (any thread, may allocate),
// installKernel() swaps the prepared buffers in (constant time, no allocation, no transform).
// With a cross-fade the head fades over 256 samples and every stage and the tail fade over the
// 2B output samples that follow their next block end.
//
// Nothing in here locks: the owner serialises processing, installing, reset and setCapacity.
// prepareKernel() only reads what setCapacity() changes, so it may run concurrently with
// processing and installing, but not with setCapacity().
//
// Memory: the FFT set-ups are the process-wide shared ones (immutable), the transform scratch is
// one set per convolver shared by its pieces, and the tail keeps kernel spectra only for the
// longest kernel it is told to expect. release() gives all of the large buffers back while the
// convolver is not used; setCapacity() takes them again.

class ConvolverKernel;

namespace convolver_detail
{
constexpr int headTaps = 256;    // direct head filter length
constexpr int headLength = 8192; // taps covered by the head filter and the stages
constexpr int stageCount = 5;    // B = 4096, 2048, 1024, 512, 256
constexpr int tailBlock = 8192;

inline constexpr uint32_t stageBlock (int index) noexcept { return 4096u >> index; }

// Forward transform (internal layout) of `count` taps zero-padded to the transform length.
void transformPartition (const FftSetup& setup, uint32_t fftLength, const double* taps, uint32_t count,
                         double* spectrum, double* time, double* work);

// Work space of the block-end transforms, shared by every piece of one convolver (they run one
// after another, and nothing stays in it between block ends). Sized for the largest transform.
struct Scratch
{
    AlignedBuffer inputSpectrum, work, accumulator, blend;
    void reserve (uint32_t fftLength);
    void release() noexcept;
};

// Work space of a kernel preparation: time signal and transform work of the largest transform.
struct PreparationScratch
{
    AlignedBuffer time, work;
};
} // namespace convolver_detail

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

protected:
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

// The tail: a uniformly partitioned convolver with P partitions of B taps, delayed by B.
template <typename T>
class FftConvolver : public FftConvolverStage<T>
{
    using Stage = FftConvolverStage<T>;

public:
    static constexpr int lanes = SampleTraits<T>::lanes;

    // Room for a kernel of `taps` taps: a history ring of P = taps / B input spectra. Kernel
    // spectra are kept for the first `kernelTaps` taps only (at most P partitions): the longest
    // kernel the owner will load. Allocates; keeps loaded partitions that still fit, and goes
    // idle when the loaded kernel no longer fits.
    void setCapacity (uint32_t taps, uint32_t kernelTaps);
    // Kernel spectra for all P partitions.
    void setCapacity (uint32_t taps) { setCapacity (taps, UINT32_MAX); }
    uint32_t getPartitionCount() const noexcept { return partitionCount; }
    // Partitions a kernel may have (K <= P).
    uint32_t getKernelPartitionCount() const noexcept { return kernelPartitions; }
    void release() noexcept;

    void setKernel (const double* taps, uint32_t count, bool crossfade);
    // Spectra of all K partitions into `spectra` (K * 2B doubles); returns the loaded count.
    uint32_t prepareSpectra (const double* taps, uint32_t count, AlignedBuffer& spectra,
                             convolver_detail::PreparationScratch& scratch) const;
    void install (AlignedBuffer& spectra, uint32_t loaded, bool crossfade) noexcept;

    T processSample (T x) noexcept;
    void processAdd (const T* in, T* out, int n) noexcept;
    void feed (const T* in, int n) noexcept;
    void reset (double value) noexcept;

    bool isIdle() const noexcept { return activePartitions == 0 && ! pendingAll && drainBlocks == 0; }
    bool isPending() const noexcept { return pendingAll; }
    uint32_t getActivePartitions() const noexcept { return activePartitions; }

private:
    // The bookkeeping of a newly loaded kernel, pending behind a cross-fade or active at once.
    void adoptLoaded (uint32_t loaded, bool toPending, bool wasIdle) noexcept;
    void blockEnd() noexcept;
    void accumulate (const double* spectra, uint32_t partitions, int laneIndex) noexcept;
    double* historySlot (int laneIndex, uint32_t slot) noexcept
    {
        return history[(size_t) laneIndex].data() + (size_t) slot * Stage::fftLength;
    }

    uint32_t partitionCount = 0;
    uint32_t kernelPartitions = 0;
    AlignedBuffer kernelSpectra;               // K partitions of 2B
    uint32_t activePartitions = 0;             // non-zero partitions of kernelSpectra
    std::array<AlignedBuffer, (size_t) lanes> history;  // per lane, a ring of P input spectra
    int32_t historyIndex = 0;
    AlignedBuffer pendingSpectra;
    uint32_t pendingPartitions = 0;
    bool pendingAll = false;
    // Blocks still to run after a cross-fade to an empty tail, so the faded-out output is heard.
    uint32_t drainBlocks = 0;
};

// A kernel transformed for every piece of a convolver, ready to be swapped in. Built off the
// audio thread by PartitionedConvolver::prepareKernel; installing it hands its buffers to the
// convolver and leaves the replaced ones here, so the object can be reused for the next kernel.
class ConvolverKernel
{
public:
    bool isReady() const noexcept { return ready; }
    uint32_t getTapCount() const noexcept { return tapCount; }

    // A copy for a second convolver of the same sample type (allocates; not for the audio
    // thread).
    void copyFrom (const ConvolverKernel& other);

private:
    template <typename>
    friend class PartitionedConvolver;

    AlignedBuffer head;                                              // 256 taps, once per lane
    std::array<AlignedBuffer, convolver_detail::stageCount> stages;  // spectra, 2B each
    AlignedBuffer tail;                                              // K spectra of 16384
    uint32_t tapCount = 0;
    uint32_t headCount = 0;
    uint32_t tailLoaded = 0;
    uint32_t tailPartitions = 0;  // the kernel capacity it was prepared for
    int32_t firstActiveStage = convolver_detail::stageCount;
    bool ready = false;
};

template <typename T>
class PartitionedConvolver
{
public:
    static constexpr int minimumBlock = 128;
    static constexpr int headLength = convolver_detail::headLength;
    static constexpr int tailOffset = convolver_detail::tailBlock;
    static constexpr int headTaps = convolver_detail::headTaps;

    PartitionedConvolver();
    ~PartitionedConvolver();
    PartitionedConvolver (const PartitionedConvolver&) = delete;
    PartitionedConvolver& operator= (const PartitionedConvolver&) = delete;

    // The tail's history ring holds taps / 8192 blocks; kernel spectra are kept for kernels of
    // up to kernelTaps taps (longer ones are cut there). Allocates (also the pieces a release()
    // gave back): call when preparing, never while processing.
    void setCapacity (uint32_t taps, uint32_t kernelTaps);
    // Room for kernels as long as the tail's history (8192 head taps and P partitions).
    void setCapacity (uint32_t taps) { setCapacity (taps, UINT32_MAX); }
    // Gives every large buffer back (the convolver then holds no kernel and outputs zeros) until
    // the next setCapacity. Not while processing.
    void release() noexcept;
    bool isAllocated() const noexcept { return allocated; }

    // Transforms a kernel for this convolver (any thread; not concurrently with setCapacity).
    // The scratch is the caller's (one per thread that prepares).
    void prepareKernel (const double* taps, uint32_t count, ConvolverKernel& kernel,
                        convolver_detail::PreparationScratch& scratch) const;
    // The same with a scratch of its own (allocates it).
    void prepareKernel (const double* taps, uint32_t count, ConvolverKernel& kernel) const
    {
        convolver_detail::PreparationScratch own;
        prepareKernel (taps, count, kernel, own);
    }
    // Swaps a prepared kernel in: no allocation, no transform. Returns false (and changes
    // nothing) when the kernel was not prepared or was prepared for another capacity.
    bool installKernel (ConvolverKernel& kernel, bool crossfade) noexcept;

    // prepareKernel + installKernel through an internal kernel object (allocated by the first
    // call after each setCapacity; the transforms run on the calling thread).
    void setKernel (const double* taps, uint32_t count, bool crossfade);

    T processSample (T x) noexcept;
    // In place allowed.
    void process (const T* in, T* out, int n) noexcept;
    // Moves the input history on without computing output.
    void feedSample (T x) noexcept { feed (&x, 1); }
    void feed (const T* in, int n) noexcept;
    // Histories and outputs filled with value, waiting kernels installed, fades dropped.
    void reset (double value) noexcept;

    // Spreads the block ends: stage B ends its blocks at odd multiples of B/2 after a reset, the
    // tail at multiples of its block after it wakes, all `offset` samples earlier. A second
    // convolver that runs beside this one takes another offset (not a multiple of 128) so its
    // block ends fall between these. Takes effect now (the stages restart clean) and at every
    // reset; call it before processing.
    void setBlockPhase (uint32_t offset) noexcept;

    int getFirstActiveStage() const noexcept { return firstActiveStage; }
    bool isTailIdle() const noexcept { return tail.isIdle(); }
    uint32_t getTailPartitionCount() const noexcept { return tail.getPartitionCount(); }
    bool isFading() const noexcept;

private:
    void pushHistory (T x) noexcept;
    T dot (const double* coefficients) const noexcept;
    void processHead (const T* in, T* out, int n) noexcept;

    // Head filter: one history shared by the filter in use and the one fading in.
    AlignedBuffer headHistory;  // 2L values of T, newest first from writeIndex
    int32_t writeIndex = convolver_detail::headTaps;
    AlignedBuffer currentFir, nextFir, fadingFir;
    bool hasHeadTaps = false;
    bool firPending = false;
    uint32_t firFadeCounter = 0;

    void allocate();

    convolver_detail::Scratch scratch;
    std::array<FftConvolverStage<T>, convolver_detail::stageCount> stages;
    int32_t firstActiveStage = 0;
    FftConvolver<T> tail;
    uint32_t blockPhase = 0;
    bool allocated = false;

    std::unique_ptr<ConvolverKernel> staging;
    std::unique_ptr<convolver_detail::PreparationScratch> stagingScratch;
};

extern template class FftConvolverStage<double>;
extern template class FftConvolverStage<S_Sample>;
extern template class FftConvolver<double>;
extern template class FftConvolver<S_Sample>;
extern template class PartitionedConvolver<double>;
extern template class PartitionedConvolver<S_Sample>;
} // namespace reference
