#include "platform/devices/sb16/mixer.h"

#include <cstdio>
#include <string>

#include "platform/devices/sb16/gain_curve.h"

namespace sonotrace::platform {
namespace {

constexpr uint8_t kFirstModelled = kMixerMasterLeft;
constexpr uint8_t kLastModelled = kMixerBassRight;

// Which bits of each register the mixer keeps (reads give 0 elsewhere), and its value after
// a reset, for 0x30..0x47.
struct RegisterSpec {
  uint8_t mask = 0;
  uint8_t reset_value = 0;
};
// clang-format off
constexpr std::array<RegisterSpec, kLastModelled - kFirstModelled + 1> kRegisterSpecs = {{
    {0xF8, 0xC0}, {0xF8, 0xC0},  // 0x30, 0x31 master
    {0xF8, 0xC0}, {0xF8, 0xC0},  // 0x32, 0x33 voice
    {0xF8, 0xC0}, {0xF8, 0xC0},  // 0x34, 0x35 MIDI
    {0xF8, 0x00}, {0xF8, 0x00},  // 0x36, 0x37 CD
    {0xF8, 0x00}, {0xF8, 0x00},  // 0x38, 0x39 line
    {0xF8, 0x00},                // 0x3A microphone
    {0xC0, 0x00},                // 0x3B PC speaker
    {0x1F, 0x1F},                // 0x3C output switches: line, CD and microphone on
    {0x7F, 0x15},                // 0x3D left converter: line L, CD L, microphone
    {0x7F, 0x0B},                // 0x3E right converter: line R, CD R, microphone
    {0xC0, 0x00}, {0xC0, 0x00},  // 0x3F, 0x40 input gain
    {0xC0, 0x00}, {0xC0, 0x00},  // 0x41, 0x42 output gain
    {0x01, 0x00},                // 0x43 microphone automatic gain control
    {0xF0, 0x80}, {0xF0, 0x80},  // 0x44, 0x45 treble: flat
    {0xF0, 0x80}, {0xF0, 0x80},  // 0x46, 0x47 bass: flat
}};
// clang-format on
constexpr uint8_t kAgcOff = 0x00;
constexpr uint8_t kToneFlat = 0x80;

// One channel of an input: its switch bit, its volume register and the output side it
// reaches through the output switches.
enum class Side : uint8_t { kLeft, kRight, kBoth };
struct Channel {
  uint8_t switch_bit = 0;
  uint8_t volume = 0;
  Side side = Side::kBoth;
};
struct SourceChannels {
  Channel channels[2];
  int count = 0;
};
// clang-format off
constexpr std::array<SourceChannels, kSb16SourceCount> kSourceChannels = {{
    {{{kSwitchLineLeft, kMixerLineLeft, Side::kLeft}, {kSwitchLineRight, kMixerLineRight, Side::kRight}}, 2},
    {{{kSwitchCdLeft, kMixerCdLeft, Side::kLeft}, {kSwitchCdRight, kMixerCdRight, Side::kRight}}, 2},
    {{{kSwitchMic, kMixerMic, Side::kBoth}, {}}, 1},
}};
// clang-format on
constexpr uint8_t kSourceBits =
    kSwitchMic | kSwitchCdRight | kSwitchCdLeft | kSwitchLineRight | kSwitchLineLeft;

// Older registers that show two 5-bit volumes as two 4-bit halves.
struct CompatPair {
  uint8_t index = 0;
  uint8_t left = 0;
  uint8_t right = 0;
};
constexpr std::array<CompatPair, 5> kCompatPairs = {{
    {kMixerVoiceCompat, kMixerVoiceLeft, kMixerVoiceRight},
    {kMixerMasterCompat, kMixerMasterLeft, kMixerMasterRight},
    {kMixerMidiCompat, kMixerMidiLeft, kMixerMidiRight},
    {kMixerCdCompat, kMixerCdLeft, kMixerCdRight},
    {kMixerLineCompat, kMixerLineLeft, kMixerLineRight},
}};
// A 4-bit level n is the 5-bit level 2n + 1 (bit 3 of the register set); 3-bit m is 4m + 3.
constexpr uint8_t kCompatLowLevelBit = 0x08;
constexpr uint8_t kCompatMicLowBits = 0x18;

int64_t RoundedMean(int64_t sum, int count) { return count == 0 ? 0 : (sum + count / 2) / count; }

std::string Hex(unsigned value) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%02X", value);
  return text;
}

}  // namespace

Sb16Mixer::Sb16Mixer(CardDebugLog debug_log) : debug_log_(std::move(debug_log)) { Reset(); }

void Sb16Mixer::Reset() {
  registers_.fill(0);
  for (int i = 0; i < static_cast<int>(kRegisterSpecs.size()); ++i) {
    registers_[kFirstModelled + i] = kRegisterSpecs[i].reset_value;
  }
  UpdateFactors();
}

uint8_t Sb16Mixer::Read(uint8_t index) const {
  if (index >= kFirstModelled && index <= kLastModelled) return registers_[index];
  return ReadCompat(index);
}

void Sb16Mixer::Write(uint8_t index, uint8_t value) {
  if (index == kMixerReset) {
    Reset();
    return;
  }
  if (index >= kFirstModelled && index <= kLastModelled) {
    registers_[index] = value & kRegisterSpecs[index - kFirstModelled].mask;
    if (debug_log_ && index == kMixerAgc && registers_[index] != kAgcOff) {
      debug_log_("mixer: automatic gain control is not modelled; the microphone level stays");
    }
    if (debug_log_ && index >= kMixerTrebleLeft && registers_[index] != kToneFlat) {
      debug_log_("mixer: treble and bass are not modelled; register " + Hex(index) + " = " +
                 Hex(value) + " leaves the sound flat");
    }
    UpdateFactors();
    return;
  }
  SetCompat(index, value);
}

void Sb16Mixer::SetCompat(uint8_t index, uint8_t value) {
  for (const CompatPair& pair : kCompatPairs) {
    if (pair.index != index) continue;
    registers_[pair.left] = static_cast<uint8_t>((value & 0xF0) | kCompatLowLevelBit);
    registers_[pair.right] = static_cast<uint8_t>(((value & 0x0F) << 4) | kCompatLowLevelBit);
    UpdateFactors();
    return;
  }
  if (index == kMixerMicCompat) {
    registers_[kMixerMic] = static_cast<uint8_t>(((value & 0x07) << 5) | kCompatMicLowBits);
    UpdateFactors();
    return;
  }
  if (index < reported_.size() && !reported_[index]) {
    reported_[index] = true;
    if (debug_log_) {
      debug_log_("mixer: register " + Hex(index) + " is not modelled; write of " + Hex(value) +
                 " ignored");
    }
  }
}

uint8_t Sb16Mixer::ReadCompat(uint8_t index) const {
  for (const CompatPair& pair : kCompatPairs) {
    if (pair.index == index) {
      return static_cast<uint8_t>((registers_[pair.left] & 0xF0) | (registers_[pair.right] >> 4));
    }
  }
  if (index == kMixerMicCompat) return static_cast<uint8_t>(registers_[kMixerMic] >> 5);
  return 0;
}

void Sb16Mixer::UpdateFactors() {
  const uint8_t input_switches[2] = {registers_[kMixerInputLeft], registers_[kMixerInputRight]};
  const uint8_t input_gains[2] = {registers_[kMixerInputGainLeft],
                                  registers_[kMixerInputGainRight]};
  const uint8_t masters[2] = {registers_[kMixerMasterLeft], registers_[kMixerMasterRight]};
  const uint8_t output_gains[2] = {registers_[kMixerOutputGainLeft],
                                   registers_[kMixerOutputGainRight]};
  const uint8_t output_switches = registers_[kMixerOutputSwitches];
  // The output path of one output side after a channel's own volume.
  auto output_thirds = [&](int side) {
    return VolumeThirds(masters[side]) + GainThirds(output_gains[side]);
  };

  int active_sides = 0;
  for (uint8_t switches : input_switches) active_sides += (switches & kSourceBits) != 0;

  for (int source = 0; source < kSb16SourceCount; ++source) {
    const SourceChannels& sc = kSourceChannels[source];
    int64_t capture_sum = 0;
    bool selected = false;
    for (int side = 0; side < 2; ++side) {
      // A source's switched channels on one converter side are averaged: its left and right
      // carry the same mono signal, so switching both gives that signal, not twice it.
      int64_t side_sum = 0;
      int switched = 0;
      for (int c = 0; c < sc.count; ++c) {
        const Channel& ch = sc.channels[c];
        if ((input_switches[side] & ch.switch_bit) == 0) continue;
        side_sum += GainQ24(VolumeThirds(registers_[ch.volume]) + GainThirds(input_gains[side]));
        ++switched;
      }
      capture_sum += RoundedMean(side_sum, switched);
      selected = selected || switched > 0;
    }
    factors_.capture_q24[source] = RoundedMean(capture_sum, active_sides);
    factors_.selected[source] = selected;

    int64_t monitor_sum = 0;
    for (int c = 0; c < sc.count; ++c) {
      const Channel& ch = sc.channels[c];
      if ((output_switches & ch.switch_bit) == 0) continue;
      const int level = VolumeThirds(registers_[ch.volume]);
      if (ch.side != Side::kRight) monitor_sum += GainQ24(level + output_thirds(0));
      if (ch.side != Side::kLeft) monitor_sum += GainQ24(level + output_thirds(1));
    }
    factors_.monitor_q24[source] = RoundedMean(monitor_sum, 2);
  }
  factors_.voice_q24 =
      RoundedMean(GainQ24(VolumeThirds(registers_[kMixerVoiceLeft]) + output_thirds(0)) +
                      GainQ24(VolumeThirds(registers_[kMixerVoiceRight]) + output_thirds(1)),
                  2);
}

}  // namespace sonotrace::platform
