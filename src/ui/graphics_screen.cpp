/*
 * Switches to graphics mode and then loads the font, since a mode set would replace the font
 * again.
 */
#include "ui/graphics_screen.h"

#include "ui/screen_font.h"
#include "ui/vga_registers.h"

namespace sonotrace {

void EnterGraphicsScreen(Program& program) {
  program.pc.SetVideoMode(vga::kGraphicsMode);
  program.pc.LoadGraphicsFont(kScreenFont, kGlyphRows, vga::kGraphicsTextRows);
}

}  // namespace sonotrace
