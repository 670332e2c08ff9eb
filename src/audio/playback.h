// The card's one-shot transfers: the voice test's playback of the VoiceSample and the
// three-second pattern transfers between the PatternBuffer and the card. Both end with one
// interrupt, on which TransferHandler sets TransferDone.
#pragma once

#include <cstdint>

#include "audio/bios_ticks.h"
#include "program/memory_map.h"
#include "program/pattern_file_layout.h"
#include "program/program.h"

namespace sonotrace {

inline constexpr uint8_t kTransferRecord = 0;  // TransferDirection: card to memory
inline constexpr uint8_t kTransferPlay = 1;    // memory to card

// A recording fills the whole PatternBuffer; the pattern proper is its last 18,432
// samples, so the first 128 samples of a recording are never played or stored.
inline constexpr uint32_t kRecordingSamples = kPatternBufferBytes / 2;  // 18,560
inline constexpr uint32_t kPatternPlayAddress =
    kPatternBufferAddress + kPatternBufferBytes - kPatternSampleBytes;  // byte 256

// A wait for TransferDone gives up two seconds after the transfer should have ended.
inline constexpr uint32_t kVoiceTransferLimitTicks = TicksForMilliseconds(6'000 + 2'000);
inline constexpr uint32_t kPatternTransferLimitTicks = TicksForMilliseconds(3'021 + 2'000);

// Copies the VoiceSample to its place in conventional memory (kVoiceSampleAddress; the
// comparison work area later takes that memory over) and starts playing it on the 8-bit
// channel. Returns at once with the card running and interrupts enabled.
void PlayVoiceSample(Program& program);
// Starts the pattern transfer that CaptureState::transfer_direction selects. Returns at once
// with the card running and interrupts enabled.
void StartPatternTransfer(Program& program);
// The card's interrupt handler of both.
void TransferHandler(Program& program);

// True once the running transfer has taken its time and two seconds more without ending;
// sets CardStatus::transfer_unfinished. For waits that also watch the keyboard.
bool TransferOverdue(Program& program);
// Waits, with interrupts enabled, until TransferDone is 1 (true) or the transfer is overdue
// (false).
bool WaitForTransferDone(Program& program);

}  // namespace sonotrace
