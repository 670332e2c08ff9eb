// The card's interrupt: its vector, its line at the two interrupt controllers, the
// acknowledgement at the card and the end of interrupt.
//
// A card set to IRQ 2 raises the line that a PC with two controllers wires to IRQ 9 of the
// second controller (input 2 of the first controller carries the second controller's
// cascade). The HardwareConfig keeps the line the card reports (2) and the vector of IRQ 9
// (0x71); masking, unmasking and the end of interrupt act on IRQ 9. The cascade input is
// never masked: no card line maps onto it.
#pragma once

#include <cstdint>

#include "program/program.h"

namespace sonotrace {

inline constexpr uint16_t kFirstPicCommandPort = 0x20;
inline constexpr uint16_t kFirstPicMaskPort = 0x21;
inline constexpr uint16_t kSecondPicCommandPort = 0xA0;
inline constexpr uint16_t kSecondPicMaskPort = 0xA1;
inline constexpr uint8_t kNonSpecificEoi = 0x20;
inline constexpr uint16_t kCascadeLine = 2;     // first controller's input from the second
inline constexpr uint16_t kRedirectedIrq2 = 9;  // where a card's IRQ 2 arrives

// The controller input that carries the card's interrupt: the IRQ line, with 2 as 9.
uint16_t CardControllerLine(const HardwareConfig& hardware);

// Sets the card's vector to `handler`. Callers hold interrupts off.
void HookCardInterrupt(Program& program, platform::FarPointer handler);
// Clear or set the line's bit in its controller's mask, leaving the other bits as they are.
void UnmaskCardIrq(Program& program);
void MaskCardIrq(Program& program);
// Reads the card's interrupt status and acknowledges the 16-bit or the 8-bit interrupt.
void AcknowledgeCardInterrupt(Program& program);
// End of interrupt at the first controller, and at the second for lines 8 and up.
void EndOfInterrupt(Program& program);

}  // namespace sonotrace
