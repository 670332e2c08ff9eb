// A sound card for tests that must steer the DSP's answers: bytes before the reset answer,
// a busy write port, a DSP that never answers. It keeps 256 mixer registers and records the
// bytes written to the DSP. Offsets are relative to the card's base port.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <vector>

#include "platform/core/port_device.h"

namespace sonotrace::test_support {

class ScriptedCard : public platform::PortDevice {
 public:
  // Bytes the DSP hands out after a reset before 0xAA.
  std::vector<uint8_t> reset_preamble;
  bool answers_reset = true;
  // Reads of the write port that show busy before each byte is taken; -1: busy for ever.
  int busy_reads_per_byte = 0;
  // Whether the DSP answers commands at all.
  bool answers_commands = true;
  uint8_t version_major = 4;
  uint8_t version_minor = 13;
  std::array<uint8_t, 256> mixer{};
  std::vector<uint8_t> dsp_bytes;  // every byte taken at the write port
  int reset_count = 0;
  int ack8_reads = 0;
  int ack16_reads = 0;

  uint8_t ReadPort(uint16_t offset) override;
  void WritePort(uint16_t offset, uint8_t value) override;

 private:
  uint8_t mixer_index_ = 0;
  bool in_reset_ = false;
  int busy_left_ = 0;
  std::deque<uint8_t> output_;
};

}  // namespace sonotrace::test_support
