// The DOS command tail into the Settings. The grammar is small and forgiving: options
// start with "/", a letter of "svotagipc" in either case, and values that never contain
// "/", so options may follow each other with or without spaces.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "program/program.h"
#include "program/settings.h"

namespace sonotrace {

// Whether the character, lowered by setting bit 5, is one of the nine option letters.
bool IsOptionLetter(uint8_t character);

// The Settings after the options of the tail's characters (the bytes after the length
// byte, without the carriage return) are applied to `settings`; nothing when the command
// line is bad.
std::optional<Settings> ParseCommandTail(std::span<const uint8_t> characters, Settings settings);

// Reads the command tail at ProgramSegment():0x80 into the program's Settings. A bad
// command line shows the usage text and ends the program through EarlyExit.
void ParseCommandLine(Program& program);

}  // namespace sonotrace
