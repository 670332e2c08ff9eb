// Operations of the keyboard layer that the exits and the coincidence handling call.
// Declared here so these callers need not wait for the owner's header (ui/keyboard.h),
// which declares the same functions; include that instead once it is there.
#pragma once

namespace sonotrace {

struct Program;

// Waits for a key or a left click.
void WaitForKey(Program& program);
// Empties the BIOS keyboard buffer.
void EmptyKeyboardBuffer(Program& program);

}  // namespace sonotrace
