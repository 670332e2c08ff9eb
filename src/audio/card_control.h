// The two ways of stopping the card.
#pragma once

#include "program/program.h"

namespace sonotrace {

// Ends any transfer for good: IRQ masked, DMA masked, DSP reset.
void StopCard(Program& program);
// Pauses a running capture: IRQ masked, the DSP told to pause 16-bit DMA, DMA masked.
void HaltCapture(Program& program);

}  // namespace sonotrace
