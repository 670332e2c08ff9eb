// The VGA registers, memory windows and BIOS modes the screen layer programs directly.
#pragma once

#include <cstdint>

namespace sonotrace::vga {

// Memory windows (physical addresses).
inline constexpr uint32_t kGraphicsWindow = 0xA0000;  // 64 KiB of each of the four planes
inline constexpr uint32_t kGraphicsWindowBytes = 0x10000;
inline constexpr uint32_t kTextMemory = 0xB8000;  // mode 3: character, attribute per cell

// Video BIOS modes.
inline constexpr uint8_t kTextMode = 0x03;      // 80x25, 16 colours
inline constexpr uint8_t kGraphicsMode = 0x12;  // 640x480, 16 colours, four planes

// Mode 0x12 geometry.
inline constexpr int kScreenWidth = 640;
inline constexpr int kScreenHeight = 480;
inline constexpr int kBytesPerRow = 80;  // per plane
inline constexpr int kTextColumns = 80;
inline constexpr int kGraphicsTextRows = 48;  // 480 lines of the 10-line font

// Sequencer.
inline constexpr uint16_t kSequencerIndex = 0x3C4;
inline constexpr uint16_t kSequencerData = 0x3C5;
inline constexpr uint8_t kMapMask = 0x02;

// Graphics controller.
inline constexpr uint16_t kGraphicsIndex = 0x3CE;
inline constexpr uint16_t kGraphicsData = 0x3CF;
inline constexpr uint8_t kSetReset = 0x00;
inline constexpr uint8_t kEnableSetReset = 0x01;
inline constexpr uint8_t kReadMapSelect = 0x04;
inline constexpr uint8_t kGraphicsMode5 = 0x05;  // bits 0-1: write mode
inline constexpr uint8_t kBitMask = 0x08;
inline constexpr uint8_t kWriteModeBits = 0x03;
inline constexpr uint8_t kWriteMode0 = 0x00;  // data through set/reset and the bit mask
inline constexpr uint8_t kWriteMode1 = 0x01;  // the latches go to the planes unchanged

// CRT controller.
inline constexpr uint16_t kCrtcIndex = 0x3D4;
inline constexpr uint16_t kCrtcData = 0x3D5;
inline constexpr uint8_t kCrtcOverflow = 0x07;     // bit 4: bit 8 of the line compare
inline constexpr uint8_t kCrtcMaxScanLine = 0x09;  // bit 6: bit 9 of the line compare
inline constexpr uint8_t kCrtcStartHigh = 0x0C;
inline constexpr uint8_t kCrtcStartLow = 0x0D;
inline constexpr uint8_t kCrtcLineCompare = 0x18;
inline constexpr uint8_t kOverflowLineCompareBit8 = 0x10;
inline constexpr uint8_t kMaxScanLineCompareBit9 = 0x40;

// Attribute controller: one port for index and data, a flip-flop chooses which; reading the
// input status register sets it back to index.
inline constexpr uint16_t kAttributeIndexData = 0x3C0;
inline constexpr uint8_t kAttributeModeControl = 0x10;
inline constexpr uint8_t kAttributePanning = 0x13;
inline constexpr uint8_t kAttributePaletteAddressSource = 0x20;  // display on again
// Graphics mode, and pixel panning mode: lines below the split are not panned.
inline constexpr uint8_t kModeControlGraphicsSplitUnpanned = 0x21;

// Input status 1.
inline constexpr uint16_t kInputStatus = 0x3DA;
inline constexpr uint8_t kVerticalRetrace = 0x08;

}  // namespace sonotrace::vga
