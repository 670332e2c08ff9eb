/*
 * Prints the usage lines through the BIOS teletype, which advances the cursor itself; an empty
 * line still gets its CR LF.
 */
#include "startup/usage_text.h"

namespace sonotrace {

void WriteUsageText(Program& program) {
  platform::Pc& pc = program.pc;
  pc.SetCursor(kUsageRow, kUsageColumn);
  for (std::string_view line : kUsageLines) {
    for (char c : line) pc.Teletype(static_cast<uint8_t>(c), kUsageColour);
    pc.Teletype('\r', kUsageColour);
    pc.Teletype('\n', kUsageColour);
  }
}

}  // namespace sonotrace
