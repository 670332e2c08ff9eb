// The keyboard as the program uses it: keys are only peeked at through the BIOS, then
// discarded by emptying the BIOS keyboard buffer.
#pragma once

#include "program/program.h"

namespace sonotrace {

// Discards every key typed so far: the buffer's tail is set to its head.
void EmptyKeyboardBuffer(Program& program);
// Waits for any key or a left click, and discards the key. A host quit request ends the
// wait too, so that no wait can hang a program that is asked to stop.
void WaitForKey(Program& program);

}  // namespace sonotrace
