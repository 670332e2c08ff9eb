#include "ui/text.h"

#include "startup/program.h"

namespace sonotrace {

void WriteText(Program& program, uint8_t row, uint8_t column, uint8_t colour,
               std::string_view text) {
  const bool mouse = program.hardware.mouse_present != 0;
  if (mouse) program.pc.MouseHide();
  program.pc.WriteString(row, column, colour, text);
  if (mouse) program.pc.MouseShow();
}

}  // namespace sonotrace
