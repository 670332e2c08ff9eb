// One sound card on a test bench: a manual machine clock, an interrupt recorder, 1 MiB of
// physical memory behind an 8-bit and a 16-bit fake DMA channel, and the port sequences a
// program uses to talk to the card (reset, DSP bytes, mixer, the capture and transfer
// starts).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/devices/sb16/card.h"
#include "support/fake_dma_channel.h"
#include "support/irq_recorder.h"
#include "support/test_machine_clock.h"

namespace sonotrace::test_support {

inline constexpr platform::MachineTime kMicrosecond = platform::kNanosPerMicrosecond;
inline constexpr platform::MachineTime kMillisecond = 1000 * kMicrosecond;
inline constexpr platform::MachineTime kSecond = platform::kNanosPerSecond;
inline constexpr int kProgramRateHz = 6144;

// The tick time of sample `n` (counted from 1) of a clock at `rate_hz` started at `start`.
inline platform::MachineTime SampleTime(platform::MachineTime start, int64_t n,
                                        int rate_hz = kProgramRateHz) {
  return platform::TimeOfTick(start, n, rate_hz);
}

class Sb16Rig {
 public:
  struct Options {
    platform::Sb16Config config;
    platform::Sb16Audio audio;
    bool with_dma16_channel = true;  // false: the card's 16-bit transfers use the 8-bit one
  };
  explicit Sb16Rig(Options options);
  Sb16Rig() : Sb16Rig(Options{}) {}

  TestMachineClock clock;
  IrqRecorder irq{clock.NowFunction()};
  std::vector<uint8_t> memory = std::vector<uint8_t>(1 << 20);
  FakeDmaChannel dma8{memory, false};
  FakeDmaChannel dma16{memory, true};
  std::vector<std::string> log;
  int quit_requests = 0;
  std::unique_ptr<platform::Sb16Card> card;

  // Port access relative to the card's base.
  uint8_t In(uint16_t offset) { return card->ReadPort(offset); }
  void Out(uint16_t offset, uint8_t value) { card->WritePort(offset, value); }

  // The reset routine of a DOS program: 1, a short wait, 0, then up to 65,536 reads of the
  // status port, taking data bytes until one is 0xAA. `per_poll` passes between reads.
  bool ResetDsp(platform::MachineTime per_poll = 0);
  void WriteDsp(uint8_t value);
  // Waits (bounded) for a data byte; fails the test when none comes.
  uint8_t ReadDsp();
  uint8_t ReadMixer(uint8_t index);
  void WriteMixer(uint8_t index, uint8_t value);
  // The program's mixer set-up: source 0 line, 1 CD, 2 microphone; volumes 0..31.
  void ApplyMixerSettings(int source, int input_volume, int output_volume);

  // Reads mixer 0x82 and the acknowledge port it names, as an interrupt handler does.
  void AcknowledgeInterrupt();
  // Calls `handler` after each batch of events in which the card raised its line.
  void OnInterrupt(std::function<void()> handler);

  // A 16-bit mono signed capture at 6144 Hz, auto-initialise, blocks of `block_samples`,
  // into a buffer of two blocks at `physical_address` (DMA mode 0x54). On a card without a
  // 16-bit channel the 8-bit channel is programmed in bytes.
  void StartCapture16(uint32_t physical_address, int block_samples);
  // One-shot transfers of `samples` samples, DMA mode 0x48 (play) or 0x44 (record).
  void StartPlayback16(uint32_t physical_address, int samples);
  void StartRecord16(uint32_t physical_address, int samples);
  void StartPlayback8(uint32_t physical_address, int samples);
  // A one-shot mono recording of `samples` samples in any of the card's formats (the 8-bit
  // channel for 8-bit samples).
  void StartRecord(uint32_t physical_address, int samples, bool sixteen_bit, bool is_signed);

  // Runs a comparison-style capture (blocks of 256 samples into a two-half buffer) for
  // `blocks` interrupts and returns the samples in the order the halves filled.
  std::vector<int16_t> CaptureBlocks(int blocks, uint32_t physical_address = 0x1'0000);

  FakeDmaChannel& Channel16() { return with_dma16_channel_ ? dma16 : dma8; }
  int16_t SampleAt(uint32_t physical_address) const {
    return static_cast<int16_t>(memory[physical_address] | (memory[physical_address + 1] << 8));
  }

 private:
  void SendRateAndTransfer(uint8_t rate_command, uint8_t transfer_command, uint8_t mode,
                           int samples);
  bool with_dma16_channel_ = true;
};

}  // namespace sonotrace::test_support
