#include "dsp/PartitionedConvolver.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <type_traits>
#include <utility>

#include "dsp/ConvolverTransforms.h"

namespace convolver_detail
{
namespace
{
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
} // namespace convolver_detail

using namespace convolver_detail;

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

template class PartitionedConvolver<double>;
template class PartitionedConvolver<S_Sample>;
