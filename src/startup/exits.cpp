// The exits that restore what start-up saved. EarlyExit is in early_exit.cpp.
#include "startup/exits.h"

#include <string>

#include "audio/card_control.h"
#include "audio/card_status.h"
#include "audio/mixer.h"
#include "engine/precise_timer.h"
#include "startup/program.h"
#include "startup/shared_operations.h"
#include "ui/text.h"

namespace sonotrace {
namespace {

constexpr uint8_t kTextMode = 0x03;

// Names, below the exit message, what went wrong with the card during the run.
void ShowCardFaults(Program& program) {
  uint8_t row = 22;
  for (std::string_view text : CardFaultTexts(program.card_status)) {
    if (text.empty()) continue;
    program.pc.WriteString(row++, 0, kColourLightRed, std::string("*** ") + std::string(text));
  }
}

}  // namespace

void UserExit(Program& program) {
  StopCard(program);
  program.pc.SetVideoMode(kTextMode);
  program.pc.WriteString(20, 0, kColourGrey, kUserExitText);
  ShowCardFaults(program);
  FullExit(program);
}

void FullExit(Program& program) {
  RestoreMixer(program);
  RestoreCardVector(program);
  EarlyExit(program);
}

void RestoreCardVector(Program& program) {
  platform::Pc& pc = program.pc;
  // No card interrupt may arrive between the two halves of the vector.
  const bool were_enabled = pc.InterruptsEnabled();
  pc.DisableInterrupts();
  pc.SetVector(program.hardware.irq_vector, program.saved_card_vector);
  if (were_enabled) pc.EnableInterrupts();
}

void FileErrorExit(Program& program) {
  StopCard(program);
  RestoreSystemTimer(program);
  program.pc.SetVideoMode(kTextMode);
  program.pc.WriteString(12, 12, kColourLightRed, kFileErrorText);
  program.pc.WriteString(14, 33, kColourWhite, kPressAnyKeyText);
  WaitForKey(program);
  FullExit(program);
}

}  // namespace sonotrace
