/*
 * Talks to the DSP by polling: each wait reads a status port until bit 7 has the wanted state or
 * the poll limit is reached. The bit means busy on the write port but data waiting on the read
 * port, so WriteDsp and ReadDsp test it in opposite ways.
 */
#include "audio/dsp.h"

#include "audio/card_port.h"

namespace sonotrace {
bool ResetDsp(Program& program) {
  platform::Pc& pc = program.pc;
  pc.Out(Port(program, kDspResetPort), 1);
  // The status port has no side effect; reading it makes the pulse last on any bus.
  for (int i = 0; i < kDspResetPulseReads; ++i) pc.In(Port(program, kDspWritePort));
  pc.Out(Port(program, kDspResetPort), 0);
  // Discarded bytes use up polls as well, so a card that keeps sending others still ends the loop.
  // Failure shows only in the return value.
  for (int poll = 0; poll < kDspPollLimit; ++poll) {
    if ((pc.In(Port(program, kDspReadStatusPort)) & kDspStatusBit) == 0) continue;
    // A card may hand out other bytes first; only 0xAA ends the search.
    if (pc.In(Port(program, kDspReadDataPort)) == kDspResetAnswer) return true;
  }
  return false;
}

bool WriteDsp(Program& program, uint8_t value) {
  platform::Pc& pc = program.pc;
  for (int poll = 0; poll < kDspPollLimit; ++poll) {
    if ((pc.In(Port(program, kDspWritePort)) & kDspStatusBit) == 0) {
      pc.Out(Port(program, kDspWritePort), value);
      return true;
    }
  }
  program.card_status.dsp_no_answer = 1;
  return false;
}

std::optional<uint8_t> ReadDsp(Program& program) {
  platform::Pc& pc = program.pc;
  for (int poll = 0; poll < kDspPollLimit; ++poll) {
    if ((pc.In(Port(program, kDspReadStatusPort)) & kDspStatusBit) != 0) {
      return pc.In(Port(program, kDspReadDataPort));
    }
  }
  program.card_status.dsp_no_answer = 1;
  return std::nullopt;
}

std::optional<DspVersion> ReadDspVersion(Program& program) {
  // The major byte comes first; a failed step ends the exchange, with dsp_no_answer already set by
  // the call that failed.
  if (!WriteDsp(program, kDspGetVersion)) return std::nullopt;
  const std::optional<uint8_t> major = ReadDsp(program);
  if (!major) return std::nullopt;
  const std::optional<uint8_t> minor = ReadDsp(program);
  if (!minor) return std::nullopt;
  return DspVersion{*major, *minor};
}

}  // namespace sonotrace
