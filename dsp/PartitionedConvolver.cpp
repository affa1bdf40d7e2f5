#include "dsp/PartitionedConvolver.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <type_traits>
#include <utility>

namespace convolver_detail
{
namespace
{
    // The only places that talk to the FFT.
    inline void forward (const FftSetup& setup, const double* in, double* out, double* work) noexcept
    {
        fftTransform (setup.setup, in, out, work, 0, 0);
    }

    inline void inverse (const FftSetup& setup, const double* in, double* out, double* work) noexcept
    {
        fftTransform (setup.setup, in, out, work, 1, 0);
    }

    inline void multiplyAccumulate (const FftSetup& setup, const double* a, const double* b, double* ab,
                                    double scale) noexcept
    {
        fftZConvolveAccumulate (setup.setup, a, b, ab, scale);
    }

    // The first product of a sum: sets ab, so it needs no clearing before.
    inline void multiply (const FftSetup& setup, const double* a, const double* b, double* ab, double scale) noexcept
    {
        fftZConvolve (setup, a, b, ab, scale);
    }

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
        std::memcpy (&v, p, sizeof (v));
        return v;
    }

    inline Vec2 loadAligned (const double* p) noexcept { return *reinterpret_cast<const Vec2*> (p); }

    // Dot product of the 256 head taps with the history from the newest sample on.
    inline double headDot (const double* h, const double* c) noexcept
    {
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
        const double* h = reinterpret_cast<const double*> (samples);
        Vec2 a0 {}, a1 {}, a2 {}, a3 {};
        for (int j = 0; j < 2 * headTaps; j += 8)
        {
            a0 += loadAligned (c + j) * loadAligned (h + j);
            a1 += loadAligned (c + j + 2) * loadAligned (h + j + 2);
            a2 += loadAligned (c + j + 4) * loadAligned (h + j + 4);
            a3 += loadAligned (c + j + 6) * loadAligned (h + j + 6);
        }
        const Vec2 s = (a0 + a1) + (a2 + a3);
        return { s[0], s[1] };
    }
} // namespace

void transformPartition (const FftSetup& setup, uint32_t fftLength, const double* taps, uint32_t count,
                         double* spectrum, double* time, double* work)
{
    if (count > 0)
        std::memcpy (time, taps, count * sizeof (double));
    clear (time + count, fftLength - count);
    forward (setup, time, spectrum, work);
}

void Scratch::reserve (uint32_t fftLength)
{
    for (auto* b : { &inputSpectrum, &work, &accumulator, &blend })
        if (b->size() < fftLength)
            b->resize (fftLength);
}

void Scratch::release() noexcept
{
    for (auto* b : { &inputSpectrum, &work, &accumulator, &blend })
        *b = AlignedBuffer();
}

namespace
{
    void reserve (PreparationScratch& scratch, uint32_t fftLength)
    {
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
    scratch = &sharedScratch;
    if (newBlockSize == blockSize)
        return;

    blockSize = newBlockSize;
    fftLength = 2 * newBlockSize;

    for (auto* b : { &kernelSpectrum, &pendingSpectrum })
    {
        b->resize (fftLength);
        clear (b->data(), fftLength);
    }

    for (int l = 0; l < lanes; ++l)
    {
        input[(size_t) l].resize (fftLength);
        clear (input[(size_t) l].data(), fftLength);
        overlap[(size_t) l].resize (blockSize);
    }
    ready.resize ((size_t) blockSize * lanes);

    fft = acquireSharedFftSetup ((int32_t) fftLength, fftReal);
    if (fft == nullptr)
        throw std::bad_alloc();

    pending = false;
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
    spectrum.resize (fftLength);
    reserve (prep, fftLength);
    transformPartition (*fft, fftLength, taps, std::min (count, blockSize), spectrum.data(), prep.time.data(),
                        prep.work.data());
}

template <typename T>
void FftConvolverStage<T>::install (AlignedBuffer& spectrum, bool crossfade) noexcept
{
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
    PreparationScratch prep;
    prepareSpectrum (taps, count, target, prep);
    pending = crossfade;
}

template <typename T>
void FftConvolverStage<T>::storeInput (const T* in, int n) noexcept
{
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
    double* o = overlap[(size_t) laneIndex].data();
    for (uint32_t p = 0; p < blockSize; ++p)
    {
        lane (r[p], laneIndex) = o[p] + result[p];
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
        const int m = std::min (n - done, (int) blockSize - position);
        storeInput (in + done, m);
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
                forward (f, input[(size_t) l].data(), inputSpectrum, work);
                clear (accumulator, fftLength);
                multiplyAccumulate (f, inputSpectrum, kernelSpectrum.data(), accumulator, scale);
                inverse (f, accumulator, accumulator, work);

                if (pending)
                {
                    clear (blend, fftLength);
                    multiplyAccumulate (f, inputSpectrum, pendingSpectrum.data(), blend, scale);
                    inverse (f, blend, blend, work);
                    fadeIn (accumulator, blend);
                }
                finishBlock (l, accumulator);
            }

            if (pending)
            {
                swapBuffers (kernelSpectrum, pendingSpectrum);
                pending = false;
            }
            position = 0;
        }
    }
}

template <typename T>
T FftConvolverStage<T>::processSample (T x) noexcept
{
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
        const int m = std::min (n - done, (int) blockSize - position);
        storeInput (in + done, m);
        position += m;
        done += m;

        if (position == (int) blockSize)
        {
            // No transform: the newest result counts as silence.
            T* r = asSamples<T> (ready);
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
    phase = blockSize > 0 ? samples % blockSize : 0;
}

template <typename T>
void FftConvolverStage<T>::reset (double value) noexcept
{
    // The block starts `phase` samples in: those count as past input, which a reset makes zero.
    position = (int32_t) phase;
    for (auto& in : input)
        clear (in.data(), phase);
    T* r = asSamples<T> (ready);
    for (uint32_t p = 0; p < blockSize; ++p)
        r[p] = T (value + value);
    for (auto& o : overlap)
        std::fill (o.data(), o.data() + blockSize, value);

    if (pending)
    {
        swapBuffers (kernelSpectrum, pendingSpectrum);
        pending = false;
    }
}

//==============================================================================================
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
        const uint32_t k = piecesSetUp.fetch_add (1, std::memory_order_relaxed);
        slotOffset = (k * 2654435769u) >> 22; // the fraction of k times the golden ratio, in 1/1024
    }
    if (newBlockSize == blockSize && asStage == stage && fft != nullptr)
        return;

    stage = asStage;
    blockSize = newBlockSize;
    halfSize = newBlockSize / 2;
    fftLength = newBlockSize;
    for (int l = 0; l < lanes; ++l)
    {
        for (auto* b : { &accumulator[(size_t) l], &spare[(size_t) l] })
        {
            b->resize (fftLength);
            clear (b->data(), fftLength);
        }
        input[(size_t) l].resize ((size_t) 2 * fftLength);
        clear (input[(size_t) l].data(), input[(size_t) l].size());
    }
    output.resize ((size_t) 2 * blockSize * lanes);

    fft = acquireSharedFftSetup ((int32_t) fftLength, fftReal);
    if (fft == nullptr)
        throw std::bad_alloc();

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
    resizeHistory (stage ? 1 : 0);
    partitionCount = stage ? 1 : 0;
    pendingAll = false;
    pendingPartitions = 0;
    drainBlocks = 0;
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
    job = Job();
    speculation = Speculation();
    last = LastResult();
    tentativeValid = false;
}

template <typename T>
void FftConvolver<T>::resizeHistory (uint32_t newCount)
{
    const size_t slots = (size_t) 2 * newCount + 1;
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
    const uint32_t newCount = block > 0 ? taps / block : 0;
    // The tail's share of the longest kernel, in whole partitions.
    const uint64_t tailTaps = kernelTaps > (uint32_t) tailBlock ? (uint64_t) kernelTaps - (uint32_t) tailBlock : 0;
    const uint32_t newKernelCount = block > 0 ? (uint32_t) std::min<uint64_t> (newCount, (tailTaps + block - 1) / block) : 0;
    if (stage || (newCount == partitionCount && newKernelCount == kernelPartitions))
        return;

    // What is still to come of the last result was computed with the layout that goes now.
    flush();

    const size_t length = (size_t) 2 * fftLength;
    const size_t keepKernel = (size_t) std::min (newKernelCount, kernelPartitions) * length;
    resizeKeeping (kernelSpectra, newKernelCount * length, keepKernel);
    resizeKeeping (pendingSpectra, newKernelCount * length, keepKernel);
    if (newCount != partitionCount)
    {
        resizeHistory (newCount);
        historyIndex = 0;
    }

    partitionCount = newCount;
    kernelPartitions = newKernelCount;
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
    spectra.resize ((size_t) kernelPartitions * length);
    if (kernelPartitions == 0)
        return 0;
    reserve (prep, fftLength);

    uint32_t loaded = 0;
    for (uint32_t j = 0; j < kernelPartitions; ++j)
    {
        double* spectrum = spectra.data() + (size_t) j * length;
        if ((uint64_t) j * blockSize < count)
        {
            // Each partition as its two halves, each zero-padded to the transform length.
            const uint32_t first = j * blockSize;
            const uint32_t inPartition = std::min (blockSize, count - first);
            const uint32_t firstHalf = std::min (halfSize, inPartition);
            transformPartition (*fft, fftLength, taps + first, firstHalf, spectrum, prep.time.data(), prep.work.data());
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
        if (crossfade)
        {
            swapBuffers (pendingSpectra, spectra);
            pendingAll = true;
            pendingPartitions = 1;
            return;
        }
        flush();
        swapBuffers (kernelSpectra, spectra);
        pendingAll = false;
        pendingPartitions = 0;
        ++kernelGeneration;
        return;
    }

    const bool wasIdle = isIdle();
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
    const uint32_t loaded = prepareSpectra (taps, stage ? std::min (count, blockSize) : count, spectra, prep);
    install (spectra, loaded, crossfade);
}

template <typename T>
void FftConvolver<T>::adoptLoaded (uint32_t loaded, bool toPending, bool wasIdle) noexcept
{
    if (toPending)
    {
        pendingPartitions = loaded;
        pendingAll = true;
        return;
    }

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
    forward (*fft, input[(size_t) laneIndex].data() + (size_t) inputHalf * fftLength, spectrum, scratch->work.data());
}

template <typename T>
void FftConvolver<T>::multiplyTerms (int laneIndex, double* into, const Terms& terms, const double* kernels,
                                     double scale) noexcept
{
    for (uint32_t j = 0; j < terms.count; ++j)
    {
        multiplyAccumulate (*fft, termInput (laneIndex, terms, j),
                            kernels + (size_t) (2 * j + (uint32_t) terms.kernelHalf) * fftLength, into, scale);
    }
}

template <typename T>
void FftConvolver<T>::addInverse (int laneIndex, double* spectrum, uint32_t placement, int64_t rampStart) noexcept
{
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
    const uint32_t groups = (terms.count + perUnit - 1) / perUnit;
    const bool any = forwardHalf >= 0 || terms.count > 0 || save || addLast;
    job.unitsPerLane = any ? 2 + groups : 0;
    job.units = job.unitsPerLane * (uint32_t) lanes;
    job.done = 0;
    job.elapsed = 0;
    job.placement = (outputPosition + placementOffset) & (2 * blockSize - 1);
    job.active = job.units > 0;
}

template <typename T>
void FftConvolver<T>::runUnit (uint32_t unit) noexcept
{
    // Lane by lane: clear the products (and transform the new input half), the products in
    // groups, then the inverse transform. A group's products stay in cache from one to the next.
    const int l = (int) (unit / job.unitsPerLane);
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
                const uint32_t slot = (job.terms.slot + j) % partitionCount;
                fftZConvolveHalves (*fft, half (l, logicalSlot (slot, 0)), half (l, logicalSlot (slot, 1)), kernels,
                                    kernels + fftLength, acc, lastQuarter, scale, j > 0);
            }
            else
            {
                const double* x = termInput (l, job.terms, j);
                const double* k = kernels + (size_t) job.terms.kernelHalf * fftLength;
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
    const uint64_t target = scaled < start ? 0 : std::min<uint64_t> (job.units, (scaled - start) / ((uint64_t) halfSize * offsetSteps) + 1);
    while (job.done < target)
        runUnit (job.done++);
}

template <typename T>
void FftConvolver<T>::finishJob() noexcept
{
    if (! job.active)
        return;
    while (job.done < job.units)
        runUnit (job.done++);
    job.active = false;
}

template <typename T>
void FftConvolver<T>::flush() noexcept
{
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
    last.lastQuarterScheduled = true;
    startJob (processing ? 0 : -1, tentativeSlot(), terms, false, processing, addLast, halfSize);
}

template <typename T>
void FftConvolver<T>::blockEnd (bool processing) noexcept
{
    finishJob();

    const uint32_t slot = (uint32_t) historyIndex;
    const uint32_t mask = 2 * blockSize - 1;
    const double scale = 1.0 / (double) fftLength;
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
                addInverse (l, a, outputPosition, -1);
            }
        }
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
            const Terms quarters[3][2] = { { { slot, 0, 0, 0, false }, {} },
                                           { { slot, 0, 1, 0, false }, { slot, 0, 0, 1, false } },
                                           { { slot, 0, 1, 1, false }, {} } };
            const int setsIn[3] = { 1, 2, 1 };
            for (int l = 0; l < lanes; ++l)
            {
                transformHalf (l, 1, half (l, logicalSlot (slot, 1)));
                for (int q = 0; q < 3; ++q)
                {
                    const uint32_t placement = (outputPosition + (uint32_t) q * halfSize) & mask;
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
                drainBlocks = activePartitions == 0 ? 2 : 0;
            }
            last = LastResult { true, true };
        }
        else
        {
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
            startJob (1, logicalSlot (slot, 1), Terms { slot, oldCount, 0, 0, false }, true, false, false, halfSize);
            last = LastResult { true, false };
            if (drainBlocks > 0)
                --drainBlocks;
        }
    }

    speculation = Speculation();
    tentativeValid = false;
    position = 0;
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
            std::fill (r, r + length, T {});
            k += length;
            outputPosition = (outputPosition + (uint32_t) length) & mask;
        }
        position += m;
        done += m;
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
    if (isIdle() || partitionCount == 0)
        return;
    run (in, out, n);
}

template <typename T>
T FftConvolver<T>::processSample (T x) noexcept
{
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

//==============================================================================================
void ConvolverKernel::copyFrom (const ConvolverKernel& other)
{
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
    headHistory.resize ((size_t) 2 * headTaps * SampleTraits<T>::lanes);
    for (auto* fir : { &currentFir, &nextFir, &fadingFir })
        fir->resize ((size_t) headTaps * SampleTraits<T>::lanes);
    allocate();
}

template <typename T>
PartitionedConvolver<T>::~PartitionedConvolver() = default;

template <typename T>
void PartitionedConvolver<T>::allocate()
{
    if (allocated)
        return;
    // The largest transform is the tail's: one of its blocks of 8192, zero-padded to twice its half.
    scratch.reserve (tailBlock);
    forEachStage (0, [this] (auto& stage, int i)
    {
        if constexpr (std::is_same_v<std::decay_t<decltype (stage)>, FftConvolver<T>>)
            stage.setup (stageBlock (i), scratch, true);
        else
            stage.setup (stageBlock (i), scratch);
    });
    tail.setup (tailBlock, scratch);
    allocated = true;
    setBlockPhase (blockPhase);
}

template <typename T>
void PartitionedConvolver<T>::release() noexcept
{
    forEachStage (0, [] (auto& stage, int) { stage.release(); });
    tail.release();
    scratch.release();
    staging.reset();
    stagingScratch.reset();

    // No kernel any more: the head outputs zeros too.
    T* h = asSamples<T> (headHistory);
    std::fill (h, h + 2 * headTaps, T {});
    writeIndex = headTaps;
    for (auto* fir : { &currentFir, &nextFir, &fadingFir })
        fir->clear();
    hasHeadTaps = false;
    firPending = false;
    firFadeCounter = 0;
    firstActiveStage = 0;
    allocated = false;
}

template <typename T>
void PartitionedConvolver<T>::setCapacity (uint32_t taps, uint32_t kernelTaps)
{
    allocate();
    tail.setCapacity (taps, kernelTaps);
    if (staging != nullptr && staging->tail.size() != (size_t) tail.getKernelPartitionCount() * 2 * tailBlock)
        staging.reset();
}

template <typename T>
void PartitionedConvolver<T>::setBlockPhase (uint32_t offset) noexcept
{
    blockPhase = offset;
    if (! allocated)
        return;
    // Stage B ends its blocks at odd multiples of B/2 (shifted by the offset), the tail at
    // multiples of 8192 after it wakes: no two pieces ever end a block on the same sample, so
    // the transforms of one sample are at most those of the tail and one stage.
    forEachStage (0, [offset] (auto& stage, int i)
    {
        stage.setPhase (stageBlock (i) / 2 + offset);
        stage.reset (0.0);
    });
    tail.setPhase (offset);
}

template <typename T>
void PartitionedConvolver<T>::prepareKernel (const double* taps, uint32_t count, ConvolverKernel& kernel,
                                             PreparationScratch& prep) const
{
    if (taps == nullptr || ! allocated)
        count = 0;

    kernel.ready = false;
    kernel.tapCount = count;
    kernel.headCount = std::min (count, (uint32_t) headLength);

    // The head taps, each repeated once per lane so that a tap meets a whole sample at once.
    constexpr int lanes = SampleTraits<T>::lanes;
    kernel.head.resize ((size_t) headTaps * lanes);
    const uint32_t direct = std::min (kernel.headCount, (uint32_t) headTaps);
    kernel.head.clear();
    for (uint32_t j = 0; j < direct; ++j)
        for (int l = 0; l < lanes; ++l)
            kernel.head[(size_t) j * lanes + (size_t) l] = taps[j];

    kernel.firstActiveStage = stageCount;
    forEachStage (0, [&] (const auto& stage, int i)
    {
        const uint32_t block = stageBlock (i);
        if (block < kernel.headCount)
        {
            stage.prepareSpectrum (taps + block, std::min (block, kernel.headCount - block), kernel.stages[(size_t) i],
                                   prep);
            kernel.firstActiveStage = std::min (kernel.firstActiveStage, (int32_t) i);
        }
    });

    const uint32_t tailCount = count > (uint32_t) tailOffset ? count - (uint32_t) tailOffset : 0;
    kernel.tailLoaded = tail.prepareSpectra (tailCount > 0 ? taps + tailOffset : nullptr, tailCount, kernel.tail,
                                             prep);
    kernel.tailPartitions = tail.getKernelPartitionCount();
    kernel.ready = allocated;
}

template <typename T>
bool PartitionedConvolver<T>::installKernel (ConvolverKernel& kernel, bool crossfade) noexcept
{
    if (! kernel.ready || ! allocated || kernel.tailPartitions != tail.getKernelPartitionCount()
        || kernel.head.size() != currentFir.size())
        return false;

    // Stages that hold taps of the new kernel take their partition; the others keep theirs and
    // are skipped. Stages that come back into use start clean with the new partition.
    forEachStage (kernel.firstActiveStage,
                  [&] (auto& stage, int i) { stage.install (kernel.stages[(size_t) i], crossfade); });

    if (kernel.firstActiveStage != firstActiveStage)
    {
        const int oldFirst = firstActiveStage;
        forEachStage (0, [oldFirst] (auto& stage, int i)
        {
            if (i < oldFirst)
                stage.reset (0.0);
        });
        firstActiveStage = kernel.firstActiveStage;
    }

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

    tail.install (kernel.tail, kernel.tailLoaded, crossfade);
    kernel.ready = false;
    return true;
}

template <typename T>
void PartitionedConvolver<T>::setKernel (const double* taps, uint32_t count, bool crossfade)
{
    if (staging == nullptr)
    {
        staging = std::make_unique<ConvolverKernel>();
        stagingScratch = std::make_unique<PreparationScratch>();
    }
    prepareKernel (taps, count, *staging, *stagingScratch);
    installKernel (*staging, crossfade);
}

template <typename T>
bool PartitionedConvolver<T>::isFading() const noexcept
{
    if (firPending || firFadeCounter > 0)
        return true;
    bool pending = false;
    forEachStage (firstActiveStage, [&pending] (const auto& stage, int) { pending = pending || stage.isPending(); });
    return pending || tail.isPending();
}

template <typename T>
void PartitionedConvolver<T>::pushHistory (T x) noexcept
{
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
    return headDot (asSamples<T> (headHistory) + writeIndex, c);
}

template <typename T>
void PartitionedConvolver<T>::processHead (const T* in, T* out, int n) noexcept
{
    for (int s = 0; s < n; ++s)
    {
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
            const double c = (double) firFadeCounter / (double) headTaps;
            out[s] = dot (currentFir.data()) * c + dot (fadingFir.data()) * (1.0 - c);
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
    constexpr int maxRun = 64;
    alignas (16) T x[maxRun];
    for (int done = 0; done < n;)
    {
        const int m = std::min (maxRun, n - done);
        std::memcpy (x, in + done, sizeof (T) * (size_t) m);
        T* o = out + done;
        processHead (x, o, m);
        forEachStage (firstActiveStage, [&] (auto& stage, int) { stage.processAdd (x, o, m); });
        tail.processAdd (x, o, m);
        done += m;
    }
}

template <typename T>
T PartitionedConvolver<T>::processSample (T x) noexcept
{
    T y;
    process (&x, &y, 1);
    return y;
}

template <typename T>
void PartitionedConvolver<T>::feed (const T* in, int n) noexcept
{
    if (! allocated)
        return;
    for (int s = 0; s < n; ++s)
        pushHistory (in[s]);
    forEachStage (firstActiveStage, [&] (auto& stage, int) { stage.feed (in, n); });
    tail.feed (in, n);
}

template <typename T>
void PartitionedConvolver<T>::reset (double value) noexcept
{
    T* h = asSamples<T> (headHistory);
    std::fill (h, h + 2 * headTaps, T (value));
    writeIndex = headTaps;

    // Waiting and fading head filters take over at once, newest last.
    if (firFadeCounter > 0)
        swapBuffers (currentFir, fadingFir);
    if (firPending)
        swapBuffers (currentFir, nextFir);
    firPending = false;
    firFadeCounter = 0;

    if (! allocated)
        return;
    forEachStage (0, [value] (auto& stage, int) { stage.reset (value); });
    tail.reset (value);
}

template class FftConvolverStage<double>;
template class FftConvolverStage<S_Sample>;
template class FftConvolver<double>;
template class FftConvolver<S_Sample>;
template class PartitionedConvolver<double>;
template class PartitionedConvolver<S_Sample>;
