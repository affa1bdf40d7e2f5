/*
 * Deep-copies another kernel's transformed buffers and bookkeeping into this one.
 */
#include "dsp/ConvolverKernel.h"

#include <cstring>

void ConvolverKernel::copyFrom (const ConvolverKernel& other)
{
    auto copy = [] (AlignedBuffer& dst, const AlignedBuffer& src)
    {
        // Reallocates only when the lengths differ; memcpy is skipped for an empty source, whose
        // data pointer is null.
        dst.resize (src.size());
        if (src.size() > 0)
            std::memcpy (dst.data(), src.data(), src.size() * sizeof (double));
    };
    copy (head, other.head);
    // Both arrays have stageCount entries, so the indices match.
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
