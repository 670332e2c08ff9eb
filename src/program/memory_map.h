// Where the program keeps the buffers that must lie in conventional memory: the ones the
// card reaches by DMA, and the two large areas that change owners during a run. Each DMA
// buffer starts a 128 KiB page, or lies well inside one, so that no transfer crosses a
// 64 KiB boundary (first DMA controller) or a 128 KiB boundary (second controller).
#pragma once

#include <cstdint>

namespace sonotrace {

// The PatternBuffer (recording, playback, pattern files, image building), which the
// comparison capture uses as its three-second InputRing.
inline constexpr uint32_t kPatternBufferAddress = 0x20000;
inline constexpr uint32_t kPatternBufferBytes = 37'120;
inline constexpr uint32_t kInputRingAddress = kPatternBufferAddress;
inline constexpr uint32_t kInputRingBytes = 36'864;

// The VoiceSample, which becomes the comparison work area (SignWindow and twelve
// PatternImages) once the voice test is over.
inline constexpr uint32_t kVoiceSampleAddress = 0x30000;
inline constexpr uint32_t kVoiceSampleBytes = 36'864;
inline constexpr uint32_t kWorkAreaAddress = kVoiceSampleAddress;
inline constexpr uint32_t kWorkAreaBytes = 2'336 + 12 * 2'304;

// The two capture DMA buffers, each two halves.
inline constexpr uint32_t kCompareDmaBufferAddress = 0x40000;
inline constexpr uint32_t kCompareDmaBufferBytes = 1'024;
inline constexpr uint32_t kMonitorDmaBufferAddress = 0x40400;
inline constexpr uint32_t kMonitorDmaBufferBytes = 936;

static_assert(kWorkAreaBytes <= kVoiceSampleBytes);

}  // namespace sonotrace
