// One minute of file input (44.1 kHz stereo) through the resampler, and through the sound
// card into a capture buffer with an interrupt per block, as fast as the machine jumps
// from event to event. The "x_realtime" counter is machine seconds per wall second.
#include <benchmark/benchmark.h>
#include <sndfile.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <numbers>
#include <string>
#include <vector>

#include "host/audio/audio_file_input.h"
#include "platform/core/dma_channel.h"
#include "platform/core/event_queue.h"
#include "platform/core/irq_line.h"
#include "platform/devices/sb16/card.h"

namespace {

using sonotrace::platform::MachineTime;

constexpr int kFileRateHz = 44100;
constexpr int kFileSeconds = 60;
constexpr int kCardRateHz = 6144;
// At 6144 Hz a block of 256 samples lasts 1/24 s, so the minute holds 1440 blocks.
constexpr int kBlockSamples = 256;

// A minute of a slow sweep over a quiet tone, written once per run of the benchmarks.
const std::string& MinuteFile() {
  static const std::string path = [] {
    // The process id in the name keeps two runs at the same time from writing one file.
    const auto file = std::filesystem::temp_directory_path() /
                      ("sonotrace_bench_minute_" + std::to_string(getpid()) + ".wav");
    SF_INFO info{};
    info.samplerate = kFileRateHz;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* out = sf_open(file.c_str(), SFM_WRITE, &info);
    std::vector<int16_t> frames(2 * kFileRateHz);
    for (int second = 0; second < kFileSeconds; ++second) {
      for (int i = 0; i < kFileRateHz; ++i) {
        const double t = second + static_cast<double>(i) / kFileRateHz;
        // The sweep's frequency is the derivative of its phase, 200 + 80 t: it climbs from 200 Hz
        // to 5000 Hz and passes half the card's rate (3072 Hz) at about 36 s. The amplitudes add
        // up to 0.5, so no sample exceeds half of full scale and the cast cannot overflow.
        const double x = 0.4 * std::sin(2 * std::numbers::pi * (200 + 40 * t) * t) +
                         0.1 * std::sin(2 * std::numbers::pi * 1000 * t);
        frames[2 * i] = frames[2 * i + 1] = static_cast<int16_t>(std::lround(x * 32767));
      }
      sf_writef_short(out, frames.data(), kFileRateHz);
    }
    sf_close(out);
    std::atexit([] { std::filesystem::remove(MinuteFile()); });
    return file.string();
  }();
  return path;
}

// An auto-initialising channel over a small capture buffer.
class RingDma final : public sonotrace::platform::DmaChannel {
 public:
  bool Ready() const override { return true; }
  std::size_t WriteToMemory(std::span<const uint8_t> bytes) override {
    for (uint8_t b : bytes) {
      // The position wraps as soon as it reaches the end, so it is a valid index before every
      // store. With 16-bit mono samples a block is 512 bytes, and the 1024-byte buffer wraps after
      // two blocks.
      buffer_[at_++] = b;
      if (at_ == buffer_.size()) at_ = 0;
    }
    return bytes.size();
  }
  std::size_t ReadFromMemory(std::span<uint8_t> bytes) override { return bytes.size(); }
  bool TakeTerminalCount() override { return false; }

 private:
  std::vector<uint8_t> buffer_ = std::vector<uint8_t>(4 * kBlockSamples);
  std::size_t at_ = 0;
};

// Raising only sets a flag, which the event loop polls and clears in place of a processor; raises
// that come before it looks merge into one. Lower leaves the flag alone.
class CountingIrq final : public sonotrace::platform::IrqLine {
 public:
  void Raise() override { pending = true; }
  void Lower() override {}
  bool pending = false;
};

void BM_FileThroughResampler(benchmark::State& state) {
  std::vector<int16_t> chunk(kBlockSamples);
  for (auto _ : state) {
    std::string error;
    // Reading uses the input up, so each round opens the file afresh.
    auto input = sonotrace::host::AudioFileInput::Open(MinuteFile(), &error);
    if (!input) {
      state.SkipWithError(error.c_str());
      return;
    }
    input->Start(kCardRateHz);
    int64_t samples = 0;
    while (!input->Finished()) samples += static_cast<int64_t>(input->Read(chunk));
    benchmark::DoNotOptimize(samples);
  }
  state.counters["x_realtime"] = benchmark::Counter(
      static_cast<double>(kFileSeconds) * static_cast<double>(state.iterations()),
      benchmark::Counter::kIsRate);
}
// UseRealTime makes the rate counter divide by wall time instead of processor time: 10 rounds of
// 60 s in 2 s of wall time show 300.
BENCHMARK(BM_FileThroughResampler)->Unit(benchmark::kMillisecond)->UseRealTime();

// Machine time is the local `now`, which the card reads through a callback and only the event loop
// moves. Nothing waits for real time, so a round costs just the work of the events.
void BM_FileThroughCard(benchmark::State& state) {
  using namespace sonotrace::platform;
  int64_t interrupts = 0;
  for (auto _ : state) {
    std::string error;
    auto input = sonotrace::host::AudioFileInput::Open(MinuteFile(), &error);
    if (!input) {
      state.SkipWithError(error.c_str());
      return;
    }
    EventQueue events;
    MachineTime now = 0;
    CountingIrq irq;
    RingDma dma;
    bool quit = false;
    // The card is declared after the input, queue, interrupt line and channel it is given, so it
    // is destroyed before them.
    Sb16Card card(
        Sb16Config{}, [&] { return now; }, events, irq, nullptr, &dma,
        Sb16Audio{input.get(), input.get(), input.get(), nullptr}, [&] { quit = true; });
    auto out = [&](uint16_t port, uint8_t value) { card.WritePort(port, value); };
    auto mixer = [&](uint8_t index, uint8_t value) {
      out(kSb16MixerIndex, index);
      out(kSb16MixerData, value);
    };
    out(kSb16DspReset, 1);
    out(kSb16DspReset, 0);
    // A write to mixer register 0 resets the mixer, so it has to come before the settings below.
    mixer(0x00, 0x18);
    for (uint8_t reg : {0x3D, 0x3E}) mixer(reg, 0x18);
    for (uint8_t reg : {0x38, 0x39}) mixer(reg, 0xB0);
    for (uint8_t reg : {0x3F, 0x40}) mixer(reg, 0xC0);
    // Two DSP commands in a row: 0x42 sets the input rate, high byte first (0x1800 = 6144), and
    // 0xBE starts 16-bit auto-initialising input. Its mode 0x10 is signed mono, and its length is
    // low byte first and one less than the count: 0x00FF means 256 samples per interrupt.
    for (uint8_t byte : {0x42, 0x18, 0x00, 0xBE, 0x10, 0xFF, 0x00}) out(kSb16DspWrite, byte);
    while (!quit) {
      const auto next = events.NextDue();
      // With no event left, time could not move on and the loop would never end.
      if (!next) break;
      // The clock is set before the events run, so the card sees the time at which they are due.
      now = *next;
      events.RunDue(now);
      if (irq.pending) {
        // The handler: read the status, acknowledge the 16-bit interrupt.
        irq.pending = false;
        // The index write selects the register that the next data read returns, so the two must
        // stay together and in this order.
        out(kSb16MixerIndex, kMixerIrqStatus);
        card.ReadPort(kSb16MixerData);
        card.ReadPort(kSb16DspAck16);
        ++interrupts;
      }
    }
  }
  state.counters["x_realtime"] = benchmark::Counter(
      static_cast<double>(kFileSeconds) * static_cast<double>(state.iterations()),
      benchmark::Counter::kIsRate);
  // The interrupts are summed over all rounds, so the division gives the blocks of one pass
  // through the file.
  state.counters["blocks"] =
      benchmark::Counter(static_cast<double>(interrupts) / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_FileThroughCard)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
