/*
 * Produces decimal digits from the lowest up into a scratch array, then pads and copies them out
 * in reverse.
 */
#include "program/number_text.h"

namespace sonotrace {
namespace {

std::string FormatPadded(uint32_t value, uint8_t width, char fill) {
  char digits[10];  // 4,294,967,295 has ten digits
  int count = 0;
  do {
    digits[count++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  std::string text;
  // The test keeps width - count from going negative, which append would take as a huge size.
  if (width > count) text.append(width - count, fill);
  while (count > 0) text.push_back(digits[--count]);
  return text;
}

}  // namespace

std::string FormatNumberZeroPadded(uint32_t value, uint8_t width) {
  return FormatPadded(value, width, '0');
}

std::string FormatNumberSpacePadded(uint32_t value, uint8_t width) {
  return FormatPadded(value, width, ' ');
}

}  // namespace sonotrace
