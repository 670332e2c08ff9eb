/*
 * Records a pattern from the card or plays a stored one. Both commands turn the table row into a
 * pattern number, stop the card, show their message and go through RunTransfer, which differs only
 * in the direction it is given. Recording stores its samples after the transfer; playback has to
 * read them before it.
 */
#include "screens/pattern_recording.h"

#include <string>

#include "audio/card_control.h"
#include "audio/mixer.h"
#include "audio/playback.h"
#include "library/pattern_file.h"
#include "library/pattern_store.h"
#include "program/program_observer.h"
#include "ui/highlight.h"
#include "ui/keyboard.h"
#include "ui/text.h"

namespace sonotrace {
namespace {

uint8_t PatternOfRow(const Program& program, uint8_t table_row) {
  // Pattern numbers start at 1 and so does the list top: with 22 at the top, row 3 is pattern 25.
  return static_cast<uint8_t>(program.catalogue.list_top + table_row);
}

void ShowMessage(Program& program, std::string_view text) {
  WriteText(program, kCommandMessageRow, kCommandMessageColumn, kColourWhite, text);
}

void EraseMessage(Program& program, std::size_t length) {
  // Spaces overwrite the text, so the length must be that of the message shown.
  WriteText(program, kCommandMessageRow, kCommandMessageColumn, kColourGrey,
            std::string(length, ' '));
}

// The transfer that CaptureState::transfer_direction names, under the three-second bar.
// False when the card did not finish it in time.
bool RunTransfer(Program& program, uint8_t direction) {
  // Set before the start, which takes no direction of its own.
  program.capture.transfer_direction = direction;
  StartPatternTransfer(program);
  ShowProgressBar(program);
  return WaitForTransferDone(program);
}

}  // namespace

void RecordPattern(Program& program, uint8_t table_row) {
  const uint8_t pattern = PatternOfRow(program, table_row);
  StopCard(program);
  ToggleHighlight(program);
  const std::string_view message = program.catalogue.texts.recording.view();
  ShowMessage(program, message);
  if (program.observer != nullptr) program.observer->RecordingStarts();
  const bool finished = RunTransfer(program, kTransferRecord);
  EraseMessage(program, message.size());
  // The second toggle undoes the first. It comes before the check below, so a failed transfer also
  // leaves neither message nor highlight behind.
  ToggleHighlight(program);
  if (!finished) return;
  StorePattern(program, pattern);
}

void PlayPattern(Program& program, uint8_t table_row) {
  const uint8_t pattern = PatternOfRow(program, table_row);
  StopCard(program);
  MuteInputMonitor(program);
  program.pc.EnableInterrupts();
  ReadPatternSamples(program, pattern);
  const std::string_view message = program.catalogue.texts.playing.view();
  ShowMessage(program, message);
  // The result is ignored: playback stores nothing, and the message must go either way.
  RunTransfer(program, kTransferPlay);
  EraseMessage(program, message.size());
  EmptyKeyboardBuffer(program);
}

}  // namespace sonotrace
