// The log "listing.lst": plain code page 866 text, appended to record by record. Every record
// begins with CR LF, so the file never ends with a line break. The log is opened and closed
// for every record; any failure ends the program through FileErrorExit.
#pragma once

#include <cstdint>
#include <string_view>

namespace sonotrace {

struct Program;

inline constexpr std::string_view kLogFileName = "listing.lst";

// Start header: three line breaks, "Start at  " and StartStamp, then " The Compared Patterns
// are:" and one line per Slot with two spaces and the Remark. Creates the log when it does
// not exist yet.
void WriteLogHeader(Program& program);
// Coincidence line: ten spaces and NowStamp, three spaces and the Remark of `pattern` when
// it is not empty, and "  ( \checks\checkNNN\MMDDhhmm.wav )" when a check file was saved.
void WriteLogCoincidence(Program& program, uint8_t pattern);
// Finish line: "Finish at " and NowStamp.
void WriteLogFinish(Program& program);

}  // namespace sonotrace
