/*
 * Empties the BIOS keyboard buffer, and builds the wait for a key or click on that. The wait
 * empties it first, so that an older key cannot end it, and again afterwards, so that the ending
 * key is not met later.
 */
#include "ui/keyboard.h"

#include "program/interrupts_off.h"

namespace sonotrace {

void EmptyKeyboardBuffer(Program& program) {
  platform::Pc& pc = program.pc;
  // No key may arrive between reading the head and writing the tail.
  InterruptsOff guard(pc);
  pc.WriteWord(platform::kBiosKeyboardTail, pc.ReadWord(platform::kBiosKeyboardHead));
}

void WaitForKey(Program& program) {
  ScreenState& screen = program.screen;
  screen.waiting_for_key = 1;
  EmptyKeyboardBuffer(program);
  if (program.observer != nullptr) program.observer->WaitsForKey();
  // The mouse handler clears the flag on a left click.
  while (screen.waiting_for_key == 1) {
    if (program.pc.PeekKey() || program.pc.QuitRequested()) break;
    program.pc.Idle();
  }
  screen.waiting_for_key = 0;
  EmptyKeyboardBuffer(program);
}

}  // namespace sonotrace
