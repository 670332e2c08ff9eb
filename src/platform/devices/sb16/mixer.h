// The card's mixer: the registers at index 0x00..0x7F (the card itself answers the
// configuration and status registers 0x80..0x82) and the factors its settings give the
// sample paths. Every signal here is mono: a source feeds the same samples to its left and
// right channel, a mono capture averages the two converter sides that have anything switched
// on, and the mono output averages the two output sides.
#pragma once

#include <array>
#include <cstdint>

#include "platform/devices/sb16/sb16_config.h"

namespace sonotrace::platform {

// The card's analogue inputs.
enum class Sb16Source : uint8_t { kLine = 0, kCd = 1, kMic = 2 };
inline constexpr int kSb16SourceCount = 3;

// Mixer register indices.
enum Sb16MixerRegister : uint8_t {
  kMixerReset = 0x00,
  kMixerVoiceCompat = 0x04,  // older 4-bit view of the voice volumes
  kMixerMicCompat = 0x0A,    // older 3-bit view of the microphone volume
  kMixerMasterCompat = 0x22,
  kMixerMidiCompat = 0x26,
  kMixerCdCompat = 0x28,
  kMixerLineCompat = 0x2E,
  kMixerMasterLeft = 0x30,
  kMixerMasterRight = 0x31,
  kMixerVoiceLeft = 0x32,
  kMixerVoiceRight = 0x33,
  kMixerMidiLeft = 0x34,
  kMixerMidiRight = 0x35,
  kMixerCdLeft = 0x36,
  kMixerCdRight = 0x37,
  kMixerLineLeft = 0x38,
  kMixerLineRight = 0x39,
  kMixerMic = 0x3A,
  kMixerPcSpeaker = 0x3B,
  kMixerOutputSwitches = 0x3C,
  kMixerInputLeft = 0x3D,
  kMixerInputRight = 0x3E,
  kMixerInputGainLeft = 0x3F,
  kMixerInputGainRight = 0x40,
  kMixerOutputGainLeft = 0x41,
  kMixerOutputGainRight = 0x42,
  kMixerAgc = 0x43,
  kMixerTrebleLeft = 0x44,
  kMixerTrebleRight = 0x45,
  kMixerBassLeft = 0x46,
  kMixerBassRight = 0x47,
  kMixerIrqSetting = 0x80,
  kMixerDmaSetting = 0x81,
  kMixerIrqStatus = 0x82,
};

// Bits of the switch registers 0x3C (output), 0x3D and 0x3E (left and right converter).
enum Sb16SwitchBits : uint8_t {
  kSwitchMic = 0x01,
  kSwitchCdRight = 0x02,
  kSwitchCdLeft = 0x04,
  kSwitchLineRight = 0x08,
  kSwitchLineLeft = 0x10,
  kSwitchMidiRight = 0x20,  // no synthesiser is modelled: these bits carry no signal
  kSwitchMidiLeft = 0x40,
};

// Q24 factors of the sample paths (see gain_curve.h), recomputed when a register changes.
struct Sb16MixFactors {
  std::array<int64_t, kSb16SourceCount> capture_q24{};  // source into a mono capture
  std::array<int64_t, kSb16SourceCount> monitor_q24{};  // source heard at the mono output
  int64_t voice_q24 = 0;                                // playback heard at the mono output
  std::array<bool, kSb16SourceCount> selected{};        // switched to either converter side
};

class Sb16Mixer {
 public:
  explicit Sb16Mixer(CardDebugLog debug_log = {});

  // Every register back to the card's power-on value.
  void Reset();
  uint8_t Read(uint8_t index) const;
  void Write(uint8_t index, uint8_t value);
  const Sb16MixFactors& factors() const { return factors_; }

 private:
  void SetCompat(uint8_t index, uint8_t value);
  uint8_t ReadCompat(uint8_t index) const;
  void UpdateFactors();

  std::array<uint8_t, 0x48> registers_{};  // 0x30..0x47 hold the card's state
  std::array<bool, 0x80> reported_{};      // unmodelled registers already logged
  Sb16MixFactors factors_{};
  CardDebugLog debug_log_;
};

}  // namespace sonotrace::platform
