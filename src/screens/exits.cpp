// The exits that restore what start-up saved. EarlyExit is in early_exit.cpp.
#include "screens/exits.h"

#include <string>

#include "audio/card_control.h"
#include "audio/mixer.h"
#include "engine/coincidence.h"
#include "engine/precise_timer.h"
#include "program/card_status.h"
#include "program/exits.h"
#include "program/number_text.h"
#include "program/program.h"
#include "program/program_observer.h"
#include "ui/keyboard.h"
#include "ui/text.h"
#include "ui/vga_registers.h"

namespace sonotrace {
namespace {

// Names, below the exit message, what went wrong with the card during the run.
void ShowCardFaults(Program& program) {
  uint8_t row = 22;
  for (std::string_view text : CardFaultTexts(program.card_status)) {
    if (text.empty()) continue;
    program.pc.WriteString(row++, 0, kColourLightRed, std::string("*** ") + std::string(text));
    NoteStop(program, StopKind::kStop, text);
  }
}

}  // namespace

void UserExit(Program& program) {
  StopCard(program);
  program.pc.SetVideoMode(vga::kTextMode);
  program.pc.WriteString(20, 0, kColourGrey, kUserExitText);
  ShowCardFaults(program);
  FullExit(program);
}

void FullExit(Program& program, uint8_t exit_code) {
  RestoreMixer(program);
  RestoreCardVector(program);
  EarlyExit(program, exit_code);
}

void RestoreCardVector(Program& program) {
  platform::Pc& pc = program.pc;
  // No card interrupt may arrive between the two halves of the vector.
  const bool were_enabled = pc.InterruptsEnabled();
  pc.DisableInterrupts();
  pc.SetVector(program.hardware.irq_vector, program.saved_card_vector);
  if (were_enabled) pc.EnableInterrupts();
}

void FileErrorExitRoutine(Program& program) {
  StopCard(program);
  RestoreSystemTimer(program);
  program.pc.SetVideoMode(vga::kTextMode);
  program.pc.WriteString(12, 12, kColourLightRed, kFileErrorText);
  program.pc.WriteString(14, 33, kColourWhite, kPressAnyKeyText);
  NoteStop(program, StopKind::kFileError, kFileErrorText);
  WaitForKey(program);
  // A coincidence that ends an auto-exit run was found, whatever its files: its number.
  FullExit(program, program.comparison.ending_pattern);
}

void AutoExitRoutine(Program& program, uint8_t pattern) {
  platform::Pc& pc = program.pc;
  RestoreSystemTimer(program);
  StopCard(program);
  pc.SetVideoMode(vga::kTextMode);
  const std::string nnn = FormatNumberZeroPadded(pattern, 3);
  pc.WriteString(20, 0, kColourGrey, kCoincidenceText);
  pc.WriteString(20, 29, kColourWhite, nnn);
  pc.WriteString(21, 1, kColourGrey, kAutoExitText);
  pc.WriteString(21, 27, kColourWhite, nnn);
  if (program.hardware.mouse_present != 0) pc.MouseSetEventHandler(0, nullptr);
  RestoreCardVector(program);
  EmptyKeyboardBuffer(program);
  pc.Terminate(pattern);
  std::abort();  // Terminate does not return; the compiler cannot see through the call
}

void InstallExitRoutines(Program& program) {
  program.exits.file_error = FileErrorExitRoutine;
  program.exits.auto_exit = AutoExitRoutine;
}

}  // namespace sonotrace
