/*
 * Implements the partitioned convolver declared in FftConvolver.h: set-up, capacity and kernel
 * loading, and the sample loop. On every call, run copies input into the per-lane zero-padded
 * halves, adds the output ring into `out` and clears it, and advances the current job a slice at a
 * time. Each half block and each block end calls halfBlockEnd or blockEnd, which first finish the
 * running job, then either commit or undo the speculated first quarter, and then start the next
 * job. Kernels go through prepareSpectra and then install. A change of layout or kernel first
 * flushes the outstanding work computed with the old one, and kernelGeneration ties each
 * speculation to the kernel it was computed with.
 */
#include "dsp/FftConvolver.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <initializer_list>
#include <new>
#include <utility>

#include "dsp/ConvolverLayout.h"
#include "dsp/ConvolverTransforms.h"

namespace convolver_detail
{
namespace
{
    // Keeps the first `keep` doubles of a buffer while resizing it.
    void resizeKeeping (AlignedBuffer& buffer, size_t newSize, size_t keep)
    {
        // Same size: the contents stay as they are and `keep` is not used.
        if (buffer.size() == newSize)
            return;
        AlignedBuffer fresh;
        fresh.resize (newSize);
        clear (fresh.data(), newSize);
        // Clamped to both sizes so the copy stays inside both buffers, e.g. old 8, new 4, keep 6
        // gives 4 doubles copied.
        keep = std::min ({ keep, newSize, buffer.size() });
        if (keep > 0)
            std::memcpy (fresh.data(), buffer.data(), keep * sizeof (double));
        // The old storage ends up in `fresh` and goes when it leaves scope.
        swapBuffers (buffer, fresh);
    }
} // namespace
} // namespace convolver_detail

using namespace convolver_detail;

namespace
{
    // Where in their slices the pieces of this process do their work: spread by the golden ratio,
    // so that instances started together (and the pieces of one instance) rarely work in the same
    // callback. When work is done never changes what it computes, so this changes no output.
    std::atomic<uint32_t> piecesSetUp { 0 };
} // namespace

template <typename T>
void FftConvolver<T>::setup (uint32_t newBlockSize, Scratch& sharedScratch, bool asStage)
{
    scratch = &sharedScratch;
    if (fft == nullptr)
    {
        // Runs once per object: release resets `fft`, so the next setup after a release takes a
        // new offset.
        const uint32_t k = piecesSetUp.fetch_add (1, std::memory_order_relaxed);
        // The 32-bit product wraps, and its top 10 bits give 0..1023 (offsetSteps): k = 0 gives 0,
        // k = 1 gives 632, k = 2 gives 241.
        slotOffset = (k * 2654435769u) >> 22; // the fraction of k times the golden ratio, in 1/1024
    }
    // Unchanged block size and role: buffers, kernel and history stay, only the scratch pointer is
    // updated.
    if (newBlockSize == blockSize && asStage == stage && fft != nullptr)
        return;

    stage = asStage;
    blockSize = newBlockSize;
    halfSize = newBlockSize / 2;
    // Each half of S samples is padded with S zeros to 2S = B, so a half times a kernel half (2S -
    // 1 samples long) fits without wrapping.
    fftLength = newBlockSize;
    for (int l = 0; l < lanes; ++l)
    {
        for (auto* b : { &accumulator[(size_t) l], &spare[(size_t) l] })
        {
            b->resize (fftLength);
            clear (b->data(), fftLength);
        }
        // Two halves of fftLength each: the first half's samples go from 0, the second half's from
        // B.
        input[(size_t) l].resize ((size_t) 2 * fftLength);
        clear (input[(size_t) l].data(), input[(size_t) l].size());
    }
    // Room for 2B samples of T per lane, the span of one block's result. Ring indices wrap with &
    // (2B - 1), which is a true modulo only when B is a power of two.
    output.resize ((size_t) 2 * blockSize * lanes);

    fft = acquireSharedFftSetup ((int32_t) fftLength, fftReal);
    if (fft == nullptr)
        throw std::bad_alloc();

    // Zeroed before resizeHistory, which reads partitionCount as the number of slots to keep; with
    // slotMap cleared, nothing is copied.
    partitionCount = 0;
    kernelPartitions = 0;
    activePartitions = 0;
    if (stage)
    {
        for (auto* b : { &kernelSpectra, &pendingSpectra })
        {
            b->resize ((size_t) 2 * fftLength);
            clear (b->data(), b->size());
        }
        kernelPartitions = 1;
        activePartitions = 1;
    }
    slotMap.clear(); // nothing of another block size is kept
    // A stage gets 2 * 1 + 1 = 3 half spectra per lane; the tail gets only the tentative slot
    // until setCapacity.
    resizeHistory (stage ? 1 : 0);
    partitionCount = stage ? 1 : 0;
    pendingAll = false;
    pendingPartitions = 0;
    drainBlocks = 0;
    // Clears history and input, primes the output ring with zeros and puts `position` at `phase`.
    reset (0.0);
}

template <typename T>
void FftConvolver<T>::release() noexcept
{
    for (auto* b : { &kernelSpectra, &pendingSpectra, &output })
        *b = AlignedBuffer();
    for (int l = 0; l < lanes; ++l)
        for (auto* b : { &input[(size_t) l], &history[(size_t) l], &accumulator[(size_t) l], &spare[(size_t) l] })
            *b = AlignedBuffer();
    // A fresh vector frees the capacity, which clear() would keep.
    slotMap = std::vector<uint32_t>();
    fft.reset();
    blockSize = halfSize = fftLength = 0;
    partitionCount = kernelPartitions = activePartitions = pendingPartitions = 0;
    pendingAll = false;
    drainBlocks = 0;
    position = 0;
    phase = 0;
    historyIndex = 0;
    outputPosition = 0;
    // slotOffset and kernelGeneration keep their values.
    job = Job();
    speculation = Speculation();
    last = LastResult();
    tentativeValid = false;
}

template <typename T>
void FftConvolver<T>::resizeHistory (uint32_t newCount)
{
    // Logical slots 0..2N-1 are the ring halves (2 * slot + inputHalf), and slot 2N is the
    // tentative one.
    const size_t slots = (size_t) 2 * newCount + 1;
    // Must run before partitionCount changes: half() and tentativeSlot() still address the old
    // layout. Example: P 3 to 2 keeps logical 0..3 and moves old tentative 6 to new 4.
    const uint32_t kept = std::min (newCount, partitionCount);
    const bool hadHistory = ! slotMap.empty();
    for (int l = 0; l < lanes; ++l)
    {
        AlignedBuffer fresh;
        fresh.resize (slots * fftLength);
        clear (fresh.data(), fresh.size());
        if (hadHistory)
        {
            for (uint32_t s = 0; s < 2 * kept; ++s)
                std::memcpy (fresh.data() + (size_t) s * fftLength, half (l, s), fftLength * sizeof (double));
            std::memcpy (fresh.data() + (size_t) 2 * newCount * fftLength, half (l, tentativeSlot()),
                         fftLength * sizeof (double));
        }
        swapBuffers (history[(size_t) l], fresh);
    }
    slotMap.resize (slots);
    for (size_t s = 0; s < slots; ++s)
        slotMap[s] = (uint32_t) s;
}

template <typename T>
void FftConvolver<T>::setCapacity (uint32_t taps, uint32_t kernelTaps)
{
    const uint32_t block = blockSize;
    // Whole blocks only, e.g. B = 256, taps = 1000 gives P = 3; before setup (B = 0) everything is
    // 0.
    const uint32_t newCount = block > 0 ? taps / block : 0;
    // The tail's share of the longest kernel, in whole partitions.
    const uint64_t tailTaps = kernelTaps > (uint32_t) tailBlock ? (uint64_t) kernelTaps - (uint32_t) tailBlock : 0;
    // Rounded up and capped at P, e.g. B = 256 and 600 taps beyond tailBlock give 3. 64 bits keep
    // the rounding from overflowing when kernelTaps is UINT32_MAX.
    const uint32_t newKernelCount = block > 0 ? (uint32_t) std::min<uint64_t> (newCount, (tailTaps + block - 1) / block) : 0;
    // A stage keeps its single partition; an unchanged layout costs nothing, not even a flush.
    if (stage || (newCount == partitionCount && newKernelCount == kernelPartitions))
        return;

    // What is still to come of the last result was computed with the layout that goes now.
    flush();

    const size_t length = (size_t) 2 * fftLength;
    const size_t keepKernel = (size_t) std::min (newKernelCount, kernelPartitions) * length;
    // The first min(old K, new K) partitions of 2B doubles each survive in both spectra.
    resizeKeeping (kernelSpectra, newKernelCount * length, keepKernel);
    resizeKeeping (pendingSpectra, newKernelCount * length, keepKernel);
    if (newCount != partitionCount)
    {
        resizeHistory (newCount);
        // The ring restarts at slot 0 because logical positions were renumbered.
        historyIndex = 0;
    }

    partitionCount = newCount;
    kernelPartitions = newKernelCount;
    // Makes any speculation made with the old layout fail its generation check at the next block
    // end.
    ++kernelGeneration;

    // A kernel that no longer fits is not read beyond the new capacity: the tail idles until
    // the next kernel arrives.
    if (pendingPartitions > kernelPartitions)
    {
        pendingAll = false;
        pendingPartitions = 0;
    }
    if (activePartitions > kernelPartitions)
    {
        // With drainBlocks cleared below, isIdle now holds, and processAdd and feed return at
        // once.
        activePartitions = 0;
        pendingAll = false;
        pendingPartitions = 0;
    }
    drainBlocks = 0;
}

template <typename T>
uint32_t FftConvolver<T>::prepareSpectra (const double* taps, uint32_t count, AlignedBuffer& spectra,
                                          PreparationScratch& prep) const
{
    const size_t length = (size_t) 2 * fftLength;
    // resize may leave old values, which is why unloaded partitions are cleared explicitly below.
    spectra.resize ((size_t) kernelPartitions * length);
    if (kernelPartitions == 0)
        return 0;
    reserve (prep, fftLength);

    uint32_t loaded = 0;
    for (uint32_t j = 0; j < kernelPartitions; ++j)
    {
        double* spectrum = spectra.data() + (size_t) j * length;
        // Partition j covers taps [jB, (j+1)B) of the given array. Example: B = 256, count = 300:
        // j = 0 takes two halves of 128, j = 1 takes 44 taps and an empty second half, j = 2 is
        // cleared, and 2 is returned.
        if ((uint64_t) j * blockSize < count)
        {
            // Each partition as its two halves, each zero-padded to the transform length.
            const uint32_t first = j * blockSize;
            const uint32_t inPartition = std::min (blockSize, count - first);
            const uint32_t firstHalf = std::min (halfSize, inPartition);
            transformPartition (*fft, fftLength, taps + first, firstHalf, spectrum, prep.time.data(), prep.work.data());
            // With no taps past the middle, the second half gets a count of zero and `taps` only
            // as a valid pointer.
            transformPartition (*fft, fftLength, inPartition > halfSize ? taps + first + halfSize : taps,
                                inPartition - firstHalf, spectrum + fftLength, prep.time.data(), prep.work.data());
            ++loaded;
        }
        else
        {
            clear (spectrum, length);
        }
    }
    return loaded;
}

template <typename T>
void FftConvolver<T>::install (AlignedBuffer& spectra, uint32_t loaded, bool crossfade) noexcept
{
    if (stage)
    {
        // Stage cross-fade: the spectrum waits in pendingSpectra, and the generation only moves
        // when blockEnd swaps it in.
        if (crossfade)
        {
            swapBuffers (pendingSpectra, spectra);
            pendingAll = true;
            pendingPartitions = 1;
            return;
        }
        // Outstanding quarters were computed with the outgoing spectrum, so they are finished
        // first.
        flush();
        swapBuffers (kernelSpectra, spectra);
        pendingAll = false;
        pendingPartitions = 0;
        ++kernelGeneration;
        return;
    }

    const bool wasIdle = isIdle();
    // An idle tail has nothing to fade from and no outstanding output, so it is installed directly
    // without a flush.
    const bool toPending = crossfade && ! wasIdle;
    if (! toPending && ! wasIdle)
        flush();
    swapBuffers (toPending ? pendingSpectra : kernelSpectra, spectra);
    adoptLoaded (loaded, toPending, wasIdle);
}

template <typename T>
void FftConvolver<T>::setKernel (const double* taps, uint32_t count, bool crossfade)
{
    AlignedBuffer spectra;
    PreparationScratch prep;
    // A stage uses only its first B taps.
    const uint32_t loaded = prepareSpectra (taps, stage ? std::min (count, blockSize) : count, spectra, prep);
    install (spectra, loaded, crossfade);
}

template <typename T>
void FftConvolver<T>::adoptLoaded (uint32_t loaded, bool toPending, bool wasIdle) noexcept
{
    if (toPending)
    {
        // The counts only; blockEnd swaps the buffers and adopts pendingPartitions at the next
        // block end.
        pendingPartitions = loaded;
        pendingAll = true;
        return;
    }

    // Zero loaded partitions make the tail idle, since drainBlocks is cleared as well.
    activePartitions = loaded;
    pendingAll = false;
    pendingPartitions = 0;
    drainBlocks = 0;
    ++kernelGeneration;

    // A tail that wakes up starts from a clean history.
    if (wasIdle && loaded > 0)
        reset (0.0);
}

//----------------------------------------------------------------------------------------------
template <typename T>
void FftConvolver<T>::storeInput (const T* in, int n) noexcept
{
    // Each half of the block goes to the front of its own zero-padded transform input; n never
    // crosses the middle of the block.
    const size_t at = (size_t) position < halfSize ? (size_t) position : (size_t) position + halfSize;
    // `at` example: B = 8, S = 4, position 5 writes at 9, the second sample of the second half's
    // region that begins at B.
    for (int l = 0; l < lanes; ++l)
    {
        double* dst = input[(size_t) l].data() + at;
        for (int k = 0; k < n; ++k)
            dst[k] = lane (in[k], l);
    }
}

template <typename T>
void FftConvolver<T>::transformHalf (int laneIndex, int inputHalf, double* spectrum) noexcept
{
    // Input half h starts at h * fftLength.
    forward (*fft, input[(size_t) laneIndex].data() + (size_t) inputHalf * fftLength, spectrum, scratch->work.data());
}

template <typename T>
void FftConvolver<T>::multiplyTerms (int laneIndex, double* into, const Terms& terms, const double* kernels,
                                     double scale) noexcept
{
    for (uint32_t j = 0; j < terms.count; ++j)
    {
        // Partition j occupies 2 * fftLength doubles, with its kernel half h at offset (2j + h) *
        // fftLength. A negative scale subtracts, which blockEnd uses for new - old.
        multiplyAccumulate (*fft, termInput (laneIndex, terms, j),
                            kernels + (size_t) (2 * j + (uint32_t) terms.kernelHalf) * fftLength, into, scale);
    }
}

template <typename T>
void FftConvolver<T>::addInverse (int laneIndex, double* spectrum, uint32_t placement, int64_t rampStart) noexcept
{
    // In place: `spectrum` holds time samples afterwards, and the B of them are added onto the
    // ring wrapping at 2B.
    inverse (*fft, spectrum, spectrum, scratch->work.data());
    T* ring = asSamples<T> (output);
    const uint32_t mask = 2 * blockSize - 1;
    if (rampStart < 0)
    {
        for (uint32_t q = 0; q < fftLength; ++q)
            lane (ring[(placement + q) & mask], laneIndex) += spectrum[q];
    }
    else
    {
        // The cross-fade ramp of the block's result: 0 at its block end, 1 after 2B samples.
        const double step = 1.0 / (double) (2 * blockSize);
        for (uint32_t q = 0; q < fftLength; ++q)
            lane (ring[(placement + q) & mask], laneIndex) += (double) ((uint64_t) rampStart + q) * step * spectrum[q];
    }
}

template <typename T>
void FftConvolver<T>::startJob (int forwardHalf, uint32_t forwardSlot, const Terms& terms, bool fused, bool save,
                                bool addLast, uint32_t placementOffset) noexcept
{
    job.forwardHalf = forwardHalf;
    job.forwardSlot = forwardSlot;
    job.terms = terms;
    job.fused = fused;
    job.save = save;
    job.addLast = addLast;
    const uint32_t perUnit = fused ? fusedTermsPerUnit : termsPerUnit;
    // One unit clears and transforms, `groups` units take the products, and one unit adds the last
    // quarter and inverts. Example: 10 plain terms give 3 groups, 5 units per lane, 10 units over
    // 2 lanes.
    const uint32_t groups = (terms.count + perUnit - 1) / perUnit;
    // Nothing to do at all: zero units and an inactive job.
    const bool any = forwardHalf >= 0 || terms.count > 0 || save || addLast;
    job.unitsPerLane = any ? 2 + groups : 0;
    job.units = job.unitsPerLane * (uint32_t) lanes;
    job.done = 0;
    job.elapsed = 0;
    // The result lands S samples ahead; finishing the job by the next half block or block end puts
    // it in the ring before run reads that index.
    job.placement = (outputPosition + placementOffset) & (2 * blockSize - 1);
    job.active = job.units > 0;
}

template <typename T>
void FftConvolver<T>::runUnit (uint32_t unit) noexcept
{
    // Lane by lane: clear the products (and transform the new input half), the products in
    // groups, then the inverse transform. A group's products stay in cache from one to the next.
    const int l = (int) (unit / job.unitsPerLane);
    // Units run lane by lane: unit / unitsPerLane is the lane, the rest is the step within it.
    const uint32_t step = unit % job.unitsPerLane;
    double* acc = accumulator[(size_t) l].data();
    double* lastQuarter = spare[(size_t) l].data();

    if (step == 0)
    {
        // Otherwise the first product sets the sums.
        if (job.terms.count == 0)
        {
            clear (acc, fftLength);
            if (job.fused)
                clear (lastQuarter, fftLength);
        }
        if (job.forwardHalf >= 0)
            transformHalf (l, job.forwardHalf, half (l, job.forwardSlot));
        return;
    }

    const uint32_t groups = job.unitsPerLane - 2;
    if (step <= groups)
    {
        const double scale = 1.0 / (double) fftLength;
        const uint32_t perUnit = job.fused ? fusedTermsPerUnit : termsPerUnit;
        const uint32_t first = (step - 1) * perUnit;
        const uint32_t end = std::min (first + perUnit, job.terms.count);
        for (uint32_t j = first; j < end; ++j)
        {
            const double* kernels = kernelSpectra.data() + (size_t) 2 * j * fftLength;
            if (job.fused)
            {
                // Ring slot and partition advance together, so term j pairs the block j ends back
                // with partition j.
                const uint32_t slot = (job.terms.slot + j) % partitionCount;
                fftZConvolveHalves (*fft, half (l, logicalSlot (slot, 0)), half (l, logicalSlot (slot, 1)), kernels,
                                    kernels + fftLength, acc, lastQuarter, scale, j > 0);
            }
            else
            {
                const double* x = termInput (l, job.terms, j);
                const double* k = kernels + (size_t) job.terms.kernelHalf * fftLength;
                // j = 0 is only ever in the first group, so the sums are set before any later
                // group adds.
                if (j == 0)
                    multiply (*fft, x, k, acc, scale);
                else
                    multiplyAccumulate (*fft, x, k, acc, scale);
            }
        }
        return;
    }

    if (job.save && job.addLast)
    {
        // The speculation is kept where the last quarter was, which joins the sum.
        for (uint32_t k = 0; k < fftLength; ++k)
        {
            const double products = acc[k];
            // spare receives this job's products (the speculation) while the sum carries the old
            // last quarter out.
            acc[k] += lastQuarter[k];
            lastQuarter[k] = products;
        }
    }
    else if (job.save)
    {
        std::memcpy (lastQuarter, acc, fftLength * sizeof (double));
    }
    else if (job.addLast)
    {
        for (uint32_t k = 0; k < fftLength; ++k)
            acc[k] += lastQuarter[k];
    }
    // Every combination ends here, so even a job with no terms delivers a waiting last quarter.
    addInverse (l, acc, job.placement, -1);
}

template <typename T>
void FftConvolver<T>::advanceJob (int samples) noexcept
{
    if (! job.active)
        return;
    // Unit u is due `slotOffset` of the way into the u-th of U equal slices of the half block.
    job.elapsed += (uint32_t) samples;
    const uint64_t scaled = (uint64_t) job.elapsed * job.units * offsetSteps;
    const uint64_t start = (uint64_t) halfSize * slotOffset;
    // Unit u runs once elapsed reaches S * (u + slotOffset / 1024) / U. Example: S = 128, U = 4,
    // slotOffset 512 runs units at 16, 48, 80 and 112 samples, all before S.
    const uint64_t target = scaled < start ? 0 : std::min<uint64_t> (job.units, (scaled - start) / ((uint64_t) halfSize * offsetSteps) + 1);
    while (job.done < target)
        runUnit (job.done++);
}

template <typename T>
void FftConvolver<T>::finishJob() noexcept
{
    if (! job.active)
        return;
    // Whatever the slices have not yet reached runs now, in order.
    while (job.done < job.units)
        runUnit (job.done++);
    job.active = false;
}

template <typename T>
void FftConvolver<T>::flush() noexcept
{
    // Done first, since the fused job is what fills spare with the last quarter.
    finishJob();
    if (last.live && ! last.lastQuarterScheduled)
    {
        // Its last quarter starts 2S after its block end, which was `position` samples ago.
        const uint32_t placement = (outputPosition + 2 * halfSize - (uint32_t) position) & (2 * blockSize - 1);
        for (int l = 0; l < lanes; ++l)
            addInverse (l, spare[(size_t) l].data(), placement, -1);
        last.lastQuarterScheduled = true;
    }
}

//----------------------------------------------------------------------------------------------
template <typename T>
void FftConvolver<T>::halfBlockEnd (bool processing) noexcept
{
    finishJob();

    Terms terms;
    if (processing)
    {
        // Ahead of the block end: the first quarter of its result, assuming an ordinary block end.
        terms = Terms { (uint32_t) historyIndex, activePartitions, 0, 0, true };
        speculation = Speculation { true, false, kernelGeneration };
        tentativeValid = true;
    }
    else
    {
        speculation = Speculation();
        tentativeValid = false;
    }
    const bool addLast = last.live && ! last.lastQuarterScheduled;
    // The last quarter is added into this job (below) or was already flushed, so it is never added
    // twice.
    last.lastQuarterScheduled = true;
    // Placement S ahead is both the next block end, where the first quarter is due, and 2S after
    // the last block end, where the last quarter starts. Without processing the job only delivers
    // the last quarter.
    startJob (processing ? 0 : -1, tentativeSlot(), terms, false, processing, addLast, halfSize);
}

template <typename T>
void FftConvolver<T>::blockEnd (bool processing) noexcept
{
    finishJob();

    const uint32_t slot = (uint32_t) historyIndex;
    const uint32_t mask = 2 * blockSize - 1;
    const double scale = 1.0 / (double) fftLength;
    // A zero speculation added nothing, so there is nothing to take back.
    const bool takeBack = speculation.made && ! speculation.zero;
    double* a = scratch->accumulator.data();
    double* d = scratch->blend.data();

    auto startFromSpeculation = [&] (int l)
    {
        // What the speculation added, negated.
        const double* s = spare[(size_t) l].data();
        for (uint32_t k = 0; k < fftLength; ++k)
            a[k] = takeBack ? -s[k] : 0.0;
    };

    if (! processing)
    {
        // A block end passed while feeding has no result: the speculation goes again.
        if (takeBack)
        {
            for (int l = 0; l < lanes; ++l)
            {
                startFromSpeculation (l);
                // The inverse of the negated products cancels what the speculation put at this
                // block end.
                addInverse (l, a, outputPosition, -1);
            }
        }
        // No result: spare holds nothing still to come.
        last = LastResult();
    }
    else
    {
        // The first input half joins the ring.
        if (tentativeValid)
            std::swap (slotMap[logicalSlot (slot, 0)], slotMap[tentativeSlot()]);
        else
            for (int l = 0; l < lanes; ++l)
                transformHalf (l, 0, half (l, logicalSlot (slot, 0)));

        const uint32_t oldCount = activePartitions;
        if (pendingAll)
        {
            // The cross-fade: the whole result at once, as old + ramp * (new - old) per quarter.
            const uint32_t newCount = pendingPartitions;
            // Each entry is { slot, count, inputHalf, kernelHalf, tentativeFirst }: the quarter at
            // 0 is input 0 by kernel 0, the quarter at S is input 0 by kernel 1 plus input 1 by
            // kernel 0, and the quarter at 2S is input 1 by kernel 1.
            const Terms quarters[3][2] = { { { slot, 0, 0, 0, false }, {} },
                                           { { slot, 0, 1, 0, false }, { slot, 0, 0, 1, false } },
                                           { { slot, 0, 1, 1, false }, {} } };
            const int setsIn[3] = { 1, 2, 1 };
            for (int l = 0; l < lanes; ++l)
            {
                // No job follows the cross-fade, so the second half is transformed now and all
                // three quarters are computed here.
                transformHalf (l, 1, half (l, logicalSlot (slot, 1)));
                for (int q = 0; q < 3; ++q)
                {
                    const uint32_t placement = (outputPosition + (uint32_t) q * halfSize) & mask;
                    // The quarter due now begins with the speculation's undo.
                    if (q == 0)
                        startFromSpeculation (l);
                    else
                        clear (a, fftLength);
                    clear (d, fftLength);
                    for (int s = 0; s < setsIn[q]; ++s)
                    {
                        Terms older = quarters[q][s], newer = quarters[q][s];
                        older.count = oldCount;
                        newer.count = newCount;
                        multiplyTerms (l, a, older, kernelSpectra.data(), scale);
                        multiplyTerms (l, d, newer, pendingSpectra.data(), scale);
                        // `d` ends up as new - old, so the ring receives old + ramp * (new - old).
                        multiplyTerms (l, d, older, kernelSpectra.data(), -scale);
                    }
                    addInverse (l, a, placement, -1);
                    addInverse (l, d, placement, (int64_t) q * halfSize);
                }
            }

            swapBuffers (kernelSpectra, pendingSpectra);
            pendingAll = false;
            ++kernelGeneration;
            if (! stage)
            {
                activePartitions = pendingPartitions;
                pendingPartitions = 0;
                // isIdle stays false while drainBlocks is non-zero, and each later ordinary block
                // end counts it down.
                drainBlocks = activePartitions == 0 ? 2 : 0;
            }
            // The whole result is already in the ring, so there is no last quarter for the next
            // half block.
            last = LastResult { true, true };
        }
        else
        {
            // Valid only if made and either all zero or computed with the current generation.
            if (! (speculation.made && (speculation.zero || speculation.generation == kernelGeneration)))
            {
                // The kernel changed since the speculation, or there was none: the first quarter
                // is put right now.
                for (int l = 0; l < lanes; ++l)
                {
                    startFromSpeculation (l);
                    multiplyTerms (l, a, Terms { slot, oldCount, 0, 0, false }, kernelSpectra.data(), scale);
                    addInverse (l, a, outputPosition, -1);
                }
            }
            // Transforms the second half into its ring slot, then puts the quarter at S into the
            // accumulator and the one at 2S into spare.
            startJob (1, logicalSlot (slot, 1), Terms { slot, oldCount, 0, 0, false }, true, false, false, halfSize);
            last = LastResult { true, false };
            if (drainBlocks > 0)
                --drainBlocks;
        }
    }

    speculation = Speculation();
    tentativeValid = false;
    position = 0;
    // The ring index moves backwards modulo P, so (slot + j) % P reaches the block j ends back.
    // With P = 1 it stays 0.
    historyIndex = historyIndex == 0 ? (int32_t) partitionCount - 1 : historyIndex - 1;
}

template <typename T>
void FftConvolver<T>::run (const T* in, T* out, int n) noexcept
{
    T* ring = asSamples<T> (output);
    const uint32_t mask = 2 * blockSize - 1;
    int done = 0;
    while (done < n)
    {
        // m never crosses the middle or the end, so storeInput writes within one half and the
        // boundary calls happen exactly at the boundary.
        const int boundary = position < (int) halfSize ? (int) halfSize : (int) blockSize;
        const int m = std::min (n - done, boundary - position);
        storeInput (in + done, m);
        for (int k = 0; k < m;)
        {
            // The output ring's samples, in at most two contiguous runs.
            const int length = std::min (m - k, (int) (mask + 1 - outputPosition));
            T* r = ring + outputPosition;
            if (out != nullptr)
                for (int i = 0; i < length; ++i)
                    out[done + k + i] += r[i];
            // Cleared after reading, so results for the next 2B samples can be added there; feed
            // clears without output.
            std::fill (r, r + length, T {});
            k += length;
            outputPosition = (outputPosition + (uint32_t) length) & mask;
        }
        position += m;
        done += m;
        // After the samples have moved on, so the slices run on time for the elapsed count.
        advanceJob (m);

        if (position == boundary)
        {
            if (boundary == (int) halfSize)
                halfBlockEnd (out != nullptr);
            else
                blockEnd (out != nullptr);
        }
    }
}

template <typename T>
void FftConvolver<T>::processAdd (const T* in, T* out, int n) noexcept
{
    // Neither input nor output moves; adoptLoaded resets the history when the tail wakes.
    if (isIdle() || partitionCount == 0)
        return;
    run (in, out, n);
}

template <typename T>
T FftConvolver<T>::processSample (T x) noexcept
{
    // Starts at zero because processAdd adds into it.
    T y {};
    processAdd (&x, &y, 1);
    return y;
}

template <typename T>
void FftConvolver<T>::feed (const T* in, int n) noexcept
{
    if (isIdle() || partitionCount == 0)
        return;
    run (in, nullptr, n);
}

template <typename T>
void FftConvolver<T>::reset (double value) noexcept
{
    job = Job();
    speculation = Speculation();
    last = LastResult();
    tentativeValid = false;

    const bool hadPending = pendingAll;
    pendingAll = false;
    drainBlocks = 0;
    // A pending cross-fade is finished at once: the new kernel becomes current without a fade.
    if (hadPending)
    {
        swapBuffers (kernelSpectra, pendingSpectra);
        if (! stage)
        {
            activePartitions = pendingPartitions;
            pendingPartitions = 0;
        }
        ++kernelGeneration;
    }

    historyIndex = 0;
    for (auto& h : history)
        clear (h.data(), h.size());

    // The block starts `phase` samples in: those count as past input, which a reset makes zero.
    // The output is the value twice until the first block end and once for the block after it.
    position = (int32_t) phase;
    for (auto& in : input)
        clear (in.data(), in.size());
    outputPosition = 0;
    double* o = output.data();
    // Counts are in doubles, so sample counts are multiplied by lanes. Example B = 8, phase = 3,
    // one lane: 5 values of 2v, 8 of v, and the last 3 zero.
    const size_t untilBlockEnd = (size_t) (blockSize - phase) * lanes;
    const size_t blockAfter = (size_t) blockSize * lanes;
    std::fill (o, o + untilBlockEnd, value + value);
    std::fill (o + untilBlockEnd, o + untilBlockEnd + blockAfter, value);
    std::fill (o + untilBlockEnd + blockAfter, o + output.size(), 0.0);

    // A block that starts past its middle has an all-zero first half: its first quarter is zero
    // whatever comes, and the (cleared) spare half is its transform.
    if (phase >= halfSize && blockSize > 0)
    {
        speculation = Speculation { true, true, kernelGeneration };
        tentativeValid = true;
    }
}

// Explicit instantiations; the header declares both extern, so the code for each is compiled here.
template class FftConvolver<double>;
template class FftConvolver<S_Sample>;
