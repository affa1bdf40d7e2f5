#pragma once

#include <array>
#include <cstdint>

#include "dsp/AlignedBuffer.h"
#include "dsp/ConvolverLayout.h"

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
