/*
 * Both stops mask the IRQ first, so the card's handler is not entered while the DMA and DSP are
 * being stopped.
 */
#include "audio/card_control.h"

#include "audio/card_irq.h"
#include "audio/dma.h"
#include "audio/dsp.h"

namespace sonotrace {

void StopCard(Program& program) {
  MaskCardIrq(program);
  MaskCardDma(program);
  ResetDsp(program);
}

void HaltCapture(Program& program) {
  MaskCardIrq(program);
  WriteDsp(program, kDspPause16BitDma);
  MaskCardDma(program);
}

}  // namespace sonotrace
