/*
 * Reads and writes single pixels by programming the graphics controller around one memory access.
 * Index and data go to separate ports, so interrupts stay off for the whole sequence. Both pixel
 * routines set write mode 0 first and leave the bit mask at 0xFF, so that later byte writes reach
 * all eight pixels.
 */
#include "ui/pixels.h"

#include "program/interrupts_off.h"
#include "ui/vga_registers.h"

namespace sonotrace {
namespace {

void SetGraphics(platform::Pc& pc, uint8_t index, uint8_t value) {
  pc.Out(vga::kGraphicsIndex, index);
  pc.Out(vga::kGraphicsData, value);
}

// Reads the register back so that its bits outside the write mode survive.
void SelectWriteMode0(platform::Pc& pc) {
  pc.Out(vga::kGraphicsIndex, vga::kGraphicsMode5);
  const uint8_t mode = pc.In(vga::kGraphicsData);
  pc.Out(vga::kGraphicsData,
         static_cast<uint8_t>((mode & ~vga::kWriteModeBits) | vga::kWriteMode0));
}

// Pixel (10, 2) lies at offset 2 * 80 + 1 = 161, and its bit is 0x80 >> 2 = 0x20.
uint32_t PixelByte(uint16_t x, uint16_t y) {
  return vga::kGraphicsWindow + uint32_t{y} * vga::kBytesPerRow + x / 8u;
}

uint8_t PixelBit(uint16_t x) { return static_cast<uint8_t>(0x80u >> (x % 8u)); }

}  // namespace

void PutPixel(Program& program, uint16_t x, uint16_t y, uint8_t colour) {
  platform::Pc& pc = program.pc;
  InterruptsOff guard(pc);
  SelectWriteMode0(pc);
  // With set/reset enabled on all four planes, the colour comes from that register and the value
  // of the written byte does not matter.
  SetGraphics(pc, vga::kEnableSetReset, 0x0F);
  SetGraphics(pc, vga::kSetReset, colour);
  SetGraphics(pc, vga::kBitMask, PixelBit(x));
  const uint32_t address = PixelByte(x, y);
  // The read loads the latches, which keep the byte's other seven pixels.
  pc.WriteByte(address, pc.ReadByte(address));
  SetGraphics(pc, vga::kEnableSetReset, 0x00);
  SetGraphics(pc, vga::kBitMask, 0xFF);
}

uint8_t TestPixel(Program& program, uint16_t x, uint16_t y) {
  platform::Pc& pc = program.pc;
  InterruptsOff guard(pc);
  SelectWriteMode0(pc);
  SetGraphics(pc, vga::kReadMapSelect, 0);
  SetGraphics(pc, vga::kBitMask, PixelBit(x));
  const uint8_t bit = pc.ReadByte(PixelByte(x, y)) & PixelBit(x);
  SetGraphics(pc, vga::kBitMask, 0xFF);
  return bit;
}

void WaitRetrace(Program& program) {
  platform::Pc& pc = program.pc;
  // Without this first loop, a call made during a retrace would return in the middle of it.
  while (pc.In(vga::kInputStatus) & vga::kVerticalRetrace) {
  }
  while (!(pc.In(vga::kInputStatus) & vga::kVerticalRetrace)) {
  }
}

}  // namespace sonotrace
