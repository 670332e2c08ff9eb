// The mouse pointer and the mouse event handler: clicks become pseudo-keys in PendingKey,
// so that the main menu treats the keyboard and the mouse alike.
#pragma once

#include <array>
#include <cstdint>

#include "program/program.h"

namespace sonotrace {

// Event mask of the handler: pointer moved, left button pressed.
inline constexpr uint16_t kMouseEventMask = 0x03;

// PointerShape: a 16x16 arrow, hot spot top left; 16 rows of screen mask (AND), then 16 rows
// of cursor mask (XOR), bit 15 the leftmost pixel.
inline constexpr int16_t kPointerHotX = 0;
inline constexpr int16_t kPointerHotY = 0;
extern const std::array<uint16_t, 32> kPointerShape;

// The input trace of the main screen, edges included, which the pointer may not enter.
inline constexpr uint16_t kKeepOutRight = 488;
inline constexpr uint16_t kKeepOutBottom = 276;

// Pseudo-keys: the low byte tells the kind, the high byte the spot or table row.
inline constexpr uint8_t kPseudoKeySpot = 1;       // high byte: the spot index
inline constexpr uint8_t kPseudoKeyScrollRow = 2;  // high byte: the table row 0..11
inline constexpr uint8_t kPseudoKeyArrow = 3;      // high byte: spot 71 or 72

// DialogState: while kDialogOpen is set the handler reports only the Yes and No buttons, by
// setting their clicked bits; the dialog keeps which button is selected in kDialogNoSelected.
inline constexpr uint8_t kDialogOpen = 0x80;
inline constexpr uint8_t kDialogYesClicked = 0x08;
inline constexpr uint8_t kDialogNoClicked = 0x04;
inline constexpr uint8_t kDialogNoSelected = 0x01;

// MouseEventHandler: the driver calls it with the event bits and the pointer position.
void MouseEventHandler(Program& program, uint16_t events, uint16_t x, uint16_t y);
// The handler in the form the driver's service 0x0C takes, bound to the program.
platform::MouseEventHandler BindMouseEventHandler(Program& program);

// Hide and show the pointer around screen output, when there is a mouse.
void HidePointer(Program& program);
void ShowPointer(Program& program);

}  // namespace sonotrace
