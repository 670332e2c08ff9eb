// Check files: the last three seconds of raw input saved at a coincidence, as
// "checks\checkNNN\MMDDhhmm.wav" with the layout of a pattern file.
//
// Names. The first check file of a pattern in a clock minute is named MMDDhhmm. When a file
// of that name exists already (a second coincidence of the same pattern in the same minute,
// or a file left from the same date of an earlier year), the minute's two digits are
// replaced by two letters, AA, AB, ..., ZZ, and the first name whose file does not exist is
// taken: 09251002.wav, then 092510AA.wav, 092510AB.wav, ... A name keeps its 8 characters,
// so the log line keeps its width and names the file that holds the audio; an existing file
// is never overwritten. Should all 677 names of the hour be taken, no check file is written
// and the log line has no file reference.
#pragma once

#include <cstdint>

#include "program/check_file_state.h"

namespace sonotrace {

struct Program;

// Names tried for one clock minute: index 0 is `name` itself, 1..676 the letter pairs.
inline constexpr int kCheckFileNameChoices = 1 + 26 * 26;
CheckFileName CheckFileNameChoice(const CheckFileName& name, int index);

// Applies the naming rule to the path's name (filled by FormatCheckFileName): leaves the
// first free name in the path and returns true, or returns false when none is free. A probe
// that fails otherwise than "file not found" ends the program through FileErrorExit.
bool ChooseFreeCheckFileName(Program& program);

// Writes the check file at the path: the WAV header, the InputRing in time order from
// RingWritePosition (oldest sample first) and CheckFileInfo. Any file failure ends the
// program through FileErrorExit.
void SaveCheckFile(Program& program);

// Fills the InputRing with silence. The comparison start calls it (after the PatternImages
// are built, since the ring shares its memory with the PatternBuffer), so that a check file
// saved in the first three seconds holds silence before the first captured samples, not
// audio of an earlier comparison or a pattern.
void ClearInputRing(Program& program);

}  // namespace sonotrace
