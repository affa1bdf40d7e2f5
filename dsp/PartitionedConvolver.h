#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "dsp/Fft.h"
#include "dsp/SampleTypes.h"

// Zero-latency partitioned convolution of a long FIR kernel: output sample t is
// sum_n k[n] * x(t - n), available while sample t is processed.
//
// The kernel is cut into a directly computed head of 256 taps, five single-block FFT stages
// (block B = 4096 ... 256, stage B holding taps [B, 2B)) and a uniformly partitioned FFT tail
// with blocks of 8192 for taps 8192 on. A stage's block of delay is exactly the offset of its
// taps, so no piece adds latency.
//
// A block convolver has its result due on the sample its block ends, so doing the transforms
// there makes every block end of the tail or of a large stage a spike (hundreds of microseconds
// for the tail, every 8192 samples, on every instance at once). The tail and the stages of 4096
// and 2048 therefore spread that work over the half block before it is due (FftConvolver below);
// only the small stages still work on their block end.
//
// T is double (one channel) or S_Sample (two lanes that share one kernel).
//
// Kernel changes come in two steps so that the expensive part never runs on the audio thread:
// prepareKernel() transforms all partitions into a ConvolverKernel (any thread, may allocate),
// installKernel() swaps the prepared buffers in (no allocation; with a cross-fade no transform,
// without one the large pieces first finish what is outstanding of their current result with
// the kernel it replaces, about a quarter of a block end's transforms).
// With a cross-fade the head fades over 256 samples and every stage and the tail fade over the
// 2B output samples that follow their next block end.
//
// Nothing in here locks: the owner serialises processing, installing, reset and setCapacity.
// prepareKernel() only reads what setCapacity() changes, so it may run concurrently with
// processing and installing, but not with setCapacity().
//
// Memory: the FFT set-ups are the process-wide shared ones (immutable), the transform scratch is
// one set per convolver shared by its pieces (the spread pieces keep their running work in two
// buffers of their own per lane), and the tail keeps kernel spectra only for the longest kernel
// it is told to expect. release() gives all of the large buffers back while the
// convolver is not used; setCapacity() takes them again.

class ConvolverKernel;

namespace convolver_detail
{
constexpr int headTaps = 256;    // direct head filter length
constexpr int headLength = 8192; // taps covered by the head filter and the stages
constexpr int stageCount = 5;    // B = 4096, 2048, 1024, 512, 256
constexpr int tailBlock = 8192;
// The stages of B >= 2048 spread their block-end work like the tail; the smaller ones need not.
constexpr int spreadStageCount = 2;

inline constexpr uint32_t stageBlock (int index) noexcept { return 4096u >> index; }

// Forward transform (internal layout) of `count` taps zero-padded to the transform length.
void transformPartition (const FftSetup& setup, uint32_t fftLength, const double* taps, uint32_t count,
                         double* spectrum, double* time, double* work);

// Work space of the transforms, shared by every piece of one convolver (they run one after
// another, and nothing stays in it from one call to the next). Sized for the largest transform.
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
    std::array<AlignedBuffer, convolver_detail::stageCount> stages;  // spectra, 2B doubles each
    AlignedBuffer tail;                                              // K partitions of 2 x 8192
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

    // Calls f (stage, index) for the stages from `first` on: the large ones spread their
    // block-end work, the small ones do theirs at once (it is short).
    template <typename Self, typename F>
    static void forEachStageOf (Self& self, int first, F&& f)
    {
        for (int i = first; i < convolver_detail::stageCount; ++i)
        {
            if (i < convolver_detail::spreadStageCount)
                f (self.largeStages[(size_t) i], i);
            else
                f (self.smallStages[(size_t) (i - convolver_detail::spreadStageCount)], i);
        }
    }
    template <typename F>
    void forEachStage (int first, F&& f) { forEachStageOf (*this, first, std::forward<F> (f)); }
    template <typename F>
    void forEachStage (int first, F&& f) const { forEachStageOf (*this, first, std::forward<F> (f)); }

    convolver_detail::Scratch scratch;
    std::array<FftConvolver<T>, convolver_detail::spreadStageCount> largeStages;
    std::array<FftConvolverStage<T>, convolver_detail::stageCount - convolver_detail::spreadStageCount> smallStages;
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
