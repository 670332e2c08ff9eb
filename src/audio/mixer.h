// The card's mixer: register access, the set-up from the Settings, and the snapshot taken
// at start-up and put back at exit. Each access is an index write followed by a data
// access; the pair runs with interrupts off so that the card's interrupt handler, which
// reads the interrupt status register, cannot move the index in between.
#pragma once

#include <cstdint>

#include "program/program.h"

namespace sonotrace {

// Mixer ports, relative to the card's base port.
inline constexpr uint16_t kMixerIndexPort = 0x04;
inline constexpr uint16_t kMixerDataPort = 0x05;

// Mixer registers the program uses.
inline constexpr uint8_t kMixerReset = 0x00;
inline constexpr uint8_t kMixerMasterLeft = 0x30;
inline constexpr uint8_t kMixerMasterRight = 0x31;
inline constexpr uint8_t kMixerMidiLeft = 0x34;
inline constexpr uint8_t kMixerMidiRight = 0x35;
inline constexpr uint8_t kMixerCdLeft = 0x36;
inline constexpr uint8_t kMixerCdRight = 0x37;
inline constexpr uint8_t kMixerLineLeft = 0x38;
inline constexpr uint8_t kMixerLineRight = 0x39;
inline constexpr uint8_t kMixerMicrophone = 0x3A;
inline constexpr uint8_t kMixerOutputSwitches = 0x3C;
inline constexpr uint8_t kMixerInputSwitchesLeft = 0x3D;
inline constexpr uint8_t kMixerInputSwitchesRight = 0x3E;
inline constexpr uint8_t kMixerInputGainLeft = 0x3F;
inline constexpr uint8_t kMixerInputGainRight = 0x40;
inline constexpr uint8_t kMixerOutputGainLeft = 0x41;
inline constexpr uint8_t kMixerOutputGainRight = 0x42;
inline constexpr uint8_t kMixerMicrophoneAgc = 0x43;
inline constexpr uint8_t kMixerIrqSetting = 0x80;
inline constexpr uint8_t kMixerDmaSetting = 0x81;
inline constexpr uint8_t kMixerInterruptStatus = 0x82;

// Input and output switch bits of each source.
inline constexpr uint8_t kSwitchesLineIn = 0x18;      // line left and right
inline constexpr uint8_t kSwitchesCd = 0x06;          // CD left and right
inline constexpr uint8_t kSwitchesMicrophone = 0x01;  // microphone
inline constexpr uint8_t kHighestGain = 0xC0;

// The switch bits of a Settings source: 0 line-in, 1 CD, anything else the microphone.
uint8_t SourceSwitchBits(uint8_t source);
// The register value of a volume level: (level AND 31) shifted left by 3.
uint8_t VolumeRegisterValue(uint8_t level);

uint8_t ReadMixer(Program& program, uint8_t index);
void WriteMixer(Program& program, uint8_t index, uint8_t value);
// Resets the mixer, then sets the source switches, the three inputs' and the master
// volumes, MIDI off, the highest gains and the microphone's gain control off.
void ApplyMixerSettings(Program& program);
// No input reaches the loudspeakers: output switches 0.
void MuteInputMonitor(Program& program);
// Registers 0x04..0x46 into Program::mixer_snapshot, and back.
void SaveMixer(Program& program);
void RestoreMixer(Program& program);

}  // namespace sonotrace
