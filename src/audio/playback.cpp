/*
 * Runs one single-shot card transfer at a time. PlayVoiceSample and StartPatternTransfer describe
 * theirs in a Transfer, and Start programs the DMA channel first and the card after it. The two
 * sides then meet in program.capture: the interrupt handler sets transfer_done, while the waiting
 * side polls that flag and compares the BIOS ticks with the start and limit noted by Start.
 */
#include "audio/playback.h"

#include <algorithm>

#include "audio/card_irq.h"
#include "audio/dma.h"
#include "audio/dsp.h"
#include "audio/voice_sample.h"
#include "program/memory_map.h"

namespace sonotrace {
namespace {

constexpr uint8_t kRateHigh = 0x18;  // 0x1800 = 6144 Hz, high byte first
constexpr uint8_t kRateLow = 0x00;

struct Transfer {
  uint16_t channel;
  uint8_t dma_mode;
  uint32_t address;
  uint16_t dma_count;  // bytes on the first controller, words on the second
  uint8_t rate_command;
  uint8_t transfer_command;
  uint8_t dsp_mode;
  uint16_t samples;
  uint32_t limit_ticks;
};

void Start(Program& program, const Transfer& transfer) {
  platform::Pc& pc = program.pc;
  // Interrupts stay off until the flag, handler, DMA channel and time limit are all in place, so a
  // completion interrupt cannot be handled against half-set state.
  pc.DisableInterrupts();
  program.capture.transfer_done = 0;
  HookCardInterrupt(program, program.handlers.transfer);
  ProgramDma(program, transfer.channel, transfer.dma_mode, transfer.address, transfer.dma_count);
  // The card takes the length as samples minus one, low byte first: 18,432 samples give 18,431, or
  // 0x47FF, sent as 0xFF and then 0x47.
  const uint16_t last = static_cast<uint16_t>(transfer.samples - 1);
  const uint8_t bytes[] = {
      transfer.rate_command,          kRateHigh,         kRateLow,
      transfer.transfer_command,      transfer.dsp_mode, static_cast<uint8_t>(last),
      static_cast<uint8_t>(last >> 8)};
  for (const uint8_t byte : bytes) WriteDsp(program, byte);
  program.capture.transfer_start_ticks = ReadBiosTicks(program);
  program.capture.transfer_limit_ticks = transfer.limit_ticks;
  UnmaskCardIrq(program);
  pc.EnableInterrupts();
}

}  // namespace

void PlayVoiceSample(Program& program) {
  const std::span<uint8_t> memory = program.pc.Ram(kVoiceSampleAddress, kVoiceSampleBytes);
  // The bytes must be in place before Start, because DMA reads this memory as soon as the card
  // runs.
  std::copy(kVoiceSample.begin(), kVoiceSample.end(), memory.begin());
  // Always the 8-bit channel: the sound is 8-bit.
  Start(program, Transfer{program.hardware.dma8_channel, kDmaModeSingleRead, kVoiceSampleAddress,
                          static_cast<uint16_t>(kVoiceSampleBytes), kDspSetOutputRate,
                          kDsp8BitOutputSingle, kDspModeMonoUnsigned,
                          static_cast<uint16_t>(kVoiceSampleBytes), kVoiceTransferLimitTicks});
}

void StartPatternTransfer(Program& program) {
  const HardwareConfig& hardware = program.hardware;
  const bool play = program.capture.transfer_direction == kTransferPlay;
  const auto samples = static_cast<uint16_t>(play ? kPatternSamples : kRecordingSamples);
  // Equal channel numbers mean the 8-bit channel serves both widths. The doubled count still fits
  // 16 bits: 2 * 18,560 is 37,120.
  const bool own_16bit_channel = hardware.dma16_channel != hardware.dma8_channel;
  // Without a 16-bit channel of its own the card moves the words as bytes on the 8-bit one.
  const uint16_t dma_count = own_16bit_channel ? samples : static_cast<uint16_t>(2 * samples);
  Start(program, Transfer{hardware.dma16_channel, play ? kDmaModeSingleRead : kDmaModeSingleWrite,
                          play ? kPatternPlayAddress : kPatternBufferAddress, dma_count,
                          play ? kDspSetOutputRate : kDspSetInputRate,
                          play ? kDsp16BitOutputSingle : kDsp16BitInputSingle, kDspModeMonoSigned,
                          samples, kPatternTransferLimitTicks});
}

void TransferHandler(Program& program) {
  AcknowledgeCardInterrupt(program);
  // After a voice playback on a card with both channels the 8-bit channel has run out by
  // itself; MaskCardDma leaves it alone.
  MaskCardDma(program);
  // Set after the acknowledge and the masking, so a waiter that sees 1 finds both done.
  program.capture.transfer_done = 1;
  EndOfInterrupt(program);
}

bool TransferOverdue(Program& program) {
  // Tested before the clock, so a transfer that has ended is not called overdue however late the
  // caller asks.
  if (program.capture.transfer_done == 1) return false;
  if (TicksSince(program, program.capture.transfer_start_ticks) <
      program.capture.transfer_limit_ticks) {
    return false;
  }
  program.card_status.transfer_unfinished = 1;
  return true;
}

bool WaitForTransferDone(Program& program) {
  while (program.capture.transfer_done != 1) {
    if (TransferOverdue(program)) return false;
    program.pc.Idle();
  }
  return true;
}

}  // namespace sonotrace
