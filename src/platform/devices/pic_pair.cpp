#include "platform/devices/pic_pair.h"

namespace sonotrace::platform {

PicPair::PicPair(Pic8259& master, Pic8259& slave, int cascade_input)
    : master_(master), slave_(slave), cascade_input_(cascade_input) {}

uint8_t PicPair::CascadeRequest() const {
  // The slave's INT output stays up while it has a request to offer.
  return slave_.Pending().has_value() ? static_cast<uint8_t>(1u << cascade_input_) : 0;
}

std::optional<int> PicPair::Pending() const {
  const std::optional<int> master_line = master_.Pending(CascadeRequest());
  if (!master_line) return std::nullopt;
  if (*master_line != cascade_input_) return master_line;
  return Pic8259::kInputs + *slave_.Pending();
}

std::optional<uint8_t> PicPair::Acknowledge() {
  const std::optional<int> line = Pending();
  if (!line) return std::nullopt;
  if (*line < Pic8259::kInputs) return master_.Acknowledge(*line);
  master_.Acknowledge(cascade_input_);
  return slave_.Acknowledge(*line - Pic8259::kInputs);
}

void PicPair::SetLine(int line, bool level) {
  if (line < Pic8259::kInputs) {
    master_.SetInput(line, level);
  } else {
    slave_.SetInput(line - Pic8259::kInputs, level);
  }
}

}  // namespace sonotrace::platform
