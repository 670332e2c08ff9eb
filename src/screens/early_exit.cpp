// EarlyExit on its own, so that code taking only this way out (the command line, the
// detection steps) links without the restoring exits and what they call.
#include <cstdlib>

#include "program/program.h"
#include "screens/exits.h"

namespace sonotrace {
namespace {

// Tail := head with interrupts disabled, so the keyboard interrupt cannot add a key
// between the read and the write.
void DiscardWaitingKeys(platform::Pc& pc) {
  pc.DisableInterrupts();
  pc.WriteWord(platform::kBiosKeyboardTail, pc.ReadWord(platform::kBiosKeyboardHead));
  pc.EnableInterrupts();
}

}  // namespace

void EarlyExit(Program& program, uint8_t exit_code) {
  platform::Pc& pc = program.pc;
  // Removing a handler that was never installed does no harm, so the early ways out take
  // this path too.
  if (program.hardware.mouse_present != 0) pc.MouseSetEventHandler(0, {});
  DiscardWaitingKeys(pc);
  pc.Terminate(exit_code);
  std::abort();  // not reached: the compiler does not carry [[noreturn]] through a virtual call
}

}  // namespace sonotrace
