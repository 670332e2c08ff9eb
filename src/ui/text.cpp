/*
 * Writes text in two ways: whole strings through the BIOS with the pointer hidden, and character
 * by character by teletype for "$"-ended texts and numbers. Numbers are built as digits in the
 * base held in the screen state, which the hexadecimal routine changes for one call and then sets
 * to decimal.
 */
#include "ui/text.h"

#include <array>

#include "ui/mouse.h"

namespace sonotrace {
namespace {

constexpr char kTextEnd = '$';
constexpr uint16_t kDecimal = 10;
constexpr uint16_t kHexadecimal = 16;

// A text without a "$" is taken whole, and one that starts with it gives an empty view.
std::string_view UpToDollar(std::string_view text) {
  const std::size_t end = text.find(kTextEnd);
  return end == std::string_view::npos ? text : text.substr(0, end);
}

void Teletype(Program& program, std::string_view text, uint8_t colour) {
  for (char c : text) program.pc.Teletype(static_cast<uint8_t>(c), colour);
}

}  // namespace

void WriteText(Program& program, uint8_t row, uint8_t column, uint8_t colour,
               std::string_view text) {
  HidePointer(program);
  program.pc.WriteString(row, column, colour, text);
  ShowPointer(program);
}

void PrintAt(Program& program, uint8_t row, uint8_t column, std::string_view text) {
  program.pc.SetCursor(row, column);
  PrintText(program, text);
}

void PrintText(Program& program, std::string_view text) {
  Teletype(program, UpToDollar(text), kColourGrey);
}

void PutChar(Program& program, uint8_t character) { program.pc.Teletype(character, kColourGrey); }

void PutCharYellow(Program& program, uint8_t character) {
  program.pc.Teletype(character, kColourYellow);
}

void PrintNumber(Program& program, uint16_t value, uint8_t width, bool is_signed) {
  const bool negative = is_signed && (value & 0x8000) != 0;
  // The 32-bit subtraction gives the magnitude of each negative value: 0xFFFF becomes 1, and
  // 0x8000 becomes 32,768, which a signed 16-bit number could not hold.
  uint32_t magnitude = negative ? 0x10000u - value : value;
  // A base outside 2..16 would print nonsense or divide by zero; decimal stands in.
  const uint16_t base = program.screen.number_base >= 2 && program.screen.number_base <= 16
                            ? program.screen.number_base
                            : kDecimal;
  std::array<char, 18> text{};  // 16 binary digits and a sign at most
  std::size_t start = text.size();
  // Digits come out lowest first, so the buffer is filled from its end. The body runs before the
  // test, so zero still prints one "0".
  do {
    text[--start] = "0123456789ABCDEF"[magnitude % base];
    magnitude /= base;
  } while (magnitude != 0);
  if (negative) text[--start] = '-';
  // The width is a minimum: 1234 in width 2 gets no blanks and is not cut.
  for (std::size_t length = text.size() - start; length < width; ++length) {
    program.pc.Teletype(' ', kColourGrey);
  }
  Teletype(program, std::string_view(text.data() + start, text.size() - start), kColourGrey);
}

void PrintHex(Program& program, uint16_t value, uint8_t width) {
  program.screen.number_base = kHexadecimal;
  PrintNumber(program, value, width, false);
  // Decimal is set outright; a different base chosen before the call is not brought back.
  program.screen.number_base = kDecimal;
}

// Both numbers follow the current number base, so it must be decimal for the version to read as
// usual.
void PrintDspVersion(Program& program) {
  PrintNumber(program, program.hardware.dsp_major, 1, false);
  PutChar(program, '.');
  // The minor version right-aligned in two places: 4.05 shows as "4. 5", 4.13 as "4.13".
  PrintNumber(program, program.hardware.dsp_minor, 2, false);
}

}  // namespace sonotrace
