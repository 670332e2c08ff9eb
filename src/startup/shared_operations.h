// Operations of the card access, the precise timer and the keyboard layer that the exits and
// the coincidence handling call. Declared here so these callers need not wait for the
// owners' headers (audio/card_access.h, engine/precise_timer.h, ui/keyboard.h), which
// declare the same functions.
#pragma once

namespace sonotrace {

struct Program;

// Masks the card's interrupt and its DMA channel and resets the DSP.
void StopCard(Program& program);
// Puts the mixer registers saved at start-up back.
void RestoreMixer(Program& program);
// Puts the system timer back to its BIOS rate.
void RestoreSystemTimer(Program& program);
// Waits for a key or a left click.
void WaitForKey(Program& program);
// Empties the BIOS keyboard buffer.
void EmptyKeyboardBuffer(Program& program);

}  // namespace sonotrace
