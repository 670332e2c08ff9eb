#include "platform/devices/pic_pair.h"

namespace sonotrace::platform {

PicPair::PicPair(Pic8259& master, Pic8259& slave, int cascade_input)
    : master_(master),
      slave_(slave),
      cascade_input_(cascade_input),
      cascade_bit_(static_cast<uint8_t>(1u << cascade_input)) {}

uint8_t PicPair::AcknowledgeLine(int line) {
  if (line < Pic8259::kInputs) return master_.Acknowledge(line);
  // Puts the cascade input in service as well, which holds back lower-priority master inputs until
  // the master's own end of interrupt.
  master_.Acknowledge(cascade_input_);
  return slave_.Acknowledge(line - Pic8259::kInputs);
}

void PicPair::SetLine(int line, bool level) {
  if (line < Pic8259::kInputs) {
    master_.SetInput(line, level);
  } else {
    slave_.SetInput(line - Pic8259::kInputs, level);
  }
}

}  // namespace sonotrace::platform
