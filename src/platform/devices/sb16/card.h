// The virtual sound card: the DSP and mixer behind ports base + 0x00..0x0F, and the sample
// flow between the input backends, the DMA channels, the interrupt line and the output
// backend, in machine time.
//
// Time: the card moves samples in small chunks as machine time passes. It catches up to
// "now" on every port access and at its own events: one at each block end (so the block's
// interrupt comes when its last sample has moved, never earlier) and one at least every
// 10 ms of samples while a transfer or an input signal runs.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "platform/audio_io.h"
#include "platform/core/dma_channel.h"
#include "platform/core/event_queue.h"
#include "platform/core/irq_line.h"
#include "platform/core/port_device.h"
#include "platform/core/time.h"
#include "platform/devices/sb16/chunk_mix.h"
#include "platform/devices/sb16/dsp.h"
#include "platform/devices/sb16/input_stream.h"
#include "platform/devices/sb16/mixer.h"
#include "platform/devices/sb16/sb16_config.h"

namespace sonotrace::platform {

// Port offsets from the card's base.
enum Sb16Port : uint16_t {
  kSb16MixerIndex = 0x04,
  kSb16MixerData = 0x05,
  kSb16DspReset = 0x06,
  kSb16DspReadData = 0x0A,
  kSb16DspWrite = 0x0C,       // write: command or parameter; read: bit 7 set while busy
  kSb16DspReadStatus = 0x0E,  // bit 7: a data byte waits; the read acknowledges 8-bit IRQs
  kSb16DspAck16 = 0x0F,       // the read acknowledges 16-bit IRQs
};
inline constexpr uint16_t kSb16PortCount = 0x10;

// Bits of mixer register 0x82.
enum Sb16IrqStatus : uint8_t {
  kIrqStatus8Bit = 0x01,
  kIrqStatus16Bit = 0x02,
};

// The card's analogue inputs and its output. Any of them may be null (silence, nowhere);
// the inputs may all be the same object, which is then one signal on every source.
struct Sb16Audio {
  AudioInput* line = nullptr;
  AudioInput* cd = nullptr;
  AudioInput* mic = nullptr;
  AudioOutput* output = nullptr;
};

class Sb16Card final : public PortDevice, private Sb16DspListener {
 public:
  // `dma16` null (or config.dma16 kNoDmaChannel): every 16-bit transfer runs over `dma8`,
  // two bytes per sample.
  // `request_quit` is called once, when the input signal of a selected source has ended.
  Sb16Card(const Sb16Config& config, std::function<MachineTime()> now, EventQueue& events,
           IrqLine& irq, DmaChannel* dma8, DmaChannel* dma16, Sb16Audio audio,
           std::function<void()> request_quit, CardDebugLog debug_log = {});
  ~Sb16Card() override;
  Sb16Card(const Sb16Card&) = delete;
  Sb16Card& operator=(const Sb16Card&) = delete;

  uint8_t ReadPort(uint16_t offset) override;
  void WritePort(uint16_t offset, uint8_t value) override;

  // Brings the sample flow up to the machine's present time.
  void CatchUp();
  // How many chunk events a second a running transfer has at least (the samples move at
  // each and at every block end; the card also catches up at every port access). Fewer
  // events, fewer wake-ups of a live machine that sleeps; the block's interrupt keeps its
  // time whatever the number.
  static constexpr int kDefaultChunksPerSecond = 100;
  void SetChunksPerSecond(int chunks) { chunks_per_second_ = chunks > 0 ? chunks : 1; }

  // The samples a running 16-bit signed capture moves at its ticks first_tick, first_tick + 1,
  // ... (tick 1 is the transfer's first sample), into `out`; returns how many it could tell,
  // from the start of `out`. Ticks already moved come from a short history of the capture;
  // coming ones are mixed from the inputs' samples with the mixer as it is now, reading ahead
  // of the inputs as far as `out` asks and no further than an ended input's last sample.
  // Returns 0 where the coming samples cannot be told so: no such capture, a live input, a
  // source whose samples are not on the transfer's clock, a transfer that was paused or whose
  // DMA took less than a chunk, a tick older than the history. A mixer change after the call
  // makes the told samples wrong: the caller compares what it built from them with what came.
  std::size_t CaptureLookahead(int64_t first_tick, std::span<int16_t> out);
  // The samples the inputs' backends have given only to look-aheads so far (the most of any
  // input): a host that counts the samples read from an input takes them off, so that its
  // positions stay those of the samples the card has taken.
  int64_t SamplesReadAhead() const;
  // The tick of the first sample of the block the running transfer is filling (0: none runs).
  int64_t CurrentBlockFirstTick() const {
    return transfer_ ? transfer_->ticks - transfer_->moved_in_block + 1 : 0;
  }

  const Sb16Config& config() const { return config_; }
  const Sb16Mixer& mixer() const { return mixer_; }
  bool TransferRunning() const { return transfer_.has_value(); }

 private:
  // The running transfer and its sample clock: tick n of the clock (n >= 1) is when the
  // n-th sample after `origin` moves.
  struct Transfer {
    DspTransfer command;
    MachineTime origin = 0;
    int64_t ticks = 0;           // ticks done since origin
    int64_t moved_in_block = 0;  // samples of the current block that have moved
    bool paused = false;
    bool exit_after_block = false;
    // The ticks moved no longer map one to one onto the samples mixed for them (a pause, a
    // DMA that took part of a chunk): CaptureLookahead tells nothing for this transfer.
    bool lookahead_broken = false;
  };
  // A sample clock that only feeds the monitored input to the output while no transfer runs.
  struct MonitorClock {
    MachineTime origin = 0;
    int rate_hz = 0;
    int64_t ticks = 0;
  };

  // Sb16DspListener
  void OnDspReset() override;
  void OnTransferCommand(const DspTransfer& transfer) override;
  void OnPause(bool sixteen_bit) override;
  void OnContinue(bool sixteen_bit) override;
  void OnExitAutoInit(bool sixteen_bit) override;
  void OnForceInterrupt(bool sixteen_bit) override;

  void CatchUpTo(MachineTime t);
  void RunTransferTo(MachineTime t);
  void RunMonitorTo(MachineTime t);
  // What a chunk's mix is for: a capture (the capture into capture_ and, when heard, the
  // monitored input into output_samples_; it starts the selected sources), a playback (the
  // monitored input into monitor_q24_, added before rounding) or the monitored input alone
  // (into output_samples_).
  enum class MixFor { kCapture, kPlayback, kMonitor };
  // A chunk's mix decoded from the mixer and the started streams, kept for the next chunks
  // until a mixer write or a stream's start changes what it was decoded from. A capture's
  // plan is decoded after it has started the selected sources: while it is valid, they all
  // have started.
  struct MixPlan {
    bool valid = false;
    bool monitor = false;  // the monitored input is heard
    std::array<bool, kSb16SourceCount> started{};
    Sb16StreamFactors per_stream;
  };
  void DecodeMix(MixPlan& plan, MachineTime origin, int rate_hz, int64_t first_tick, bool capture);
  void InvalidateMixPlans() {
    for (MixPlan& plan : mix_plans_) plan.valid = false;
  }
  // Mixes the sources for `count` ticks of a clock, from tick `first_tick`. Returns whether
  // the monitored input is heard.
  bool MixInputs(MachineTime origin, int rate_hz, int64_t first_tick, int count, MixFor mix_for);
  void MoveCaptureChunk(int count, bool heard);
  void MovePlaybackChunk(int count, bool heard);
  void EndOfBlock();
  DmaChannel* ChannelFor(bool sixteen_bit) const;
  bool MonitorHeard() const;
  void UpdateMonitorClock(MachineTime at);
  void ReportPort(uint16_t offset, const char* access);
  void RaiseStatus(uint8_t bits);
  void AcknowledgeStatus(uint8_t bits);
  // Requests the quit when a selected source's signal has ended. While a capture runs, its
  // blocks tell the end instead (RunTransferTo): the end of the block that holds the input's
  // last sample, so how many blocks a program gets does not depend on when it happens to
  // read the card. (Inline: every catch-up asks.)
  void CheckInputEnded() {
    const bool capture_runs = transfer_ && transfer_->command.input && !transfer_->paused;
    if (!quit_requested_ && !capture_runs) QuitIfSelectedInputEnded();
  }
  void QuitIfSelectedInputEnded();
  // Whether a selected input has ended with its last sample at or before time `t`.
  bool InputEndsBy(MachineTime t) const;
  void RequestInputEndQuit();
  void ScheduleNextEvent();
  uint8_t ReadMixer();
  void WriteMixer(uint8_t value);
  void Log(const char* format, unsigned value) const;

  Sb16Config config_;
  std::function<MachineTime()> now_;
  EventQueue& events_;
  IrqLine& irq_;
  DmaChannel* dma8_ = nullptr;
  DmaChannel* dma16_ = nullptr;
  AudioOutput* output_ = nullptr;
  std::function<void()> request_quit_;
  CardDebugLog debug_log_;

  Sb16Mixer mixer_;
  Sb16Dsp dsp_;
  uint8_t mixer_index_ = 0;
  uint8_t irq_status_ = 0;

  // One stream per distinct input object; each source names its stream or none (silence).
  std::vector<Sb16InputStream> streams_;
  std::array<int, kSb16SourceCount> source_stream_{-1, -1, -1};
  bool quit_requested_ = false;

  std::optional<Transfer> transfer_;
  std::optional<MonitorClock> monitor_clock_;
  MachineTime clock_time_ = 0;  // the sample flow is complete up to here
  bool catching_up_ = false;

  int chunks_per_second_ = kDefaultChunksPerSecond;
  std::optional<EventQueue::EventId> event_id_;
  MachineTime event_due_ = 0;
  // The next 10 ms look at the inputs while an input signal runs.
  std::optional<MachineTime> housekeeping_due_;
  std::array<bool, kSb16PortCount> port_reported_{};

  std::array<MixPlan, 2> mix_plans_;  // for other chunks, for captures

  // Per-chunk work areas, sized once.
  std::vector<MachineTime> tick_times_;
  std::vector<int64_t> monitor_q24_;
  std::vector<int16_t> capture_;
  std::vector<int16_t> output_samples_;
  std::vector<uint8_t> bytes_;
  // Per stream, its samples of a chunk when they are not kept side by side in the stream.
  std::vector<int16_t> gathered_;
  // The running capture's last samples, tick t at t % size (CaptureLookahead).
  static constexpr int64_t kCaptureHistorySamples = 1'024;
  std::vector<int16_t> capture_history_;
};

}  // namespace sonotrace::platform
