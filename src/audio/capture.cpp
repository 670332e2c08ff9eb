/*
 * Starts the card's two continuous captures, takes in each finished half buffer at its interrupt
 * and lets the main code wait for a block. Both starts share StartCapture, which sets up handler,
 * DMA and DSP before it unmasks the IRQ. From then on the parity of half_counter tells a handler
 * which half is full. The monitor handler joins two halves into one block of samples; the
 * comparison handler treats each half as a block, keeps it raw in the ring and turns it into slope
 * bits. Handlers and main code meet in program.capture, where block_ready announces the data.
 */
#include "audio/capture.h"

#include <algorithm>
#include <array>
#include <span>

#include "audio/card_irq.h"
#include "audio/dma.h"
#include "audio/dsp.h"
#include "engine/slope_bits.h"
#include "engine/smoothing.h"
#include "engine/work_area.h"
#include "program/memory_map.h"

namespace sonotrace {
namespace {

constexpr uint8_t kRateHigh = 0x18;  // 0x1800 = 6144 Hz, high byte first
constexpr uint8_t kRateLow = 0x00;

static_assert(kMonitorDmaBufferBytes == 2 * kMonitorBlockSamples);
static_assert(kCompareDmaBufferBytes == 2 * 2 * kCompareHalfSamples);
// The write position moves by whole steps, so from a multiple of 512 it reaches the ring's end
// exactly and no copy straddles it.
static_assert(kInputRingBytes % kRingStepBytes == 0);

void StartCapture(Program& program, platform::FarPointer handler, uint32_t buffer_address,
                  uint16_t buffer_samples) {
  platform::Pc& pc = program.pc;
  const HardwareConfig& hardware = program.hardware;
  // Interrupts stay off until the counters, vector, DMA and DSP are all set, so the handler cannot
  // run on a half-made set-up.
  pc.DisableInterrupts();
  program.capture.pending_key = 0;
  program.capture.half_counter = 0;
  program.capture.block_ready = 0;
  HookCardInterrupt(program, handler);
  if (hardware.dma16_channel != hardware.dma8_channel) {
    ProgramDma(program, hardware.dma16_channel, kDmaModeAutoWrite, buffer_address, buffer_samples);
  } else {
    // Equal channels mean the card has no 16-bit channel of its own. The first controller counts
    // bytes, so the monitor's 468 samples become 936.
    ProgramDma(program, hardware.dma8_channel, kDmaModeAutoWrite, buffer_address,
               static_cast<uint16_t>(2 * buffer_samples));
  }
  // The DSP takes the length of one half less one, low byte first, while the DMA covers both
  // halves: 468 samples give 233, 512 give 255. That yields one interrupt per half.
  const uint16_t last = static_cast<uint16_t>(buffer_samples / 2 - 1);
  const uint8_t bytes[] = {kDspSetInputRate,
                           kRateHigh,
                           kRateLow,
                           kDsp16BitInputAuto,
                           kDspModeMonoSigned,
                           static_cast<uint8_t>(last),
                           static_cast<uint8_t>(last >> 8)};
  for (const uint8_t byte : bytes) WriteDsp(program, byte);
  UnmaskCardIrq(program);
  pc.EnableInterrupts();
}

// Samples in memory are 16-bit little-endian.
void ReadSamples(std::span<const uint8_t> bytes, std::span<int16_t> samples) {
  for (std::size_t i = 0; i < samples.size(); ++i) {
    // The cast restores the sign: the bytes FE FF make 0xFFFE, which is -2.
    samples[i] = static_cast<int16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
  }
}

}  // namespace

void StartMonitorCapture(Program& program) {
  StartCapture(program, program.handlers.monitor_capture, kMonitorDmaBufferAddress,
               static_cast<uint16_t>(kMonitorBlockSamples));
}

void StartCompareCapture(Program& program) {
  StartCapture(program, program.handlers.compare_capture, kCompareDmaBufferAddress,
               static_cast<uint16_t>(2 * kCompareHalfSamples));
}

void MonitorCaptureHandler(Program& program) {
  platform::Pc& pc = program.pc;
  CaptureState& capture = program.capture;
  AcknowledgeCardInterrupt(program);
  EndOfInterrupt(program);
  // With the card acknowledged and the end of interrupt sent, other devices can be served during
  // the copy.
  pc.EnableInterrupts();

  const std::size_t half = capture.half_counter % 2;
  constexpr std::size_t kHalfBytes = 2 * kMonitorHalfSamples;
  ReadSamples(
      pc.Ram(kMonitorDmaBufferAddress + static_cast<uint32_t>(half * kHalfBytes), kHalfBytes),
      std::span(capture.monitor_block).subspan(half * kMonitorHalfSamples, kMonitorHalfSamples));
  // Half 0 fills samples 0 to 233 and half 1 fills 234 to 467, so only the second completes a
  // block.
  if (half == 1) capture.block_ready = 1;
  ++capture.half_counter;

  if (capture.block_ready == 1) {
    // The key stays in the BIOS buffer; the menu loop empties the buffer when it takes it.
    if (const std::optional<uint16_t> key = pc.PeekKey()) capture.pending_key = *key;
  }
}

void CompareCaptureHandler(Program& program) {
  platform::Pc& pc = program.pc;
  CaptureState& capture = program.capture;
  AcknowledgeCardInterrupt(program);
  EndOfInterrupt(program);
  pc.EnableInterrupts();

  const uint32_t half = capture.half_counter % 2;
  const std::span<uint8_t> raw =
      pc.Ram(kCompareDmaBufferAddress + half * kRingStepBytes, kRingStepBytes);

  const std::span<uint8_t> ring =
      pc.Ram(kInputRingAddress + capture.ring_write_position, kRingStepBytes);
  // This copy must come before SmoothBlock, which overwrites the half in place; the ring keeps the
  // samples as captured.
  std::copy(raw.begin(), raw.end(), ring.begin());
  capture.ring_write_position = static_cast<uint16_t>(capture.ring_write_position + kRingStepBytes);
  if (capture.ring_write_position >= kInputRingBytes) capture.ring_write_position = 0;

  // The half is smoothed in place while the card fills the other one.
  SmoothBlock(program, raw);
  MakeSlopeBits(program, raw, kCompareSlopeGroups, WorkAreaOf(program).Head());

  ++capture.half_counter;
  // Set last, so that a waiter that sees the flag finds the ring and the slope bits already
  // written.
  capture.block_ready = 1;
}

bool WaitForBlock(Program& program) {
  TickWatch ticks(program);
  while ((program.capture.block_ready & 1) == 0) {
    const uint32_t seen = ticks.Seen();
    // Two seconds are 36.4 ticks, rounded up to 37. A later block clears no_input, but input_lost
    // stays set here.
    if (seen >= kBlockWaitLimitTicks) {
      program.card_status.no_input = 1;
      program.card_status.input_lost = 1;
      return false;
    }
    // Only the tick that reaches the bound ends the wait: the PC need not wake for the
    // others.
    if (seen + 1 < kBlockWaitLimitTicks) {
      program.pc.IdleNotEndedByTick();
    } else {
      program.pc.Idle();
    }
  }
  program.card_status.no_input = 0;
  return true;
}

}  // namespace sonotrace
