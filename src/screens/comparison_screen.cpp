/*
 * Prepares video memory and the VGA registers for the comparison, and moves the upper part of the
 * picture. Set-up clears memory, programs the split, and only then places the scroll position and
 * draws grid, notes and panel. From then on the position in the comparison state is the one source
 * for the display start and panning, which are programmed again after each change. Register access
 * goes in index and data pairs, made with interrupts off so that no interrupt routine can select
 * another index in between.
 */
#include "screens/comparison_screen.h"

#include <array>

#include "program/interrupts_off.h"
#include "screens/status_panel.h"
#include "ui/pixels.h"
#include "ui/text.h"
#include "ui/vga_registers.h"

namespace sonotrace {
namespace {

constexpr uint8_t kGridColour = kColourLightBlue;
// The grid lines of the first copy, in the order they are drawn.
constexpr std::array<uint16_t, 7> kGridRows = {199, 255, 311, 367, 423, 479, 143};

struct Cell {
  uint8_t row;
  uint8_t column;
};
// Near the newest columns of the diagram places that a comparison without MMX leaves
// unused: Slots 1..5 on the left, 6..11 on the right.
constexpr std::array<Cell, 11> kMmxRequestCells = {{{22, 28},
                                                    {28, 28},
                                                    {33, 28},
                                                    {39, 28},
                                                    {45, 28},
                                                    {17, 68},
                                                    {22, 68},
                                                    {28, 68},
                                                    {33, 68},
                                                    {39, 68},
                                                    {45, 68}}};

// Index and data are separate writes, so the caller must hold interrupts off around the call; the
// same goes for GetCrtc.
void SetCrtc(platform::Pc& pc, uint8_t index, uint8_t value) {
  pc.Out(vga::kCrtcIndex, index);
  pc.Out(vga::kCrtcData, value);
}

uint8_t GetCrtc(platform::Pc& pc, uint8_t index) {
  pc.Out(vga::kCrtcIndex, index);
  return pc.In(vga::kCrtcData);
}

}  // namespace

void ClearVideoMemory(Program& program) { ClearVideoBytes(program, vga::kGraphicsWindowBytes); }

void ClearVideoBytes(Program& program, uint32_t bytes) {
  platform::Pc& pc = program.pc;
  {
    // Interrupts are off for the register pairs only. The long loop below runs with them on,
    // because F5 clears the panel while the capture is running.
    InterruptsOff guard(pc);
    pc.Out(vga::kGraphicsIndex, vga::kBitMask);
    pc.Out(vga::kGraphicsData, 0xFF);
    pc.Out(vga::kSequencerIndex, vga::kMapMask);
    // With all four planes and all eight bits enabled, one written byte clears eight pixels, so
    // `bytes` counts addresses, 80 to a pixel row.
    pc.Out(vga::kSequencerData, 0x0F);
  }
  for (uint32_t address = 0; address < bytes; ++address) {
    const uint32_t physical = vga::kGraphicsWindow + address;
    pc.ReadByte(physical);  // loads the latches
    pc.WriteByte(physical, 0);
  }
}

void SetUpSplitScreen(Program& program) {
  platform::Pc& pc = program.pc;
  WaitRetrace(program);
  InterruptsOff guard(pc);
  pc.In(vga::kInputStatus);  // the attribute controller expects an index next
  pc.Out(vga::kAttributeIndexData, vga::kAttributeModeControl);
  pc.Out(vga::kAttributeIndexData, vga::kModeControlGraphicsSplitUnpanned);
  // The VGA blanks the picture while the palette address source bit is clear in the attribute
  // index, so the sequence ends by setting it.
  pc.Out(vga::kAttributeIndexData, vga::kAttributePaletteAddressSource);
  // Line compare 336: bits 0..7, bit 8 in the overflow register, bit 9 in the maximum scan
  // line register.
  constexpr uint16_t kLineCompare = kDiagramLines - 1;
  // 336 is 0x150: 0x50 goes here, bit 8 is 1 and bit 9 is 0. The other two registers also hold
  // bits of unrelated screen timings, so they are read first and only the line compare bit is
  // changed.
  SetCrtc(pc, vga::kCrtcLineCompare, static_cast<uint8_t>(kLineCompare & 0xFF));
  const uint8_t overflow = GetCrtc(pc, vga::kCrtcOverflow);
  SetCrtc(pc, vga::kCrtcOverflow,
          static_cast<uint8_t>((overflow & ~vga::kOverflowLineCompareBit8) |
                               ((kLineCompare >> 8 & 1) ? vga::kOverflowLineCompareBit8 : 0)));
  const uint8_t max_scan_line = GetCrtc(pc, vga::kCrtcMaxScanLine);
  SetCrtc(pc, vga::kCrtcMaxScanLine,
          static_cast<uint8_t>((max_scan_line & ~vga::kMaxScanLineCompareBit9) |
                               ((kLineCompare >> 9 & 1) ? vga::kMaxScanLineCompareBit9 : 0)));
}

void SetPanning(Program& program) {
  platform::Pc& pc = program.pc;
  InterruptsOff guard(pc);
  const uint32_t position = program.comparison.scroll_position;
  // The display start counts bytes and panning supplies the remaining 0..7 pixels: position 91,525
  // gives byte 11,440 and a shift of 5. The largest position, 308,479, gives byte 38,559, which
  // still fits the two start registers.
  const uint16_t start_byte = static_cast<uint16_t>(position / 8);
  SetCrtc(pc, vga::kCrtcStartLow, static_cast<uint8_t>(start_byte & 0xFF));
  SetCrtc(pc, vga::kCrtcStartHigh, static_cast<uint8_t>(start_byte >> 8));
  // The VGA takes up a new display start at a retrace but new panning at once. Waiting here brings
  // the two changes together; otherwise the picture can jump by a few pixels when the shift goes
  // from 7 back to 0.
  if (program.settings.vertical_sync == 1) WaitRetrace(program);
  // Resets the attribute port to expect an index; without it the next write could be taken as
  // data.
  pc.In(vga::kInputStatus);
  pc.Out(vga::kAttributeIndexData, vga::kAttributePanning);
  pc.Out(vga::kAttributeIndexData, static_cast<uint8_t>(position % 8));
  pc.Out(vga::kAttributeIndexData, vga::kAttributePaletteAddressSource);
}

void SetUpComparisonScreen(Program& program) {
  ClearVideoMemory(program);
  SetUpSplitScreen(program);
  program.comparison.scroll_position = kFirstCopyStart;
  SetPanning(program);
  for (uint16_t row : kGridRows) {
    for (uint16_t x = 1; x < vga::kScreenWidth; ++x) {
      // Dots go on odd columns, matching AdvanceDiagrams, which adds grid dots at even positions,
      // where the newest columns have odd addresses.
      program.pc.WritePixel(x, row, (x & 1) ? kGridColour : 0);
    }
  }
  if (!program.hardware.mmx_present) {
    for (const Cell& cell : kMmxRequestCells) {
      WriteText(program, cell.row, cell.column, kColourWhite, "MMX request");
    }
  }
  DrawStatusPanel(program);
}

}  // namespace sonotrace
