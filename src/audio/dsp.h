// The card's DSP: reset, command and data bytes, the version. Every wait for the DSP is
// bounded by kDspPollLimit polls of its status port; a wait that runs out sets
// CardStatus::dsp_no_answer and reports failure instead of hanging.
#pragma once

#include <cstdint>
#include <optional>

#include "program/program.h"

namespace sonotrace {

// DSP ports, relative to the card's base port.
inline constexpr uint16_t kDspResetPort = 0x06;
inline constexpr uint16_t kDspReadDataPort = 0x0A;
inline constexpr uint16_t kDspWritePort = 0x0C;       // read: bit 7 set while busy
inline constexpr uint16_t kDspReadStatusPort = 0x0E;  // bit 7 set while data waits
inline constexpr uint16_t kDspAck16BitPort = 0x0F;    // read acknowledges a 16-bit interrupt
inline constexpr uint8_t kDspStatusBit = 0x80;

inline constexpr uint8_t kDspResetAnswer = 0xAA;
// Polls of a status port before the DSP counts as silent: the reset's own bound, which on a
// real bus is tens of milliseconds, far beyond any DSP's answer time.
inline constexpr int kDspPollLimit = 65'536;
// Status reads that stretch the reset pulse past the DSP's 3 microseconds.
inline constexpr int kDspResetPulseReads = 512;

// DSP commands the program sends.
inline constexpr uint8_t kDspSetOutputRate = 0x41;
inline constexpr uint8_t kDspSetInputRate = 0x42;
inline constexpr uint8_t kDsp16BitOutputSingle = 0xB0;
inline constexpr uint8_t kDsp16BitInputSingle = 0xB8;
inline constexpr uint8_t kDsp16BitInputAuto = 0xBE;  // FIFO on
inline constexpr uint8_t kDsp8BitOutputSingle = 0xC0;
inline constexpr uint8_t kDspPause16BitDma = 0xD5;
inline constexpr uint8_t kDspGetVersion = 0xE1;
inline constexpr uint8_t kDspModeMonoUnsigned = 0x00;
inline constexpr uint8_t kDspModeMonoSigned = 0x10;

struct DspVersion {
  uint8_t major = 0;
  uint8_t minor = 0;
};

// True when the DSP at the HardwareConfig's base port answered 0xAA.
bool ResetDsp(Program& program);
// False when the DSP stayed busy for kDspPollLimit polls; the byte is then not sent.
bool WriteDsp(Program& program, uint8_t value);
// Nothing when no byte came within kDspPollLimit polls.
std::optional<uint8_t> ReadDsp(Program& program);
// Nothing when the DSP did not take the command or did not answer both bytes.
std::optional<DspVersion> ReadDspVersion(Program& program);

}  // namespace sonotrace
