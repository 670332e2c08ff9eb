/*
 * Moves samples between the inputs, the DMA channels and the output as machine time passes, and
 * raises the interrupt at block ends. A port access, CatchUp or the card's own queued event first
 * calls CatchUpTo, which runs the transfer, then the monitor clock, then the input streams, and
 * only then moves clock_time_ on; each of them finishes with ScheduleNextEvent, which keeps at
 * most one event queued. The DSP answers port writes through the On... handlers, which change
 * transfer_ at clock_time_. For each chunk, MixInputs leaves its result in shared work buffers
 * that the caller must use before the next mix.
 */
#include "platform/devices/sb16/card.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <utility>

#include "platform/devices/sb16/chunk_mix.h"
#include "platform/devices/sb16/gain_curve.h"
#include "platform/devices/sb16/tick_times.h"

namespace sonotrace::platform {
namespace {

// Samples moved per step of the catch-up; a block end always ends a step.
constexpr int kChunkSamples = 256;
// The card looks at its inputs and DMA at least this often while anything runs.
constexpr MachineTime kHousekeepingPeriod = 10'000 * kNanosPerMicrosecond;

constexpr uint8_t kUnmodelledPortValue = 0xFF;
constexpr uint8_t kAck16ReadValue = 0xFF;
// Mixer indexes from here up are answered by the card itself and never reach mixer_.
constexpr uint8_t kFirstCardRegister = kMixerIrqSetting;

// Unsigned formats have their top bit flipped to become signed, and 8-bit samples are scaled to
// the 16-bit range: unsigned 0xFF becomes 0x7F, so 127 * 256 = 32,512, and unsigned 0x00 becomes
// -32,768. A 16-bit sample reads two bytes, so both must be there.
int16_t DecodeSample(const uint8_t* bytes, bool sixteen_bit, bool is_signed) {
  if (sixteen_bit) {
    uint16_t word = static_cast<uint16_t>(bytes[0] | (bytes[1] << 8));
    if (!is_signed) word ^= 0x8000;
    return static_cast<int16_t>(word);
  }
  const uint8_t byte = is_signed ? bytes[0] : static_cast<uint8_t>(bytes[0] ^ 0x80);
  return static_cast<int16_t>(static_cast<int8_t>(byte) * 256);
}

// The samples as the converter puts them on the bus, little-endian; each format is its own
// loop. 16-bit signed samples on a little-endian host are their own bytes: no copy.
std::span<const uint8_t> EncodeSamples(std::span<const int16_t> samples, bool sixteen_bit,
                                       bool is_signed, uint8_t* bytes) {
  // `bytes` needs room for two bytes per sample in the 16-bit formats and one in the 8-bit ones.
  // The result may point into `samples` instead of `bytes`, so it holds only while both stay
  // unchanged.
  const std::size_t count = samples.size();
  if (sixteen_bit && is_signed && std::endian::native == std::endian::little) {
    return {reinterpret_cast<const uint8_t*>(samples.data()), 2 * count};
  }
  if (sixteen_bit) {
    const uint16_t flip = is_signed ? 0 : 0x8000;
    for (std::size_t k = 0; k < count; ++k) {
      const auto word = static_cast<uint16_t>(static_cast<uint16_t>(samples[k]) ^ flip);
      bytes[2 * k] = static_cast<uint8_t>(word);
      bytes[2 * k + 1] = static_cast<uint8_t>(word >> 8);
    }
    return {bytes, 2 * count};
  }
  // The 8-bit converter keeps the high byte.
  const uint8_t flip = is_signed ? 0 : 0x80;
  for (std::size_t k = 0; k < count; ++k) {
    // The low byte is dropped without rounding: -1 (0xFFFF) becomes 0xFF signed or 0x7F unsigned,
    // and 0 becomes 0x00 or 0x80.
    bytes[k] = static_cast<uint8_t>((static_cast<uint16_t>(samples[k]) >> 8) ^ flip);
  }
  return {bytes, count};
}

}  // namespace

// mixer_ and dsp_ take the members config_ and debug_log_, not the parameters, one of which has
// been moved from. That relies on the class declaring those members before them.
Sb16Card::Sb16Card(const Sb16Config& config, std::function<MachineTime()> now, EventQueue& events,
                   IrqLine& irq, DmaChannel* dma8, DmaChannel* dma16, Sb16Audio audio,
                   std::function<void()> request_quit, CardDebugLog debug_log)
    : config_(config),
      now_(std::move(now)),
      events_(events),
      irq_(irq),
      dma8_(dma8),
      dma16_(dma16),
      output_(audio.output),
      request_quit_(std::move(request_quit)),
      debug_log_(std::move(debug_log)),
      mixer_(debug_log_),
      dsp_(config_, *this, debug_log_) {
  // Sources that share an input object share one stream, so the object is read once for all of
  // them. With line and cd the same object and mic another, source_stream_ becomes {0, 0, 1}; a
  // null input leaves its source at -1.
  const std::array<AudioInput*, kSb16SourceCount> inputs = {audio.line, audio.cd, audio.mic};
  std::array<AudioInput*, kSb16SourceCount> distinct{};
  for (int source = 0; source < kSb16SourceCount; ++source) {
    if (inputs[source] == nullptr) continue;
    int found = -1;
    for (int s = 0; s < static_cast<int>(streams_.size()); ++s) {
      if (distinct[s] == inputs[source]) found = s;
    }
    if (found < 0) {
      found = static_cast<int>(streams_.size());
      distinct[found] = inputs[source];
      streams_.emplace_back(inputs[source]);
    }
    source_stream_[source] = found;
  }
  capture_.resize(kChunkSamples);
  monitor_q24_.resize(kChunkSamples);
  output_samples_.resize(kChunkSamples);
  tick_times_.resize(kChunkSamples);
  // One row of kChunkSamples per stream, since the rows of all streams must stand at the same time
  // until the chunk is mixed.
  gathered_.resize(kSb16SourceCount * kChunkSamples);
  bytes_.resize(2 * kChunkSamples);
  capture_history_.resize(static_cast<std::size_t>(kCaptureHistorySamples));
  // The sample flow begins at construction, so the first catch-up does not run from time 0.
  clock_time_ = now_();
}

Sb16Card::~Sb16Card() {
  // The queued event captures `this`, so it must not outlive the card.
  if (event_id_) events_.Cancel(*event_id_);
}

// --- Ports ---

uint8_t Sb16Card::ReadPort(uint16_t offset) {
  // Catching up first means that a block which ended since the last access has already set its
  // status bit when this read looks at it. It also makes clock_time_ the present for the DSP calls
  // below.
  CatchUpTo(now_());
  uint8_t value = kUnmodelledPortValue;
  switch (offset) {
    case kSb16MixerIndex:
      value = mixer_index_;
      break;
    case kSb16MixerData:
      value = ReadMixer();
      break;
    case kSb16DspReadData:
      value = dsp_.ReadData(clock_time_);
      break;
    case kSb16DspWrite:
      value = dsp_.ReadWriteStatus(clock_time_);
      break;
    case kSb16DspReadStatus:
      value = dsp_.ReadDataStatus(clock_time_);
      // The acknowledge comes after the catch-up, so it also clears a block end that the catch-up
      // has just raised.
      AcknowledgeStatus(kIrqStatus8Bit);
      break;
    case kSb16DspAck16:
      value = kAck16ReadValue;
      AcknowledgeStatus(kIrqStatus16Bit);
      break;
    default:
      ReportPort(offset, "read");
      break;
  }
  ScheduleNextEvent();
  return value;
}

void Sb16Card::WritePort(uint16_t offset, uint8_t value) {
  CatchUpTo(now_());
  switch (offset) {
    case kSb16MixerIndex:
      mixer_index_ = value;
      break;
    case kSb16MixerData:
      WriteMixer(value);
      break;
    case kSb16DspReset:
      dsp_.WriteReset(value, clock_time_);
      break;
    case kSb16DspWrite:
      dsp_.WriteCommand(value, clock_time_);
      break;
    default:
      ReportPort(offset, "write");
      break;
  }
  // The write may have started, paused or ended a transfer or changed what is heard.
  // ScheduleNextEvent looks at monitor_clock_, so that is settled first.
  UpdateMonitorClock(clock_time_);
  ScheduleNextEvent();
}

void Sb16Card::CatchUp() {
  CatchUpTo(now_());
  ScheduleNextEvent();
}

uint8_t Sb16Card::ReadMixer() {
  switch (mixer_index_) {
    case kMixerIrqSetting:
      return IrqSettingBits(config_.irq);
    case kMixerDmaSetting:
      return DmaSettingBits(config_.dma8, config_.dma16);
    case kMixerIrqStatus:
      return irq_status_;
    default:
      return mixer_index_ >= kFirstCardRegister ? 0 : mixer_.Read(mixer_index_);
  }
}

void Sb16Card::WriteMixer(uint8_t value) {
  if (mixer_index_ >= kFirstCardRegister) {
    Log("mixer: register 0x%02X is read-only or not modelled; write ignored", mixer_index_);
    return;
  }
  mixer_.Write(mixer_index_, value);
  // The plans hold factors decoded from the old register values, so the next chunk must decode
  // them again. The write may also have selected a source whose signal is already over, hence the
  // check that follows.
  InvalidateMixPlans();
  CheckInputEnded();
}

void Sb16Card::ReportPort(uint16_t offset, const char* access) {
  // One flag serves reads and writes, so an offset is reported once whichever comes first. Offsets
  // beyond the table have no flag and are reported each time.
  if (offset < port_reported_.size() && port_reported_[offset]) return;
  if (offset < port_reported_.size()) port_reported_[offset] = true;
  if (!debug_log_) return;
  char text[96];
  std::snprintf(text, sizeof text, "sound card: %s of port base + 0x%02X is not modelled", access,
                static_cast<unsigned>(offset));
  debug_log_(text);
}

// --- DSP events ---

void Sb16Card::OnDspReset() {
  // The transfer is dropped without going through EndOfBlock, so a block cut short raises no
  // interrupt. Pending status of both widths goes too, and the line is lowered only if it was up.
  transfer_.reset();
  if (irq_status_ != 0) {
    irq_status_ = 0;
    irq_.Lower();
  }
}

void Sb16Card::OnTransferCommand(const DspTransfer& transfer) {
  if (transfer_)
    Log("DSP: a new transfer replaces the running one (%u samples moved)",
        static_cast<unsigned>(transfer_->moved_in_block));
  if (ChannelFor(transfer.sixteen_bit) == nullptr) {
    Log("DSP: no DMA channel for a %u-bit transfer; it cannot move", transfer.sixteen_bit ? 16 : 8);
  }
  // The transfer's own clock carries the monitored input from now on; two clocks must not both
  // write to the output.
  monitor_clock_.reset();
  // Tick 1 lies one sample period after the command, so nothing moves at the command itself.
  transfer_ = Transfer{.command = transfer, .origin = clock_time_};
}

void Sb16Card::OnPause(bool sixteen_bit) {
  if (!transfer_ || transfer_->command.sixteen_bit != sixteen_bit) {
    Log("DSP: pause of %u-bit DMA while no such transfer runs", sixteen_bit ? 16 : 8);
    return;
  }
  // Only the clock stops: moved_in_block keeps its value so that OnContinue can finish the block.
  transfer_->paused = true;
}

void Sb16Card::OnContinue(bool sixteen_bit) {
  if (!transfer_ || !transfer_->paused || transfer_->command.sixteen_bit != sixteen_bit) {
    Log("DSP: continue of %u-bit DMA while no such transfer is paused", sixteen_bit ? 16 : 8);
    return;
  }
  // The sample clock restarts now; the block carries on where it stopped.
  transfer_->paused = false;
  transfer_->lookahead_broken = true;  // tick numbers start again
  // Since moved_in_block is kept, a 1,000-sample block paused after 300 samples ends at tick 700
  // of the new origin.
  transfer_->origin = clock_time_;
  transfer_->ticks = 0;
}

void Sb16Card::OnExitAutoInit(bool sixteen_bit) {
  if (transfer_ && transfer_->command.sixteen_bit == sixteen_bit) {
    // This only marks the transfer; EndOfBlock reads the mark, so the current block still moves in
    // full and raises its interrupt.
    transfer_->exit_after_block = true;
  }
}

void Sb16Card::OnForceInterrupt(bool sixteen_bit) {
  RaiseStatus(sixteen_bit ? kIrqStatus16Bit : kIrqStatus8Bit);
}

// --- Sample flow ---

void Sb16Card::CatchUpTo(MachineTime t) {
  // The flag stops a callback that touches the card during a catch-up (the quit request, for one)
  // from running the same ticks twice. A time at or before clock_time_ does nothing.
  if (catching_up_ || t <= clock_time_) return;
  catching_up_ = true;
  // The transfer goes first because one that ends before `t` starts the monitor clock at its end,
  // and RunMonitorTo then fills the rest of the span up to `t`.
  RunTransferTo(t);
  RunMonitorTo(t);
  for (Sb16InputStream& stream : streams_) stream.AdvanceTo(t);
  // Set before the two calls below: CheckInputEnded measures the inputs against clock_time_.
  clock_time_ = t;
  UpdateMonitorClock(clock_time_);
  CheckInputEnded();
  catching_up_ = false;
}

void Sb16Card::RunTransferTo(MachineTime t) {
  // The ticks due by `t` (-1: not worked out yet), again after a block end (which may end the
  // transfer or, through the quit request, let another one start).
  int64_t due = -1;
  while (transfer_ && !transfer_->paused) {
    Transfer& x = *transfer_;
    const int rate = x.command.rate_hz;
    if (due < 0) due = TicksElapsed(x.origin, t, rate);
    if (due <= x.ticks) break;
    // A chunk stops at the ticks due, the block end or the buffer size, whichever is nearest. With
    // 1,000 ticks due and 600-sample auto-init blocks the chunks are 256, 256 and 88, then, in the
    // next block, 256 and 144.
    const int count = static_cast<int>(std::min<int64_t>(
        {due - x.ticks, x.command.block_samples - x.moved_in_block, kChunkSamples}));
    const bool heard = MixInputs(x.origin, rate, x.ticks + 1, count,
                                 x.command.input ? MixFor::kCapture : MixFor::kPlayback);
    if (x.command.input) {
      MoveCaptureChunk(count, heard);
    } else {
      MovePlaybackChunk(count, heard);
    }
    // Ticks count time, while moved_in_block counts what the DMA moved. When the channel takes
    // less than a chunk the clock runs on and the block end comes later; without a channel it
    // never comes.
    x.ticks += count;
    if (x.moved_in_block == x.command.block_samples) {
      // Worked out before EndOfBlock, which may destroy the transfer that `x` refers to; `x` must
      // not be used after that call. The block's interrupt is raised before the quit is requested.
      const bool input_ended = x.command.input && InputEndsBy(TimeOfTick(x.origin, x.ticks, rate));
      EndOfBlock();
      if (input_ended) RequestInputEndQuit();
      due = -1;
    }
  }
}

void Sb16Card::DecodeMix(MixPlan& plan, MachineTime origin, int rate_hz, int64_t first_tick,
                         bool capture) {
  const Sb16MixFactors& factors = mixer_.factors();
  if (capture) {
    // A source starts with the first capture that reads it; monitoring alone does not.
    for (int source = 0; source < kSb16SourceCount; ++source) {
      const int index = source_stream_[source];
      if (index >= 0 && factors.selected[source] && !streams_[index].started()) {
        // The stream is tied to this transfer's clock from the tick before the chunk, so that
        // later chunks of the transfer find it with OnClock and need no tick times.
        streams_[index].StartOnClock(origin, first_tick - 1, rate_hz);
        // Both plans are dropped because the other one may still count this stream as not started;
        // this one becomes valid again at the end.
        InvalidateMixPlans();
      }
    }
  }
  // Read after the loop above, since a stream that has just started can make the monitor heard.
  plan.monitor = MonitorHeard();
  plan.started = {};
  for (std::size_t s = 0; s < streams_.size(); ++s) plan.started[s] = streams_[s].started();
  plan.per_stream = FactorsPerStream(factors, source_stream_, plan.started, capture, plan.monitor);
  plan.valid = true;
}

bool Sb16Card::MixInputs(MachineTime origin, int rate_hz, int64_t first_tick, int count,
                         MixFor mix_for) {
  const bool capture = mix_for == MixFor::kCapture;
  // Playback and monitoring share plan 0: neither starts a source, and both are decoded with
  // `capture` false.
  MixPlan& plan = mix_plans_[capture ? 1 : 0];
  if (!plan.valid) DecodeMix(plan, origin, rate_hz, first_tick, capture);
  if (count <= 0) return false;
  const bool monitor = plan.monitor;
  if (!capture && !monitor) {
    // RunMonitorTo writes output_samples_ whatever the result, so it must hold silence here;
    // playback goes by the returned false instead.
    if (mix_for == MixFor::kMonitor) std::fill_n(output_samples_.begin(), count, int16_t{0});
    return false;
  }
  // Each started stream's sample at the chunk's last tick: read through for the mix and
  // released up to after it. Tick times only for a stream started on another clock (an
  // earlier transfer, another rate, the monitor clock): on its own clock a tick maps to its
  // sample by an addition.
  const std::size_t stream_count = streams_.size();
  const std::array<bool, kSb16SourceCount>& started = plan.started;
  std::array<bool, kSb16SourceCount> on_clock{};
  std::array<int64_t, kSb16SourceCount> last{};
  bool have_tick_times = false;
  for (std::size_t s = 0; s < stream_count; ++s) {
    if (!started[s]) continue;
    const Sb16InputStream& stream = streams_[s];
    on_clock[s] = stream.OnClock(origin, rate_hz);
    if (on_clock[s]) {
      last[s] = stream.IndexOfTick(first_tick + count - 1);
      continue;
    }
    if (!have_tick_times) {
      FillTickTimes(origin, first_tick, rate_hz,
                    std::span<MachineTime>(tick_times_.data(), static_cast<std::size_t>(count)));
      have_tick_times = true;
    }
    last[s] = stream.IndexAt(tick_times_[count - 1]);
  }
  const Sb16StreamFactors& per_stream = plan.per_stream;

  Sb16MixTerms capture_terms;
  Sb16MixTerms monitor_terms;
  for (std::size_t s = 0; s < stream_count; ++s) {
    // A stream that adds nothing to either mix is not read here, though the last loop still
    // releases it.
    if (per_stream.capture_q24[s] == 0 && per_stream.monitor_q24[s] == 0) continue;
    Sb16InputStream& stream = streams_[s];
    stream.ReadThrough(last[s]);
    // The chunk's samples of this stream: kept samples in place when ticks map to them
    // (read through the last tick's sample, so all `count` are there), else gathered.
    const int16_t* samples = nullptr;
    int16_t* gathered = gathered_.data() + s * kChunkSamples;
    if (on_clock[s]) {
      const int64_t first = stream.IndexOfTick(first_tick);
      // A negative index has no kept address, so such a chunk is looked up tick by tick.
      samples = first >= 0 ? stream.KeptFrom(first) : nullptr;
      if (samples == nullptr) {
        for (int k = 0; k < count; ++k) gathered[k] = stream.SampleAt(first + k);
        samples = gathered;
      }
    } else {
      // Where the rates differ, neighbouring ticks may land on the same sample or skip some.
      for (int k = 0; k < count; ++k) gathered[k] = stream.SampleAt(stream.IndexAt(tick_times_[k]));
      samples = gathered;
    }
    capture_terms.Add(samples, per_stream.capture_q24[s]);
    monitor_terms.Add(samples, per_stream.monitor_q24[s]);
  }
  // Mixed before the streams release their kept samples, which moves them.
  const auto chunk = static_cast<std::size_t>(count);
  if (capture) MixToPcm16(capture_terms.terms(), std::span<int16_t>(capture_.data(), chunk));
  if (monitor && mix_for == MixFor::kPlayback) {
    MixToQ24(monitor_terms.terms(), std::span<int64_t>(monitor_q24_.data(), chunk));
  } else if (monitor) {
    MixToPcm16(monitor_terms.terms(), std::span<int16_t>(output_samples_.data(), chunk));
  }
  for (std::size_t s = 0; s < stream_count; ++s) {
    if (started[s]) streams_[s].Release(last[s]);
  }
  return monitor;
}

void Sb16Card::MoveCaptureChunk(int count, bool heard) {
  Transfer& x = *transfer_;
  const bool sixteen = x.command.sixteen_bit;
  const int bytes_per_sample = sixteen ? 2 : 1;
  const std::span<const int16_t> samples(capture_.data(), static_cast<std::size_t>(count));
  const std::span<const uint8_t> bytes =
      EncodeSamples(samples, sixteen, x.command.is_signed, bytes_.data());
  DmaChannel* channel = ChannelFor(sixteen);
  // A missing channel counts as one that accepts nothing: the clock and the monitored output go
  // on, but the block stands still.
  const std::size_t accepted = channel ? channel->WriteToMemory(bytes) : 0;
  if (accepted % bytes_per_sample != 0) {
    Log("DSP: the DMA channel took half a sample (%u bytes); the byte is lost",
        static_cast<unsigned>(accepted));
  }
  // Whole samples only: 5 bytes taken of a 16-bit chunk count as 2 samples.
  x.moved_in_block += static_cast<int64_t>(accepted) / bytes_per_sample;
  if (accepted != bytes.size()) x.lookahead_broken = true;
  for (int k = 0; k < count; ++k) {
    // x.ticks is still the tick before this chunk, as RunTransferTo adds `count` only after this
    // call. The slot is reused every 1,024 ticks, so tick 1,025 replaces tick 1.
    const int64_t tick = x.ticks + 1 + k;
    capture_history_[static_cast<std::size_t>(tick % kCaptureHistorySamples)] = samples[k];
  }
  // MixInputs has put the monitored input, rounded, into output_samples_.
  if (heard) {
    // `heard` implies an output, because MonitorHeard is false without one.
    output_->Write(std::span<const int16_t>(output_samples_.data(), count), x.command.rate_hz);
  }
}

std::size_t Sb16Card::CaptureLookahead(int64_t first_tick, std::span<int16_t> out) {
  if (!transfer_ || out.empty()) return 0;
  const Transfer& x = *transfer_;
  const MixPlan& plan = mix_plans_[1];
  // An invalid plan means that no capture chunk has been mixed since the last mixer write or
  // stream start, so the coming mix is not known. With 2,000 ticks done the history reaches back
  // to tick 977; 976 is refused.
  if (!x.command.input || !x.command.sixteen_bit || !x.command.is_signed || x.paused ||
      x.lookahead_broken || !plan.valid || first_tick < 1 ||
      first_tick <= x.ticks - kCaptureHistorySamples) {
    return 0;
  }
  std::size_t told = 0;
  // For first_tick 90, 100 ticks done and room for 20, this copies 11 samples (90 to 100) and
  // leaves 9 to mix from tick 101.
  for (int64_t tick = first_tick; tick <= x.ticks && told < out.size(); ++tick) {
    out[told++] = capture_history_[static_cast<std::size_t>(tick % kCaptureHistorySamples)];
  }
  const int64_t next_tick = first_tick + static_cast<int64_t>(told);
  auto wanted = static_cast<int64_t>(out.size() - told);
  if (wanted == 0) return told;
  // The capture terms as MixInputs makes them, on the transfer's own clock only.
  const int rate = x.command.rate_hz;
  std::array<int64_t, kSb16SourceCount> first_index{};
  for (std::size_t s = 0; s < streams_.size(); ++s) {
    if (plan.per_stream.capture_q24[s] == 0) continue;
    const Sb16InputStream& stream = streams_[s];
    // Returning 0 also gives up history samples already copied, so the caller must go by the count
    // and not by what `out` holds.
    if (!plan.started[s] || stream.live() || !stream.OnClock(x.origin, rate)) return 0;
    first_index[s] = stream.IndexOfTick(next_tick);
    if (first_index[s] < 0) return 0;
    if (stream.finished()) {
      wanted = std::min(wanted, stream.real_samples() - first_index[s]);
    }
  }
  if (wanted <= 0) return told;
  Sb16MixTerms terms;
  for (std::size_t s = 0; s < streams_.size(); ++s) {
    if (plan.per_stream.capture_q24[s] == 0) continue;
    Sb16InputStream& stream = streams_[s];
    // Reading may itself find the input's end and shorten `wanted`; streams handled earlier have
    // then merely read further than needed. The sample pointers are taken in a loop of their own,
    // once all reads are done and `wanted` is final.
    stream.ReadAheadThrough(first_index[s] + wanted - 1);
    if (stream.finished()) {
      wanted = std::min(wanted, stream.real_samples() - first_index[s]);
      if (wanted <= 0) return told;
    }
  }
  for (std::size_t s = 0; s < streams_.size(); ++s) {
    if (plan.per_stream.capture_q24[s] == 0) continue;
    const int16_t* samples = streams_[s].KeptFrom(first_index[s]);
    if (samples == nullptr) return told;
    terms.Add(samples, plan.per_stream.capture_q24[s]);
  }
  // No stream is released and x.ticks does not move, so these ticks are still mixed and moved in
  // the ordinary way when their time comes.
  MixToPcm16(terms.terms(), out.subspan(told, static_cast<std::size_t>(wanted)));
  return told + static_cast<std::size_t>(wanted);
}

int64_t Sb16Card::SamplesReadAhead() const {
  int64_t ahead = 0;
  for (const Sb16InputStream& stream : streams_) ahead = std::max(ahead, stream.ReadAhead());
  return ahead;
}

void Sb16Card::MovePlaybackChunk(int count, bool heard) {
  Transfer& x = *transfer_;
  const bool sixteen = x.command.sixteen_bit;
  const int bytes_per_sample = sixteen ? 2 : 1;
  DmaChannel* channel = ChannelFor(sixteen);
  const std::size_t delivered =
      channel ? channel->ReadFromMemory(std::span<uint8_t>(
                    bytes_.data(), static_cast<std::size_t>(count * bytes_per_sample)))
              : 0;
  const int moved = static_cast<int>(delivered) / bytes_per_sample;
  x.moved_in_block += moved;
  // Without an output the DMA has still moved and the block has advanced, so interrupts keep their
  // time.
  if (output_ == nullptr) return;
  const int64_t voice_q24 = mixer_.factors().voice_q24;
  for (int k = 0; k < count; ++k) {
    // A tick whose sample the DMA did not deliver plays silence.
    const int64_t sample =
        k < moved ? DecodeSample(&bytes_[k * bytes_per_sample], sixteen, x.command.is_signed) : 0;
    // Voice and monitor are added in Q24 and brought to 16 bits once, so only one rounding takes
    // place.
    output_samples_[k] = ApplyGainQ24(sample * voice_q24 + (heard ? monitor_q24_[k] : 0));
  }
  output_->Write(std::span<const int16_t>(output_samples_.data(), count), x.command.rate_hz);
}

void Sb16Card::EndOfBlock() {
  Transfer& x = *transfer_;
  RaiseStatus(x.command.sixteen_bit ? kIrqStatus16Bit : kIrqStatus8Bit);
  if (x.command.auto_init && !x.exit_after_block) {
    // Origin and ticks carry on across auto-init blocks, so block ends stay on one clock and
    // rounding does not build up from block to block.
    x.moved_in_block = 0;
    return;
  }
  // Taken before the reset, which destroys what `x` refers to. The monitor clock starts at this
  // time, not at the end of the catch-up, so the monitored sound follows the last sample without a
  // gap.
  const MachineTime end = TimeOfTick(x.origin, x.ticks, x.command.rate_hz);
  transfer_.reset();
  UpdateMonitorClock(end);
}

void Sb16Card::RunMonitorTo(MachineTime t) {
  if (!monitor_clock_) return;
  MonitorClock& clock = *monitor_clock_;
  while (true) {
    const int64_t due = TicksElapsed(clock.origin, t, clock.rate_hz);
    if (due <= clock.ticks) break;
    const int count = static_cast<int>(std::min<int64_t>(due - clock.ticks, kChunkSamples));
    // Heard, or the clock would not run: the monitored input is in output_samples_.
    MixInputs(clock.origin, clock.rate_hz, clock.ticks + 1, count, MixFor::kMonitor);
    output_->Write(std::span<const int16_t>(output_samples_.data(), count), clock.rate_hz);
    clock.ticks += count;
  }
}

void Sb16Card::UpdateMonitorClock(MachineTime at) {
  const bool transfer_clock_runs = transfer_ && !transfer_->paused;
  if (transfer_clock_runs || !MonitorHeard()) {
    monitor_clock_.reset();
  } else if (!monitor_clock_) {
    monitor_clock_ = MonitorClock{.origin = at, .rate_hz = dsp_.rate_hz()};
  }
}

bool Sb16Card::MonitorHeard() const {
  if (!config_.monitor_input || output_ == nullptr) return false;
  const Sb16MixFactors& factors = mixer_.factors();
  for (int source = 0; source < kSb16SourceCount; ++source) {
    const int index = source_stream_[source];
    // A stream is started by a capture's DecodeMix, so a source no capture has selected yet is not
    // heard however the mixer is set.
    if (index >= 0 && factors.monitor_q24[source] != 0 && streams_[index].started()) return true;
  }
  return false;
}

DmaChannel* Sb16Card::ChannelFor(bool sixteen_bit) const {
  // A card set up without a 16-bit channel (as mixer 0x81 reports it) moves 16-bit samples
  // over the 8-bit channel, two bytes each.
  const bool has_dma16 = config_.dma16 != kNoDmaChannel && dma16_ != nullptr;
  return sixteen_bit && has_dma16 ? dma16_ : dma8_;
}

// --- Interrupts ---

void Sb16Card::RaiseStatus(uint8_t bits) {
  const uint8_t before = irq_status_;
  irq_status_ |= bits;
  // Both widths share one line, which is raised only when the status leaves 0; a second bit set
  // while the first is pending does not raise it again.
  if (before == 0 && irq_status_ != 0) irq_.Raise();
}

void Sb16Card::AcknowledgeStatus(uint8_t bits) {
  if ((irq_status_ & bits) == 0) return;
  irq_status_ &= static_cast<uint8_t>(~bits);
  // The line stays up while the other width is pending: from 0x03, an 8-bit acknowledge leaves
  // 0x02 and the line raised, and the 16-bit one then lowers it.
  if (irq_status_ == 0) irq_.Lower();
}

// --- Inputs that end ---

void Sb16Card::QuitIfSelectedInputEnded() {
  const Sb16MixFactors& factors = mixer_.factors();
  for (int source = 0; source < kSb16SourceCount; ++source) {
    const int index = source_stream_[source];
    // By the samples due, not by what has been read: a lookahead may read an input's end early.
    if (index < 0 || !factors.selected[source] || !streams_[index].started()) continue;
    const Sb16InputStream& stream = streams_[index];
    if (!stream.EndsBy(stream.IndexAt(clock_time_))) continue;
    RequestInputEndQuit();
    return;
  }
}

// Takes the time as a parameter because RunTransferTo asks about a block's last tick while
// clock_time_ still stands at the previous catch-up.
bool Sb16Card::InputEndsBy(MachineTime t) const {
  const Sb16MixFactors& factors = mixer_.factors();
  for (int source = 0; source < kSb16SourceCount; ++source) {
    const int index = source_stream_[source];
    if (index < 0 || !factors.selected[source] || !streams_[index].started()) continue;
    const Sb16InputStream& stream = streams_[index];
    if (stream.EndsBy(stream.IndexAt(t))) return true;
  }
  return false;
}

void Sb16Card::RequestInputEndQuit() {
  if (quit_requested_) return;
  // Set before the callback runs, so that a callback which comes back into the card cannot cause a
  // second request.
  quit_requested_ = true;
  if (request_quit_) request_quit_();
}

// --- Events ---

void Sb16Card::ScheduleNextEvent() {
  std::optional<MachineTime> due;
  const bool transfer_clock_runs = transfer_ && !transfer_->paused;
  if (transfer_clock_runs) {
    const Transfer& x = *transfer_;
    const int rate = x.command.rate_hz;
    const int64_t to_block_end = x.command.block_samples - x.moved_in_block;
    // At 44,100 Hz and 100 chunks a second this is 441 samples, so a 1,024-sample block gets
    // events at ticks 441, 882 and 1,024. The lower bound of 1 keeps the event ahead of the
    // present when the rate is below the chunk count.
    const int64_t chunk = std::max(1, rate / chunks_per_second_);
    due = TimeOfTick(x.origin, x.ticks + std::min(to_block_end, chunk), rate);
  }
  // A running transfer's own events come at most 1/chunks_per_second_ of samples apart
  // (10 ms unless set) and look at the
  // inputs each time, so the inputs' own look runs only while no transfer clock runs (two
  // interleaved 10 ms series would double the card's events).
  bool signal_runs = false;
  if (!transfer_clock_runs) {
    signal_runs = monitor_clock_.has_value();
    for (const Sb16InputStream& stream : streams_) {
      signal_runs =
          signal_runs || (stream.started() && !stream.EndsBy(stream.IndexAt(clock_time_)));
    }
  }
  // Once the monitor clock is off and every started input has ended, an idle card queues nothing.
  if (!signal_runs) {
    housekeeping_due_.reset();
  } else {
    if (!housekeeping_due_) {
      housekeeping_due_ = clock_time_ + kHousekeepingPeriod;
    } else if (*housekeeping_due_ <= clock_time_) {
      // Periodic from its previous due time; periods that passed unseen are skipped.
      const MachineTime behind = clock_time_ - *housekeeping_due_;
      *housekeeping_due_ += (behind / kHousekeepingPeriod + 1) * kHousekeepingPeriod;
    }
    due = due ? std::min(*due, *housekeeping_due_) : *housekeeping_due_;
  }
  // Most port accesses leave the due time as it was; the queued event is then kept and not
  // cancelled and queued again.
  if (event_id_ && due && *due == event_due_) return;
  if (event_id_) {
    events_.Cancel(*event_id_);
    event_id_.reset();
  }
  if (!due) return;
  event_due_ = *due;
  event_id_ = events_.Schedule(*due, [this, at = *due] {
    // This event has fired, so its id is forgotten first; otherwise ScheduleNextEvent would take
    // it for one still queued.
    event_id_.reset();
    // Runs to the event's due time and not to now_(), so a late dispatch still stops the flow at
    // the planned block end or chunk.
    CatchUpTo(at);
    ScheduleNextEvent();
  });
}

// `format` must hold exactly one conversion for an unsigned value; text beyond the buffer is cut
// off.
void Sb16Card::Log(const char* format, unsigned value) const {
  if (!debug_log_) return;
  char text[128];
  std::snprintf(text, sizeof text, format, value);
  debug_log_(text);
}

}  // namespace sonotrace::platform
