#pragma once

#include <cstdint>

// How a partitioned convolver cuts its kernel: a directly computed head, single-block FFT stages
// for the rest of the first 8192 taps, and a uniformly partitioned tail after them.

namespace convolver_detail
{
constexpr int headTaps = 256;    // direct head filter length
constexpr int headLength = 8192; // taps covered by the head filter and the stages
constexpr int stageCount = 5;    // B = 4096, 2048, 1024, 512, 256
constexpr int tailBlock = 8192;
// The stages of B >= 2048 spread their block-end work like the tail; the smaller ones need not.
constexpr int spreadStageCount = 2;

inline constexpr uint32_t stageBlock (int index) noexcept { return 4096u >> index; }
} // namespace convolver_detail
