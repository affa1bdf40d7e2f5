// Test-only reference: the zero-latency partitioned convolver as it computed before its block-end
// work was spread over the following chunks, kept unchanged (inside namespace reference, so it
// links beside the real one) to check that the spread version computes the same output. It uses
// the same FFT and aligned buffers as the real one. Do not change what it computes.

#include "dsp/ReferenceConvolver.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace reference
{

namespace convolver_detail
{
namespace
{
    // The only places that talk to the FFT.
    inline void forward (const FftSetup& setup, const double* in, double* out, double* work) noexcept
    {
        // Forward and inverse differ only in the direction flag passed to fftTransform; blockEnd
        // and processAdd run the inverse in place on the accumulator and blend buffers, so both
        // wrappers are called with in equal to out.
        fftTransform (setup.setup, in, out, work, 0, 0);
    }

    inline void inverse (const FftSetup& setup, const double* in, double* out, double* work) noexcept
    {
        fftTransform (setup.setup, in, out, work, 1, 0);
    }

    inline void multiplyAccumulate (const FftSetup& setup, const double* a, const double* b, double* ab,
                                    double scale) noexcept
    {
        // Adds the product of spectra a and b, times scale, into ab without clearing it, which is
        // why every caller clears its accumulator first; every caller passes 1/fftLength as scale.
        fftZConvolveAccumulate (setup.setup, a, b, ab, scale);
    }

    // Exchanges the two buffers through std::swap, so a caller's buffer comes back holding what
    // the slot held before.
    inline void swapBuffers (AlignedBuffer& a, AlignedBuffer& b) noexcept { std::swap (a, b); }

    // An empty buffer has no storage at all: memset must not see its null pointer.
    inline void clear (double* p, size_t count) noexcept
    {
        if (count > 0)
            std::memset (p, 0, count * sizeof (double));
    }

    template <typename T>
    inline T* asSamples (AlignedBuffer& b) noexcept { return reinterpret_cast<T*> (b.data()); }

    template <typename T>
    inline const T* asSamples (const AlignedBuffer& b) noexcept { return reinterpret_cast<const T*> (b.data()); }

    // Keeps the first `keep` doubles of a buffer while resizing it.
    void resizeKeeping (AlignedBuffer& buffer, size_t newSize, size_t keep)
    {
        // An unchanged size returns at once with the contents intact. Otherwise the fresh buffer
        // starts zeroed and keeps a prefix: shrinking 4 partitions of 16384 doubles to 2, with
        // keep = 32768, keeps the first two partitions.
        if (buffer.size() == newSize)
            return;
        AlignedBuffer fresh;
        fresh.resize (newSize);
        clear (fresh.data(), newSize);
        keep = std::min ({ keep, newSize, buffer.size() });
        if (keep > 0)
            std::memcpy (fresh.data(), buffer.data(), keep * sizeof (double));
        swapBuffers (buffer, fresh);
    }

    // Two-lane vector of doubles: SSE2 on x86-64, NEON on arm64, plain code elsewhere.
    typedef double Vec2 __attribute__ ((vector_size (16)));

    inline Vec2 loadUnaligned (const double* p) noexcept
    {
        Vec2 v;
        // The memcpy load has no alignment requirement, which the history pointer needs: it starts
        // at headHistory plus writeIndex, any double offset.
        std::memcpy (&v, p, sizeof (v));
        return v;
    }

    // Dereferences as a 16-byte vector, so p must be 16-byte aligned; used for the coefficients
    // and for the two-lane history.
    inline Vec2 loadAligned (const double* p) noexcept { return *reinterpret_cast<const Vec2*> (p); }

    // Dot product of the 256 head taps with the history from the newest sample on.
    inline double headDot (const double* h, const double* c) noexcept
    {
        // Four independent accumulators over eight taps per pass, so headTaps must be a multiple
        // of 8; the summation order is fixed, so results repeat exactly from run to run.
        Vec2 a0 {}, a1 {}, a2 {}, a3 {};
        for (int j = 0; j < headTaps; j += 8)
        {
            a0 += loadAligned (c + j) * loadUnaligned (h + j);
            a1 += loadAligned (c + j + 2) * loadUnaligned (h + j + 2);
            a2 += loadAligned (c + j + 4) * loadUnaligned (h + j + 4);
            a3 += loadAligned (c + j + 6) * loadUnaligned (h + j + 6);
        }
        const Vec2 s = (a0 + a1) + (a2 + a3);
        return s[0] + s[1];
    }

    // Both lanes meet the same coefficient, stored twice in a row: one vector product per tap,
    // no shuffles and no horizontal sum.
    inline S_Sample headDot (const S_Sample* samples, const double* c) noexcept
    {
        // A two-lane sample is left then right, one 16-byte vector, so each history sample lines
        // up with a coefficient pair and aligned loads hold wherever writeIndex points.
        const double* h = reinterpret_cast<const double*> (samples);
        Vec2 a0 {}, a1 {}, a2 {}, a3 {};
        // 2 * headTaps doubles, four samples per pass.
        for (int j = 0; j < 2 * headTaps; j += 8)
        {
            a0 += loadAligned (c + j) * loadAligned (h + j);
            a1 += loadAligned (c + j + 2) * loadAligned (h + j + 2);
            a2 += loadAligned (c + j + 4) * loadAligned (h + j + 4);
            a3 += loadAligned (c + j + 6) * loadAligned (h + j + 6);
        }
        const Vec2 s = (a0 + a1) + (a2 + a3);
        // The first vector lane summed the left samples, the second the right ones.
        return { s[0], s[1] };
    }
} // namespace

void transformPartition (const FftSetup& setup, uint32_t fftLength, const double* taps, uint32_t count,
                         double* spectrum, double* time, double* work)
{
    // Zero padding to fftLength is what lets a block of input times a block of taps, each at most
    // fftLength / 2 long, come out as a linear convolution with no wrap-around; count must not
    // exceed fftLength.
    if (count > 0)
        std::memcpy (time, taps, count * sizeof (double));
    clear (time + count, fftLength - count);
    forward (setup, time, spectrum, work);
}

void Scratch::reserve (uint32_t fftLength)
{
    // Only grows; the four buffers share one size, so it has to be reserved for the largest
    // fftLength of any piece that uses this scratch.
    for (auto* b : { &inputSpectrum, &work, &accumulator, &blend })
        if (b->size() < fftLength)
            b->resize (fftLength);
}

void Scratch::release() noexcept
{
    // Drops the storage itself, not just the contents.
    for (auto* b : { &inputSpectrum, &work, &accumulator, &blend })
        *b = AlignedBuffer();
}

namespace
{
    void reserve (PreparationScratch& scratch, uint32_t fftLength)
    {
        // Grows only, so one PreparationScratch serves pieces with different FFT lengths.
        if (scratch.time.size() < fftLength)
            scratch.time.resize (fftLength);
        if (scratch.work.size() < fftLength)
            scratch.work.resize (fftLength);
    }
} // namespace
} // namespace convolver_detail

using namespace convolver_detail;

//==============================================================================================
template <typename T>
void FftConvolverStage<T>::setup (uint32_t newBlockSize, Scratch& sharedScratch)
{
    // The scratch pointer is refreshed even when the block size is unchanged; in that case kernel,
    // input and overlap state are left untouched.
    scratch = &sharedScratch;
    if (newBlockSize == blockSize)
        return;

    blockSize = newBlockSize;
    // Twice the block, so a block of input convolved with a block of taps (2B - 1 samples) fits;
    // the second half of each result becomes the overlap for the next block.
    fftLength = 2 * newBlockSize;

    for (auto* b : { &kernelSpectrum, &pendingSpectrum })
    {
        b->resize (fftLength);
        clear (b->data(), fftLength);
    }

    // storeInput only writes below blockSize, so the second half cleared here stays zero and keeps
    // the input padded for every later transform.
    for (int l = 0; l < lanes; ++l)
    {
        input[(size_t) l].resize (fftLength);
        clear (input[(size_t) l].data(), fftLength);
        overlap[(size_t) l].resize (blockSize);
    }
    ready.resize ((size_t) blockSize * lanes);

    // Failure throws, so setup may not be called where exceptions are not allowed.
    fft = acquireSharedFftSetup ((int32_t) fftLength, fftReal);
    if (fft == nullptr)
        throw std::bad_alloc();

    pending = false;
    // Drops any waiting kernel and puts position back at the current phase, with ready and overlap
    // zeroed.
    reset (0.0);
}

template <typename T>
void FftConvolverStage<T>::release() noexcept
{
    for (auto* b : { &kernelSpectrum, &pendingSpectrum, &ready })
        *b = AlignedBuffer();
    for (auto& b : input)
        b = AlignedBuffer();
    for (auto& b : overlap)
        b = AlignedBuffer();
    fft.reset();
    blockSize = 0;
    fftLength = 0;
    position = 0;
    phase = 0;
    pending = false;
}

template <typename T>
void FftConvolverStage<T>::prepareSpectrum (const double* taps, uint32_t count, AlignedBuffer& spectrum,
                                            PreparationScratch& prep) const
{
    // Only the first blockSize taps are used: a stage holds a single partition.
    spectrum.resize (fftLength);
    reserve (prep, fftLength);
    transformPartition (*fft, fftLength, taps, std::min (count, blockSize), spectrum.data(), prep.time.data(),
                        prep.work.data());
}

template <typename T>
void FftConvolverStage<T>::install (AlignedBuffer& spectrum, bool crossfade) noexcept
{
    // A crossfaded kernel waits in the pending slot until the next block end fades it in; either
    // way the caller's buffer receives the slot's previous contents.
    if (crossfade)
    {
        swapBuffers (pendingSpectrum, spectrum);
        pending = true;
    }
    else
    {
        swapBuffers (kernelSpectrum, spectrum);
        pending = false;
    }
}

template <typename T>
void FftConvolverStage<T>::setKernel (const double* taps, uint32_t count, bool crossfade)
{
    // The pending slot doubles as the target: its old contents are no longer wanted.
    auto& target = crossfade ? pendingSpectrum : kernelSpectrum;
    // A fresh PreparationScratch is reserved on every call, so this path allocates, unlike
    // install.
    PreparationScratch prep;
    prepareSpectrum (taps, count, target, prep);
    // Without a crossfade the active spectrum is overwritten directly and pending goes false, so a
    // kernel still waiting is dropped.
    pending = crossfade;
}

template <typename T>
void FftConvolverStage<T>::storeInput (const T* in, int n) noexcept
{
    // Writes at the current position in each lane's input; callers split the run so position + n
    // never passes blockSize.
    for (int l = 0; l < lanes; ++l)
    {
        double* dst = input[(size_t) l].data() + position;
        for (int k = 0; k < n; ++k)
            dst[k] = lane (in[k], l);
    }
}

template <typename T>
void FftConvolverStage<T>::fadeIn (double* result, const double* blendResult) const noexcept
{
    // The weight rises linearly across the whole result, overlap half included: with fftLength
    // 512, k = 0 is all old kernel, k = 256 an even mix, k = 511 is 511/512 new.
    const double step = 1.0 / (double) fftLength;
    for (uint32_t k = 0; k < fftLength; ++k)
    {
        const double w = (double) k * step;
        result[k] = w * blendResult[k] + (1.0 - w) * result[k];
    }
}

template <typename T>
void FftConvolverStage<T>::finishBlock (int laneIndex, double* result) noexcept
{
    // Output of the next block: the second half of the previous result plus the first half of
    // this one.
    T* r = asSamples<T> (ready);
    // Overlap-add: each output sample is the previous result's tail plus this result's head.
    double* o = overlap[(size_t) laneIndex].data();
    for (uint32_t p = 0; p < blockSize; ++p)
    {
        lane (r[p], laneIndex) = o[p] + result[p];
        // Keeps the second half for the block after this one.
        o[p] = result[p + blockSize];
    }
}

template <typename T>
void FftConvolverStage<T>::processAdd (const T* in, T* out, int n) noexcept
{
    const double scale = 1.0 / (double) fftLength;
    int done = 0;
    while (done < n)
    {
        // Runs are cut at block ends: blockSize 256, position 250 and n = 32 give a run of 6, the
        // block end, then a run of 26.
        const int m = std::min (n - done, (int) blockSize - position);
        storeInput (in + done, m);
        // The output comes from the ready block computed at the previous block end, so a stage
        // lags its input by blockSize; prepareKernel gives the stage with block B the taps from B
        // on, which that lag lines up.
        const T* r = asSamples<T> (ready) + position;
        T* o = out + done;
        for (int k = 0; k < m; ++k)
            o[k] += r[k];
        position += m;
        done += m;

        if (position == (int) blockSize)
        {
            const FftSetup& f = *fft;
            double* inputSpectrum = scratch->inputSpectrum.data();
            double* work = scratch->work.data();
            double* accumulator = scratch->accumulator.data();
            double* blend = scratch->blend.data();
            for (int l = 0; l < lanes; ++l)
            {
                // The input spectrum is computed once per lane and reused by the pending kernel
                // below.
                forward (f, input[(size_t) l].data(), inputSpectrum, work);
                clear (accumulator, fftLength);
                multiplyAccumulate (f, inputSpectrum, kernelSpectrum.data(), accumulator, scale);
                inverse (f, accumulator, accumulator, work);

                // Same input spectrum times the waiting kernel, faded in over this one block.
                if (pending)
                {
                    clear (blend, fftLength);
                    multiplyAccumulate (f, inputSpectrum, pendingSpectrum.data(), blend, scale);
                    inverse (f, blend, blend, work);
                    fadeIn (accumulator, blend);
                }
                finishBlock (l, accumulator);
            }

            // Only after all lanes have used both spectra does the waiting kernel become the
            // active one, so a crossfade lasts exactly one block.
            if (pending)
            {
                swapBuffers (kernelSpectrum, pendingSpectrum);
                pending = false;
            }
            // After a reset the first block starts at phase; every block after it is full length.
            position = 0;
        }
    }
}

template <typename T>
T FftConvolverStage<T>::processSample (T x) noexcept
{
    // y starts at zero because processAdd adds into its output.
    T y {};
    processAdd (&x, &y, 1);
    return y;
}

template <typename T>
void FftConvolverStage<T>::feed (const T* in, int n) noexcept
{
    int done = 0;
    while (done < n)
    {
        // Same block splitting as processAdd, but nothing is written to an output.
        const int m = std::min (n - done, (int) blockSize - position);
        storeInput (in + done, m);
        position += m;
        done += m;

        if (position == (int) blockSize)
        {
            // No transform: the newest result counts as silence.
            T* r = asSamples<T> (ready);
            // Ready gets only what the last computed result still owed, and the cleared overlap
            // makes the block after it silent.
            for (int l = 0; l < lanes; ++l)
            {
                double* o = overlap[(size_t) l].data();
                for (uint32_t p = 0; p < blockSize; ++p)
                    lane (r[p], l) = o[p];
                clear (o, blockSize);
            }
            position = 0;
        }
    }
}

template <typename T>
void FftConvolverStage<T>::setPhase (uint32_t samples) noexcept
{
    // With a block of 512, 256 and 768 both give a phase of 256; it only moves position at the
    // next reset.
    phase = blockSize > 0 ? samples % blockSize : 0;
}

template <typename T>
void FftConvolverStage<T>::reset (double value) noexcept
{
    // The block starts `phase` samples in: those count as past input, which a reset makes zero.
    position = (int32_t) phase;
    // Only the first phase samples count as past input; the rest of the first half is written
    // before the block ends, and the second half stays zero.
    for (auto& in : input)
        clear (in.data(), phase);
    T* r = asSamples<T> (ready);
    // Ready holds twice the value and overlap the value itself.
    for (uint32_t p = 0; p < blockSize; ++p)
        r[p] = T (value + value);
    for (auto& o : overlap)
        std::fill (o.data(), o.data() + blockSize, value);

    // A waiting kernel is committed at once, with no fade.
    if (pending)
    {
        swapBuffers (kernelSpectrum, pendingSpectrum);
        pending = false;
    }
}

//==============================================================================================
template <typename T>
void FftConvolver<T>::setCapacity (uint32_t taps, uint32_t kernelTaps)
{
    const uint32_t block = Stage::blockSize;
    // Whole blocks only. With a block of 8192, taps = 65536 gives 8 history partitions; kernelTaps
    // = 40000 leaves 31808 tail taps, rounded up to 4 kernel partitions.
    const uint32_t newCount = block > 0 ? taps / block : 0;
    // The tail's share of the longest kernel, in whole partitions.
    const uint64_t tailTaps = kernelTaps > (uint32_t) tailBlock ? (uint64_t) kernelTaps - (uint32_t) tailBlock : 0;
    const uint32_t newKernelCount = block > 0 ? (uint32_t) std::min<uint64_t> (newCount, (tailTaps + block - 1) / block) : 0;
    // Same counts: kernels, history and the ring position are left as they are.
    if (newCount == partitionCount && newKernelCount == kernelPartitions)
        return;

    const size_t length = Stage::fftLength;
    // Kernel spectra keep their leading partitions; the active and waiting spectra both keep the
    // same count.
    const size_t keepKernel = (size_t) std::min (newKernelCount, kernelPartitions) * length;
    resizeKeeping (kernelSpectra, newKernelCount * length, keepKernel);
    resizeKeeping (pendingSpectra, newKernelCount * length, keepKernel);
    if (newCount != partitionCount)
    {
        const size_t keep = (size_t) std::min (newCount, partitionCount) * length;
        // Each lane's history keeps its leading slots and the ring restarts at slot 0.
        for (auto& h : history)
            resizeKeeping (h, newCount * length, keep);
        historyIndex = 0;
    }

    partitionCount = newCount;
    kernelPartitions = newKernelCount;

    // A kernel that no longer fits is not read beyond the new capacity: the tail idles until
    // the next kernel arrives.
    if (pendingPartitions > kernelPartitions)
    {
        pendingAll = false;
        pendingPartitions = 0;
    }
    if (activePartitions > kernelPartitions)
    {
        activePartitions = 0;
        pendingAll = false;
        pendingPartitions = 0;
    }
    // Any countdown still running is cancelled.
    drainBlocks = 0;
}

template <typename T>
void FftConvolver<T>::release() noexcept
{
    // Drops all storage and counters, then the stage's own buffers and FFT setup.
    kernelSpectra = AlignedBuffer();
    pendingSpectra = AlignedBuffer();
    for (auto& h : history)
        h = AlignedBuffer();
    partitionCount = 0;
    kernelPartitions = 0;
    activePartitions = 0;
    pendingPartitions = 0;
    pendingAll = false;
    drainBlocks = 0;
    historyIndex = 0;
    Stage::release();
}

template <typename T>
uint32_t FftConvolver<T>::prepareSpectra (const double* taps, uint32_t count, AlignedBuffer& spectra,
                                          PreparationScratch& prep) const
{
    const uint32_t length = Stage::fftLength;
    const uint32_t block = Stage::blockSize;
    // Sized to the current partition count, which is why installKernel rejects a kernel prepared
    // before a capacity change.
    spectra.resize ((size_t) kernelPartitions * length);
    if (kernelPartitions == 0)
        return 0;
    reserve (prep, length);

    uint32_t loaded = 0;
    for (uint32_t j = 0; j < kernelPartitions; ++j)
    {
        double* spectrum = spectra.data() + (size_t) j * length;
        // With a block of 8192, count = 20000 and 4 partitions: partitions 0, 1 and 2 start below
        // 20000 (the last holds 3616 taps), partition 3 is cleared, and loaded is 3.
        if ((uint64_t) j * block < count)
        {
            const uint32_t first = j * block;
            transformPartition (*Stage::fft, length, taps + first, std::min (block, count - first), spectrum,
                                prep.time.data(), prep.work.data());
            ++loaded;
        }
        else
        {
            clear (spectrum, length);
        }
    }
    // Leading partitions with taps; accumulate runs over only this many, skipping the cleared
    // ones.
    return loaded;
}

template <typename T>
void FftConvolver<T>::install (AlignedBuffer& spectra, uint32_t loaded, bool crossfade) noexcept
{
    // An idle tail takes the kernel directly even when a crossfade is asked for, as there is no
    // output to fade from.
    const bool wasIdle = isIdle();
    const bool toPending = crossfade && ! wasIdle;
    swapBuffers (toPending ? pendingSpectra : kernelSpectra, spectra);
    adoptLoaded (loaded, toPending, wasIdle);
}

template <typename T>
void FftConvolver<T>::setKernel (const double* taps, uint32_t count, bool crossfade)
{
    // Transform straight into the slot that an install would swap in.
    const bool wasIdle = isIdle();
    const bool toPending = crossfade && ! wasIdle;
    // Transforms in place, so unlike install the previous contents of that slot are lost.
    auto& target = toPending ? pendingSpectra : kernelSpectra;
    PreparationScratch prep;
    adoptLoaded (prepareSpectra (taps, count, target, prep), toPending, wasIdle);
}

template <typename T>
void FftConvolver<T>::adoptLoaded (uint32_t loaded, bool toPending, bool wasIdle) noexcept
{
    // A waiting kernel becomes active at the next block end in blockEnd.
    if (toPending)
    {
        pendingPartitions = loaded;
        pendingAll = true;
        return;
    }

    // Installing directly drops any waiting kernel and stops a countdown.
    activePartitions = loaded;
    pendingAll = false;
    pendingPartitions = 0;
    drainBlocks = 0;

    // A tail that wakes up starts from a clean history.
    if (wasIdle && loaded > 0)
        reset (0.0);
}

template <typename T>
void FftConvolver<T>::accumulate (const double* spectra, uint32_t partitions, int laneIndex) noexcept
{
    // Every partition is scaled by 1/fftLength as it is added.
    const double scale = 1.0 / (double) Stage::fftLength;
    for (uint32_t j = 0; j < partitions; ++j)
    {
        // Partition j meets the spectrum from j blocks ago: with 4 partitions and historyIndex 1,
        // partitions 0 to 3 read slots 1, 2, 3, 0.
        const uint32_t slot = (uint32_t) (((uint32_t) historyIndex + j) % partitionCount);
        multiplyAccumulate (*Stage::fft, historySlot (laneIndex, slot), spectra + (size_t) j * Stage::fftLength,
                            Stage::scratch->accumulator.data(), scale);
    }
}

template <typename T>
void FftConvolver<T>::blockEnd() noexcept
{
    const uint32_t length = Stage::fftLength;
    const FftSetup& f = *Stage::fft;
    double* work = Stage::scratch->work.data();
    double* accumulator = Stage::scratch->accumulator.data();
    double* blend = Stage::scratch->blend.data();
    for (int l = 0; l < lanes; ++l)
    {
        // The newest block's spectrum goes into the newest slot before accumulating, so partition
        // 0 meets this very block.
        forward (f, Stage::input[(size_t) l].data(), historySlot (l, (uint32_t) historyIndex), work);

        clear (accumulator, length);
        accumulate (kernelSpectra.data(), activePartitions, l);
        // The inverse lands in blend, not in place, so the accumulator can be reused for the
        // waiting kernel.
        inverse (f, accumulator, blend, work);

        if (pendingAll)
        {
            // The accumulator is free again: build the new kernel's result in it.
            clear (accumulator, length);
            accumulate (pendingSpectra.data(), pendingPartitions, l);
            inverse (f, accumulator, accumulator, work);
            Stage::fadeIn (blend, accumulator);
        }
        Stage::finishBlock (l, blend);
    }

    if (pendingAll)
    {
        swapBuffers (kernelSpectra, pendingSpectra);
        activePartitions = pendingPartitions;
        pendingPartitions = 0;
        pendingAll = false;
        // After fading to a kernel with no loaded partitions the countdown starts at 2; otherwise
        // it is 0.
        drainBlocks = activePartitions == 0 ? 2 : 0;
    }
    else if (drainBlocks > 0)
    {
        // Counts down by one per block end.
        --drainBlocks;
    }

    Stage::position = 0;
    // The ring steps back one slot: with 4 slots, index 0 wraps to 3, and the previous newest
    // spectrum is then at index + 1, where partition 1 reads it.
    historyIndex = historyIndex == 0 ? (int32_t) partitionCount - 1 : historyIndex - 1;
}

template <typename T>
void FftConvolver<T>::processAdd (const T* in, T* out, int n) noexcept
{
    // An idle or capacity-less tail adds nothing and stores no input.
    if (isIdle() || partitionCount == 0)
        return;

    int done = 0;
    while (done < n)
    {
        const int m = std::min (n - done, (int) Stage::blockSize - Stage::position);
        Stage::storeInput (in + done, m);
        // As in the stage, the tail lags its input by one block.
        const T* r = asSamples<T> (Stage::ready) + Stage::position;
        T* o = out + done;
        for (int k = 0; k < m; ++k)
            o[k] += r[k];
        Stage::position += m;
        done += m;

        if (Stage::position == (int) Stage::blockSize)
            blockEnd();
    }
}

template <typename T>
T FftConvolver<T>::processSample (T x) noexcept
{
    // Starts at zero because processAdd only adds.
    T y {};
    processAdd (&x, &y, 1);
    return y;
}

template <typename T>
void FftConvolver<T>::feed (const T* in, int n) noexcept
{
    if (isIdle() || partitionCount == 0)
        return;

    // Position before feeding, needed to count the block ends passed.
    const int32_t before = Stage::position;
    Stage::feed (in, n);
    // Every block end passed while feeding steps the history ring back without writing it.
    const int ends = (before + n) / (int) Stage::blockSize;
    // Position 8000, n = 400 and a block of 8192 pass one block end, so the ring steps back once.
    for (int e = 0; e < ends; ++e)
        historyIndex = historyIndex == 0 ? (int32_t) partitionCount - 1 : historyIndex - 1;
}

template <typename T>
void FftConvolver<T>::reset (double value) noexcept
{
    // The pending flag is cleared before Stage::reset, so the stage does not swap the tail's
    // spectra; the swap happens below.
    const bool hadPending = pendingAll;
    pendingAll = false;
    drainBlocks = 0;
    Stage::reset (value);
    historyIndex = 0;
    for (auto& h : history)
        clear (h.data(), h.size());

    // A waiting kernel becomes the active one with no fade.
    if (hadPending)
    {
        swapBuffers (kernelSpectra, pendingSpectra);
        activePartitions = pendingPartitions;
        pendingPartitions = 0;
    }
}

//==============================================================================================
void ConvolverKernel::copyFrom (const ConvolverKernel& other)
{
    // Deep copies whose sizes follow the source; the stages are copied pairwise by index, one per
    // stage slot.
    auto copy = [] (AlignedBuffer& dst, const AlignedBuffer& src)
    {
        dst.resize (src.size());
        if (src.size() > 0)
            std::memcpy (dst.data(), src.data(), src.size() * sizeof (double));
    };
    copy (head, other.head);
    for (size_t i = 0; i < stages.size(); ++i)
        copy (stages[i], other.stages[i]);
    copy (tail, other.tail);
    tapCount = other.tapCount;
    headCount = other.headCount;
    tailLoaded = other.tailLoaded;
    tailPartitions = other.tailPartitions;
    firstActiveStage = other.firstActiveStage;
    ready = other.ready;
}

//==============================================================================================
template <typename T>
PartitionedConvolver<T>::PartitionedConvolver()
{
    // Twice headTaps samples, so the newest headTaps always lie contiguously after writeIndex; see
    // pushHistory.
    headHistory.resize ((size_t) 2 * headTaps * SampleTraits<T>::lanes);
    for (auto* fir : { &currentFir, &nextFir, &fadingFir })
        fir->resize ((size_t) headTaps * SampleTraits<T>::lanes);
    // Allocation happens at construction, so the constructor can throw.
    allocate();
}

template <typename T>
PartitionedConvolver<T>::~PartitionedConvolver() = default;

template <typename T>
void PartitionedConvolver<T>::allocate()
{
    // Does nothing once allocated.
    if (allocated)
        return;
    // Sized for the tail's FFT length and shared by every stage and the tail through the pointer
    // setup stores.
    scratch.reserve (2 * tailBlock);
    for (int i = 0; i < stageCount; ++i)
        stages[(size_t) i].setup (stageBlock (i), scratch);
    tail.setup (tailBlock, scratch);
    allocated = true;
    // Reapplies the stored phase now that the stages exist.
    setBlockPhase (blockPhase);
}

template <typename T>
void PartitionedConvolver<T>::release() noexcept
{
    for (auto& stage : stages)
        stage.release();
    tail.release();
    scratch.release();
    staging.reset();
    stagingScratch.reset();

    // No kernel any more: the head outputs zeros too.
    T* h = asSamples<T> (headHistory);
    // Zeroed history with writeIndex at headTaps is the empty state pushHistory expects.
    std::fill (h, h + 2 * headTaps, T {});
    writeIndex = headTaps;
    for (auto* fir : { &currentFir, &nextFir, &fadingFir })
        fir->clear();
    hasHeadTaps = false;
    firPending = false;
    firFadeCounter = 0;
    firstActiveStage = 0;
    // Until allocate runs again, process outputs zeros and feed does nothing.
    allocated = false;
}

template <typename T>
void PartitionedConvolver<T>::setCapacity (uint32_t taps, uint32_t kernelTaps)
{
    // Re-allocates after a release.
    allocate();
    tail.setCapacity (taps, kernelTaps);
    // A staging kernel sized for the old tail count is dropped, so the next setKernel builds one
    // of the right size.
    if (staging != nullptr && staging->tail.size() != (size_t) tail.getKernelPartitionCount() * 2 * tailBlock)
        staging.reset();
}

template <typename T>
void PartitionedConvolver<T>::setBlockPhase (uint32_t offset) noexcept
{
    // Stored even unallocated, so allocate can reapply it.
    blockPhase = offset;
    if (! allocated)
        return;
    // Stage B ends its blocks at odd multiples of B/2 (shifted by the offset), the tail at
    // multiples of 8192 after it wakes: no two pieces ever end a block on the same sample, so
    // the transforms of one sample are at most those of the tail and one stage.
    for (int i = 0; i < stageCount; ++i)
    {
        const uint32_t block = stageBlock (i);
        // With a block of 512 and offset 0 the phase is 256, so the first block end comes after
        // 256 samples, then every 512.
        stages[(size_t) i].setPhase (block / 2 + offset);
        stages[(size_t) i].reset (0.0);
    }
    // The tail only records its phase; it moves position at its next reset, such as when it wakes
    // with a kernel.
    tail.setPhase (offset);
}

template <typename T>
void PartitionedConvolver<T>::prepareKernel (const double* taps, uint32_t count, ConvolverKernel& kernel,
                                             PreparationScratch& prep) const
{
    // A null kernel or an unallocated convolver prepares an empty kernel.
    if (taps == nullptr || ! allocated)
        count = 0;

    kernel.ready = false;
    kernel.tapCount = count;
    kernel.headCount = std::min (count, (uint32_t) headLength);

    // The head taps, each repeated once per lane so that a tap meets a whole sample at once.
    constexpr int lanes = SampleTraits<T>::lanes;
    kernel.head.resize ((size_t) headTaps * lanes);
    // Only the first headTaps taps are applied directly by the head.
    const uint32_t direct = std::min (kernel.headCount, (uint32_t) headTaps);
    kernel.head.clear();
    for (uint32_t j = 0; j < direct; ++j)
        for (int l = 0; l < lanes; ++l)
            kernel.head[(size_t) j * lanes + (size_t) l] = taps[j];

    // stageCount means no stage holds taps.
    kernel.firstActiveStage = stageCount;
    for (int i = 0; i < stageCount; ++i)
    {
        const uint32_t block = stageBlock (i);
        // The stage with block B takes taps from B up to the smaller of 2B and headCount.
        if (block < kernel.headCount)
        {
            stages[(size_t) i].prepareSpectrum (taps + block, std::min (block, kernel.headCount - block),
                                                kernel.stages[(size_t) i], prep);
            kernel.firstActiveStage = std::min (kernel.firstActiveStage, (int32_t) i);
        }
    }

    // The tail covers taps from tailOffset onwards.
    const uint32_t tailCount = count > (uint32_t) tailOffset ? count - (uint32_t) tailOffset : 0;
    kernel.tailLoaded = tail.prepareSpectra (tailCount > 0 ? taps + tailOffset : nullptr, tailCount, kernel.tail,
                                             prep);
    kernel.tailPartitions = tail.getKernelPartitionCount();
    // The kernel is valid only if prepared while allocated.
    kernel.ready = allocated;
}

template <typename T>
bool PartitionedConvolver<T>::installKernel (ConvolverKernel& kernel, bool crossfade) noexcept
{
    // Rejects a kernel not prepared, prepared for a different tail capacity, or with a head of the
    // wrong size.
    if (! kernel.ready || ! allocated || kernel.tailPartitions != tail.getKernelPartitionCount()
        || kernel.head.size() != currentFir.size())
        return false;

    // Stages that hold taps of the new kernel take their partition; the others keep theirs and
    // are skipped. Stages that come back into use start clean with the new partition.
    for (int i = kernel.firstActiveStage; i < stageCount; ++i)
        stages[(size_t) i].install (kernel.stages[(size_t) i], crossfade);

    // Stages below the old first active one were skipped by process and feed, so their state is
    // stale; resetting them makes any stage coming back start from silence.
    if (kernel.firstActiveStage != firstActiveStage)
    {
        for (int i = 0; i < firstActiveStage; ++i)
            stages[(size_t) i].reset (0.0);
        firstActiveStage = kernel.firstActiveStage;
    }

    // With no head filter yet there is nothing to fade from, so the new one takes effect at once.
    if (crossfade && hasHeadTaps)
    {
        // Newest wins: a head filter already waiting is replaced.
        swapBuffers (nextFir, kernel.head);
        firPending = true;
    }
    else
    {
        swapBuffers (currentFir, kernel.head);
        hasHeadTaps = true;
        firPending = false;
        // A fade still running would end on an older kernel than this one.
        firFadeCounter = 0;
    }

    // The tail applies its own rule on crossfading an idle tail.
    tail.install (kernel.tail, kernel.tailLoaded, crossfade);
    // The kernel's buffers now hold the previous spectra, so it must be prepared again before
    // another install.
    kernel.ready = false;
    return true;
}

template <typename T>
void PartitionedConvolver<T>::setKernel (const double* taps, uint32_t count, bool crossfade)
{
    // Created on first use, so the first call allocates.
    if (staging == nullptr)
    {
        staging = std::make_unique<ConvolverKernel>();
        stagingScratch = std::make_unique<PreparationScratch>();
    }
    prepareKernel (taps, count, *staging, *stagingScratch);
    // A false return from installKernel, such as for an empty unallocated kernel, leaves the
    // current kernel in place.
    installKernel (*staging, crossfade);
}

template <typename T>
bool PartitionedConvolver<T>::isFading() const noexcept
{
    // Any piece still fading or holding a waiting kernel counts.
    if (firPending || firFadeCounter > 0)
        return true;
    for (int i = firstActiveStage; i < stageCount; ++i)
        if (stages[(size_t) i].isPending())
            return true;
    return tail.isPending();
}

template <typename T>
void PartitionedConvolver<T>::pushHistory (T x) noexcept
{
    // Writes run downward from headTaps. When writeIndex hits 0 the newest headTaps samples are
    // copied to the upper half: with headTaps 256, the 257th sample lands at 255, followed in
    // memory by the 255 before it.
    T* h = asSamples<T> (headHistory);
    if (writeIndex == 0)
    {
        std::memcpy (h + headTaps, h, sizeof (T) * headTaps);
        writeIndex = headTaps;
    }
    h[--writeIndex] = x;
}

template <typename T>
T PartitionedConvolver<T>::dot (const double* c) const noexcept
{
    // Reads headTaps samples from the newest one forward in memory, that is backwards in time.
    return headDot (asSamples<T> (headHistory) + writeIndex, c);
}

template <typename T>
void PartitionedConvolver<T>::processHead (const T* in, T* out, int n) noexcept
{
    for (int s = 0; s < n; ++s)
    {
        // A waiting filter starts fading only once any previous fade has ended.
        if (firPending && firFadeCounter == 0)
        {
            swapBuffers (fadingFir, nextFir);
            firPending = false;
            firFadeCounter = headTaps;
        }

        pushHistory (in[s]);

        if (! hasHeadTaps)
        {
            out[s] = T {};
        }
        else if (firFadeCounter > 0)
        {
            // The old filter's weight falls from 1: with headTaps 256, a counter of 128 mixes the
            // two evenly, and the last faded sample uses 1/256 old.
            const double c = (double) firFadeCounter / (double) headTaps;
            out[s] = dot (currentFir.data()) * c + dot (fadingFir.data()) * (1.0 - c);
            // At the end of the fade the new filter becomes current.
            if (--firFadeCounter == 0)
                swapBuffers (currentFir, fadingFir);
        }
        else
        {
            out[s] = dot (currentFir.data());
        }
    }
}

template <typename T>
void PartitionedConvolver<T>::process (const T* in, T* out, int n) noexcept
{
    if (! allocated)
    {
        std::fill (out, out + n, T {});
        return;
    }
    // Working from a copy lets out be the same buffer as in: the head writes out before the stages
    // and tail read their input.
    constexpr int maxRun = 64;
    alignas (16) T x[maxRun];
    for (int done = 0; done < n;)
    {
        const int m = std::min (maxRun, n - done);
        std::memcpy (x, in + done, sizeof (T) * (size_t) m);
        T* o = out + done;
        processHead (x, o, m);
        // Stages below the first active one hold no taps and are skipped.
        for (int i = firstActiveStage; i < stageCount; ++i)
            stages[(size_t) i].processAdd (x, o, m);
        tail.processAdd (x, o, m);
        done += m;
    }
}

template <typename T>
T PartitionedConvolver<T>::processSample (T x) noexcept
{
    // process writes every sample of its output, so y needs no initial value.
    T y;
    process (&x, &y, 1);
    return y;
}

template <typename T>
void PartitionedConvolver<T>::feed (const T* in, int n) noexcept
{
    // Pushes input through every piece without producing output, keeping all histories current.
    if (! allocated)
        return;
    for (int s = 0; s < n; ++s)
        pushHistory (in[s]);
    for (int i = firstActiveStage; i < stageCount; ++i)
        stages[(size_t) i].feed (in, n);
    tail.feed (in, n);
}

template <typename T>
void PartitionedConvolver<T>::reset (double value) noexcept
{
    // History is filled with the value and the window restarts at headTaps.
    T* h = asSamples<T> (headHistory);
    std::fill (h, h + 2 * headTaps, T (value));
    writeIndex = headTaps;

    // Waiting and fading head filters take over at once, newest last.
    if (firFadeCounter > 0)
        swapBuffers (currentFir, fadingFir);
    // The fading filter is newer than the current one and the waiting filter newer still, so
    // applying them in this order leaves the newest as current.
    if (firPending)
        swapBuffers (currentFir, nextFir);
    firPending = false;
    firFadeCounter = 0;

    // An unallocated convolver has no stages or tail to reset.
    if (! allocated)
        return;
    for (auto& stage : stages)
        stage.reset (value);
    tail.reset (value);
}

// Explicit instantiations for both sample types, so callers elsewhere link against these
// definitions.
template class FftConvolverStage<double>;
template class FftConvolverStage<S_Sample>;
template class FftConvolver<double>;
template class FftConvolver<S_Sample>;
template class PartitionedConvolver<double>;
template class PartitionedConvolver<S_Sample>;
} // namespace reference
