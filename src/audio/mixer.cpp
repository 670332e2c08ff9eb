/*
 * Reaches the mixer through an index port and a data port, and builds set-up, muting, saving and
 * restoring from those paired accesses. SaveMixer has to run before ApplyMixerSettings changes the
 * registers, so that RestoreMixer can put the earlier values back. MuteInputMonitor has to follow
 * ApplyMixerSettings, which turns the source's output switches on again.
 */
#include "audio/mixer.h"

#include <array>

#include "audio/card_port.h"
#include "program/interrupts_off.h"

namespace sonotrace {
uint8_t SourceSwitchBits(uint8_t source) {
  switch (source) {
    case kSourceLineIn:
      return kSwitchesLineIn;
    case kSourceCd:
      return kSwitchesCd;
    default:
      return kSwitchesMicrophone;
  }
}

// Levels wrap instead of stopping at the top: 31 gives 0xF8, but 32 gives 0.
uint8_t VolumeRegisterValue(uint8_t level) { return static_cast<uint8_t>((level & 31) << 3); }

uint8_t ReadMixer(Program& program, uint8_t index) {
  // The guard lives until the return, so it covers the data read as well as the index write.
  InterruptsOff off(program.pc);
  program.pc.Out(Port(program, kMixerIndexPort), index);
  return program.pc.In(Port(program, kMixerDataPort));
}

void WriteMixer(Program& program, uint8_t index, uint8_t value) {
  InterruptsOff off(program.pc);
  program.pc.Out(Port(program, kMixerIndexPort), index);
  program.pc.Out(Port(program, kMixerDataPort), value);
}

void ApplyMixerSettings(Program& program) {
  const uint8_t source = SourceSwitchBits(program.settings.source);
  const uint8_t input = VolumeRegisterValue(program.settings.input_volume);
  const uint8_t output = VolumeRegisterValue(program.settings.output_volume);
  // The array size below must match its rows: a spare row would be zero-filled, and a write to
  // index 0 at the end would reset everything just set.
  struct Write {
    uint8_t index;
    uint8_t value;
  };
  // The reset comes first: it returns every register to the card's default, so the result
  // does not depend on what was set before.
  // clang-format off
  const std::array<Write, 18> writes = {{
      {kMixerReset, source},
      {kMixerOutputSwitches, source},
      {kMixerInputSwitchesLeft, source},
      {kMixerInputSwitchesRight, source},
      {kMixerCdLeft, input}, {kMixerCdRight, input},
      {kMixerLineLeft, input}, {kMixerLineRight, input},
      {kMixerMicrophone, input},
      {kMixerMasterLeft, output}, {kMixerMasterRight, output},
      {kMixerMidiLeft, 0}, {kMixerMidiRight, 0},
      {kMixerInputGainLeft, kHighestGain}, {kMixerInputGainRight, kHighestGain},
      {kMixerOutputGainLeft, kHighestGain}, {kMixerOutputGainRight, kHighestGain},
      {kMixerMicrophoneAgc, 0},
  }};
  // clang-format on
  for (const Write& write : writes) WriteMixer(program, write.index, write.value);
}

void MuteInputMonitor(Program& program) { WriteMixer(program, kMixerOutputSwitches, 0); }

void SaveMixer(Program& program) {
  for (int i = 0; i < kMixerSnapshotBytes; ++i) {
    program.mixer_snapshot[static_cast<std::size_t>(i)] =
        ReadMixer(program, static_cast<uint8_t>(kMixerSnapshotFirst + i));
  }
}

// Interrupts are held off for each register, not for the whole loop, so the card's handler may run
// between two writes; each write sets its own index, so that does no harm.
void RestoreMixer(Program& program) {
  for (int i = 0; i < kMixerSnapshotBytes; ++i) {
    WriteMixer(program, static_cast<uint8_t>(kMixerSnapshotFirst + i),
               program.mixer_snapshot[static_cast<std::size_t>(i)]);
  }
}

}  // namespace sonotrace
