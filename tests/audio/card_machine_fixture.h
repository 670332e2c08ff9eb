// The program on the assembled PC with its virtual sound card, and the card found and
// entered into the HardwareConfig as start-up does it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "audio/audio_handlers.h"
#include "audio/card_access.h"
#include "platform/assembled_pc.h"
#include "program/program.h"
#include "support/memory_audio.h"
#include "support/test_machine.h"

namespace sonotrace::test_support {

struct CardMachine {
  // `source` and `sink`, when given, take the place of `input` (on every card input) and of
  // the collected output.
  explicit CardMachine(platform::Sb16Config card = {}, std::vector<int16_t> input = {},
                       platform::MachineConfig machine_config = TestMachineConfig(),
                       platform::AudioInput* source = nullptr,
                       platform::AudioOutput* sink = nullptr)
      : line(std::move(input)) {
    platform::AssembledPcConfig config;
    config.machine = std::move(machine_config);
    config.card = card;
    platform::AudioInput* heard = source != nullptr ? source : &line;
    config.audio = {heard, heard, heard, sink != nullptr ? sink : &output};
    assembled = std::make_unique<platform::AssembledPc>(config);
    program = std::make_unique<Program>(assembled->machine());
  }

  // The base port search, the version and the mixer's resource settings, as start-up reads
  // them. False when something is missing.
  bool Detect() {
    HardwareConfig& hardware = program->hardware;
    bool found = false;
    for (const uint16_t base : {0x220, 0x240, 0x260, 0x280}) {
      hardware.base_port = base;
      if (ResetDsp(*program)) {
        found = true;
        break;
      }
    }
    if (!found) return false;
    const std::optional<DspVersion> version = ReadDspVersion(*program);
    const std::optional<IrqSetting> irq = DecodeIrqSetting(ReadMixer(*program, kMixerIrqSetting));
    const std::optional<DmaSetting> dma = DecodeDmaSetting(ReadMixer(*program, kMixerDmaSetting));
    if (!version || !irq || !dma) return false;
    hardware.dsp_major = version->major;
    hardware.dsp_minor = version->minor;
    hardware.irq_line = irq->line;
    hardware.irq_vector = irq->vector;
    hardware.dma8_channel = dma->dma8_channel;
    hardware.dma16_channel = dma->dma16_channel;
    return true;
  }

  // Detects the card, registers the handlers and sets the mixer up from the Settings.
  void Prepare() {
    if (!Detect()) throw std::runtime_error("the card was not found");
    RegisterAudioHandlers(*program);
    ApplyMixerSettings(*program);
  }

  platform::Machine& machine() { return assembled->machine(); }
  platform::MachineTime Now() { return assembled->machine().Now(); }
  std::vector<int16_t> ReadSamples(uint32_t address, std::size_t count) {
    const auto bytes = machine().Ram(address, 2 * count);
    std::vector<int16_t> samples(count);
    for (std::size_t i = 0; i < count; ++i) {
      samples[i] = static_cast<int16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
    }
    return samples;
  }
  void WriteSamples(uint32_t address, const std::vector<int16_t>& samples) {
    const auto bytes = machine().Ram(address, 2 * samples.size());
    for (std::size_t i = 0; i < samples.size(); ++i) {
      bytes[2 * i] = static_cast<uint8_t>(samples[i]);
      bytes[2 * i + 1] = static_cast<uint8_t>(static_cast<uint16_t>(samples[i]) >> 8);
    }
  }

  VectorAudioInput line;
  CollectingAudioOutput output;
  std::unique_ptr<platform::AssembledPc> assembled;
  std::unique_ptr<Program> program;
};

// A card without a 16-bit channel of its own.
inline platform::Sb16Config EightBitOnlyCard() {
  platform::Sb16Config card;
  card.dma16 = platform::kNoDmaChannel;
  return card;
}

}  // namespace sonotrace::test_support
