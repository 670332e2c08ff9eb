// The card's DMA channels at the two DMA controllers: programming one transfer, masking the
// channel, and the placement rule every DMA buffer keeps.
#pragma once

#include <cstdint>

#include "program/memory_map.h"
#include "program/program.h"

namespace sonotrace {

// DMA mode bytes; the channel number modulo 4 is added when written.
inline constexpr uint8_t kDmaModeAutoWrite = 0x54;    // auto-initialise, to memory (capture)
inline constexpr uint8_t kDmaModeSingleWrite = 0x44;  // single cycle, to memory (recording)
inline constexpr uint8_t kDmaModeSingleRead = 0x48;   // single cycle, from memory (playback)

// Channels 0..3 belong to the first controller (counts in bytes), 4..7 to the second
// (counts in 16-bit words).
constexpr bool IsSixteenBitDmaChannel(uint16_t channel) { return channel >= 4; }

// A controller's address counter covers 64 KiB (first) or 128 KiB (second) and does not
// carry into the page register, so a buffer must not cross such a boundary.
inline constexpr uint32_t kDmaPage8Bytes = 0x10000;
inline constexpr uint32_t kDmaPage16Bytes = 0x20000;
constexpr bool StaysInDmaPage(uint32_t address, uint32_t bytes, uint32_t page_bytes) {
  return bytes > 0 && address / page_bytes == (address + bytes - 1) / page_bytes;
}
// A buffer usable on either controller: in one 64 KiB page (so also in one 128 KiB page),
// at an even address (the second controller moves whole words), below 16 MiB.
constexpr bool IsDmaSafeBuffer(uint32_t address, uint32_t bytes) {
  return StaysInDmaPage(address, bytes, kDmaPage8Bytes) && address % 2 == 0 &&
         address + bytes <= 0x1000000;
}
static_assert(IsDmaSafeBuffer(kMonitorDmaBufferAddress, kMonitorDmaBufferBytes));
static_assert(IsDmaSafeBuffer(kCompareDmaBufferAddress, kCompareDmaBufferBytes));
static_assert(IsDmaSafeBuffer(kPatternBufferAddress, kPatternBufferBytes));
static_assert(IsDmaSafeBuffer(kVoiceSampleAddress, kVoiceSampleBytes));

// Sets `channel` up for one transfer of `count` bytes (first controller) or words (second)
// from `physical_address` and unmasks it.
void ProgramDma(Program& program, uint16_t channel, uint8_t mode, uint32_t physical_address,
                uint16_t count);
// Masks the 16-bit channel when the card has one of its own, otherwise the 8-bit channel.
void MaskCardDma(Program& program);

}  // namespace sonotrace
