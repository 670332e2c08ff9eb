/*
 * Saves the screen as a bitmap file: a fixed header and palette, then 480 packed pixel rows from
 * the bottom of the picture to the top. SaveScreenshot creates the file with the template, calls
 * WriteScreenshotRow for each line and closes it. The two layouts differ only in the on-screen
 * message and in which video memory address each line starts from. Rows are written strictly in
 * sequence without seeking, so the order of the calls decides where a line appears.
 */
#include "screens/screenshot.h"

#include <span>

#include "program/exits.h"
#include "screens/comparison_screen.h"
#include "ui/text.h"

namespace sonotrace {
namespace {

constexpr std::string_view kFileName = "sonotrac.bmp";
constexpr std::string_view kSavingMessage = "Screenshot is SAVING..";
// As long as the message, so writing it erases every character.
constexpr std::string_view kSavingBlank = "                      ";
constexpr uint8_t kMessageRow = 45;
constexpr uint8_t kMessageColumn = 50;
constexpr uint16_t kWidth = 640;
constexpr uint16_t kHeight = 480;
constexpr uint32_t kPixelsPerMetre = 3'780;  // 96 dots per inch

// The VGA's default colours as red, green, blue.
// clang-format off
constexpr uint8_t kPalette[16][3] = {
    {0, 0, 0},       {0, 0, 192},     {0, 192, 0},     {0, 192, 192},
    {192, 0, 0},     {192, 0, 192},   {192, 192, 0},   {192, 192, 192},
    {128, 128, 128}, {0, 0, 255},     {0, 255, 0},     {0, 255, 255},
    {255, 0, 0},     {255, 0, 255},   {255, 255, 0},   {255, 255, 255},
};
// clang-format on

constexpr std::array<uint8_t, kScreenshotTemplateBytes> MakeTemplate() {
  std::array<uint8_t, kScreenshotTemplateBytes> bytes{};
  std::size_t at = 0;
  // Bitmap fields are little-endian, so the low byte goes first, and put32 likewise writes the low
  // half first. The file size 153,718 is 0x25876 and becomes 76 58 02 00.
  auto put16 = [&](uint32_t v) {
    bytes[at++] = static_cast<uint8_t>(v);
    bytes[at++] = static_cast<uint8_t>(v >> 8);
  };
  auto put32 = [&](uint32_t v) {
    put16(v & 0xFFFF);
    put16(v >> 16);
  };
  bytes[at++] = 'B';
  bytes[at++] = 'M';
  put32(kScreenshotFileBytes);
  put16(0);
  put16(0);
  put32(kScreenshotTemplateBytes);  // offset of the pixel data
  // The 14 bytes so far, these 40 and 16 palette entries of 4 bytes fill the 118 bytes of the
  // template exactly; adding a field means changing kScreenshotTemplateBytes.
  put32(40);                        // information header size
  put32(kWidth);
  put32(kHeight);  // positive: the bottom row comes first
  put16(1);        // colour planes
  put16(4);        // bits per pixel
  put32(0);        // no compression
  put32(kHeight * kScreenshotRowBytes);
  put32(kPixelsPerMetre);
  put32(kPixelsPerMetre);
  put32(0);  // colours used: all 16
  put32(0);  // important colours: all
  for (const auto& rgb : kPalette) {
    bytes[at++] = rgb[2];
    bytes[at++] = rgb[1];
    bytes[at++] = rgb[0];
    bytes[at++] = 0;
  }
  return bytes;
}

void WriteAll(Program& program, uint16_t handle, std::span<const uint8_t> bytes) {
  const platform::DosResult<uint16_t> written = program.pc.WriteFile(handle, bytes);
  // DOS reports a full disk as a successful write of fewer bytes, so the count is compared too.
  if (!written.ok() || written.value != bytes.size()) FileErrorExit(program);
}

// The returned handle stands just behind the palette, ready for the first pixel row; the caller
// has to close it.
uint16_t CreateWithTemplate(Program& program) {
  const platform::DosResult<uint16_t> created =
      program.pc.CreateFile(kFileName, platform::kAttrNormal);
  if (!created.ok()) FileErrorExit(program);
  WriteAll(program, created.value, kScreenshotTemplate);
  return created.value;
}

void Close(Program& program, uint16_t handle) {
  if (!program.pc.CloseFile(handle).ok()) FileErrorExit(program);
}

}  // namespace

const std::array<uint8_t, kScreenshotTemplateBytes> kScreenshotTemplate = MakeTemplate();

void WriteScreenshotRow(Program& program, uint16_t handle, uint16_t x0, uint16_t y0) {
  // Starts at zero because the pixels are merged in with OR. Colours 1 and 14 become the byte
  // 0x1E. The 320 bytes are a multiple of four, so the format needs no padding.
  std::array<uint8_t, kScreenshotRowBytes> row{};
  uint16_t x = x0;
  uint16_t y = y0;
  for (uint32_t i = 0; i < kWidth; ++i) {
    const uint8_t colour = program.pc.ReadPixel(x, y) & 0x0F;
    // The left pixel of each pair goes in the high four bits.
    row[i / 2] |= static_cast<uint8_t>(i % 2 == 0 ? colour << 4 : colour);
    // With x0 = 600, the first 40 pixels come from row y0 and the other 600 from the start of row
    // y0 + 1.
    if (++x == kWidth) {
      x = 0;
      ++y;
    }
  }
  WriteAll(program, handle, row);
}

void SaveScreenshot(Program& program, ScreenshotLayout layout) {
  if (layout == ScreenshotLayout::kMainScreen) {
    WriteText(program, kMessageRow, kMessageColumn, kColourWhite, kSavingMessage);
    const uint16_t handle = CreateWithTemplate(program);
    // The counter is signed so that the loop can end below zero.
    for (int y = kHeight - 1; y >= 0; --y) {
      WriteScreenshotRow(program, handle, 0, static_cast<uint16_t>(y));
    }
    Close(program, handle);
    WriteText(program, kMessageRow, kMessageColumn, kColourGrey, kSavingBlank);
    return;
  }
  const uint16_t handle = CreateWithTemplate(program);
  // Display lines 479..337 show the panel, video rows 142..0.
  for (int y = kPanelPixelRows - 1; y >= 0; --y) {
    WriteScreenshotRow(program, handle, 0, static_cast<uint16_t>(y));
  }
  // Display line L of the diagram area shows the 640 pixels from address P + 640 L.
  const uint32_t position = program.comparison.scroll_position;
  const uint16_t q = static_cast<uint16_t>(position / kWidth);
  const uint16_t r = static_cast<uint16_t>(position % kWidth);
  for (int line = kDiagramLines - 1; line >= 0; --line) {
    WriteScreenshotRow(program, handle, r, static_cast<uint16_t>(q + line));
  }
  Close(program, handle);
}

}  // namespace sonotrace
