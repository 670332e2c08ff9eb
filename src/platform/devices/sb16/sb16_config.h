// How one virtual sound card is set up: its resources as the mixer reports them, its DSP
// version and how it answers a reset. The machine's wiring decides where the card sits.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace sonotrace::platform {

// Receives a line for each command, register or port that the card does not model.
using CardDebugLog = std::function<void(std::string_view)>;

// How the DSP answers the end of a reset (1, then 0, at base + 6).
enum class DspResetMode : uint8_t {
  kNormal,  // 0xAA about 100 us later
  kLate,    // a few other bytes first, 0xAA well within a 65,536-read poll
  kNever,   // no answer: a port where no card answers the reset
};

inline constexpr int kNoIrq = 0;          // the card was never given an interrupt line
inline constexpr int kNoDmaChannel = -1;  // no channel (a card without 16-bit DMA)

struct Sb16Config {
  uint16_t base_port = 0x220;  // 0x220, 0x240, 0x260 or 0x280
  int irq = 5;                 // 2, 5, 7, 10, or kNoIrq
  int dma8 = 1;                // 0, 1, 3, or kNoDmaChannel
  int dma16 = 5;               // 5, 6, 7, or kNoDmaChannel
  uint8_t dsp_major = 4;
  uint8_t dsp_minor = 13;
  DspResetMode reset_mode = DspResetMode::kNormal;
  // The inputs switched to the output (mixer 0x3C) are heard there, as on the real card.
  // Off by default, so that a live microphone does not feed back into the loudspeakers.
  bool monitor_input = false;
};

// Mixer register 0x80 (interrupt setting): one bit per line.
uint8_t IrqSettingBits(int irq);
// Mixer register 0x81 (DMA setting): one bit per 8-bit and per 16-bit channel.
uint8_t DmaSettingBits(int dma8, int dma16);

// An empty text when the card can exist; otherwise what is wrong, for the command line.
std::string Sb16ConfigError(const Sb16Config& config);

// The accepted values, for the messages of the host command line.
inline constexpr std::string_view kSb16BasePorts = "220, 240, 260, 280";
inline constexpr std::string_view kSb16Irqs = "2, 5, 7, 10";
inline constexpr std::string_view kSb16Dma8Channels = "0, 1, 3";
inline constexpr std::string_view kSb16Dma16Channels = "5, 6, 7, none";

}  // namespace sonotrace::platform
