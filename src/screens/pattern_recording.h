// The main screen's RECORD and PLAY commands: three seconds of input recorded into the
// PatternBuffer and stored as a pattern, or a stored pattern played back through the card.
// The menu has called SetCurrentPattern(n) for the focused row before either, so the
// messages and the file name name n. Both leave the monitor stopped; the menu then redraws
// the pattern table, shows the selection highlight and restarts the monitor.
#pragma once

#include <cstdint>

#include "program/program.h"

namespace sonotrace {

// Message cells of both commands.
inline constexpr uint8_t kCommandMessageRow = 47;
inline constexpr uint8_t kCommandMessageColumn = 48;

// Stops the card, shows the selection highlight and "Pattern-XXX is RECORDING..", records
// 18,560 samples under the progress bar, and stores the last 18,432 of them as pattern n
// (ListTop + table_row) with the Catalogue's remark of n, a fresh CreationDate, no check
// directory and a reloaded Catalogue entry. The highlight is removed again at the end. A
// transfer the card never finishes stores nothing (a partial recording is not a pattern)
// and leaves CardStatus::transfer_unfinished set for the exit text.
void RecordPattern(Program& program, uint8_t table_row);

// Stops the card, mutes the input monitor, reads pattern n's samples and plays them under
// the progress bar with "Pattern-XXX is PLAYING..."; keys typed meanwhile are dropped.
void PlayPattern(Program& program, uint8_t table_row);

}  // namespace sonotrace
