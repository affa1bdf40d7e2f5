/*
 * Runs one block of an overlap-add FFT convolution for every lane of T. Input samples gather per
 * lane in the first half of a 2B-point buffer. At each block end, each lane is transformed,
 * multiplied by the kernel spectrum, transformed back and split in two. The first half plus the
 * saved overlap becomes `ready`, which is added to the output during the next block, and the
 * second half becomes the new overlap. A pending spectrum is faded in over one block and then
 * swapped in as the kernel. setup() must come before any processing, and the block-end scratch
 * belongs to the caller.
 */
#include "dsp/FftConvolverStage.h"

#include <algorithm>
#include <initializer_list>
#include <new>

#include "dsp/ConvolverTransforms.h"

using namespace convolver_detail;

template <typename T>
void FftConvolverStage<T>::setup (uint32_t newBlockSize, Scratch& sharedScratch)
{
    scratch = &sharedScratch;
    // An unchanged block size keeps the buffers, kernel and position and skips the reset; only the
    // scratch pointer is rebound.
    if (newBlockSize == blockSize)
        return;

    blockSize = newBlockSize;
    // 2B points hold the linear convolution of B inputs with up to B taps (2B - 1 values) without
    // wrap-around.
    fftLength = 2 * newBlockSize;

    for (auto* b : { &kernelSpectrum, &pendingSpectrum })
    {
        b->resize (fftLength);
        // storeInput only writes [0, B), so zeroing here keeps [B, 2B) zero for good.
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
    // Zeroes ready and overlap and starts the block at `phase`.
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
    // Taps past B are dropped: with B = 64 and count = 100, only 64 are transformed.
    transformPartition (*fft, fftLength, taps, std::min (count, blockSize), spectrum.data(), prep.time.data(),
                        prep.work.data());
}

template <typename T>
void FftConvolverStage<T>::install (AlignedBuffer& spectrum, bool crossfade) noexcept
{
    if (crossfade)
    {
        // The caller gets back the previous pending buffer.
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
    // A fresh preparation scratch is allocated on each call, which is why setKernel is not
    // noexcept.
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
    // The weight rises linearly across the whole 2B result. For B = 4 it runs 0, 0.125 … 0.875, so
    // the half output now stays below 0.5 and the overlap half carries the rest of the ramp.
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
        // The overlap takes the result's second half only after its old value has been summed into
        // ready.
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
        // m never crosses the block end, so position lands exactly on blockSize.
        const int m = std::min (n - done, (int) blockSize - position);
        storeInput (in + done, m);
        // The output reads ready before this chunk can end the block and replace it.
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
                // The 1/(2B) scale is folded into the products.
                multiplyAccumulate (f, inputSpectrum, kernelSpectrum.data(), accumulator, scale);
                inverse (f, accumulator, accumulator, work);

                if (pending)
                {
                    clear (blend, fftLength);
                    // The pending kernel reuses the same input spectrum, so each lane is
                    // transformed forward only once.
                    multiplyAccumulate (f, inputSpectrum, pendingSpectrum.data(), blend, scale);
                    inverse (f, blend, blend, work);
                    fadeIn (accumulator, blend);
                }
                finishBlock (l, accumulator);
            }

            // The swap waits until all lanes have been blended over the same block.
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
    // y starts at zero, so only the stage's output is returned.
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
                // Clearing the overlap makes the next block end emit only silence from this block.
                clear (o, blockSize);
            }
            position = 0;
        }
    }
}

template <typename T>
void FftConvolverStage<T>::setPhase (uint32_t samples) noexcept
{
    // Example: B = 64 and samples = 70 give phase 6, so after a reset the first block end comes 58
    // samples later. Before setup, phase is 0.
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

    // A reset completes any pending crossfade at once.
    if (pending)
    {
        swapBuffers (kernelSpectrum, pendingSpectrum);
        pending = false;
    }
}

// Explicit instantiations behind the header's extern template declarations.
template class FftConvolverStage<double>;
template class FftConvolverStage<S_Sample>;
