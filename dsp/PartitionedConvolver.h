#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <utility>

#include "dsp/AlignedBuffer.h"
#include "dsp/ConvolverKernel.h"
#include "dsp/ConvolverLayout.h"
#include "dsp/ConvolverScratch.h"
#include "dsp/FftConvolver.h"
#include "dsp/FftConvolverStage.h"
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
// and 2048 therefore spread that work over the half block before it is due (FftConvolver);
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

extern template class PartitionedConvolver<double>;
extern template class PartitionedConvolver<S_Sample>;
