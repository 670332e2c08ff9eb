/*
 * Counts zero bits by table lookup; the table must be filled before CountZeroBits adds up one
 * entry per byte.
 */
#include "engine/bit_count.h"

namespace sonotrace {

void FillBitCountTable(BitCountTable& table) {
  for (int value = 0; value < 256; ++value) {
    uint8_t zeros = 0;
    for (int bit = 0; bit < 8; ++bit) {
      // Value 5 is 00000101, so its entry becomes 6.
      if ((value & (1 << bit)) == 0) ++zeros;
    }
    table[value] = zeros;
  }
}

void FillBitCountTable(Program& program) {
  FillBitCountTable(program.conditioning.bit_count_table);
}

uint16_t CountZeroBits(const BitCountTable& table, std::span<const uint8_t> image) {
  uint32_t zeros = 0;
  for (uint8_t byte : image) zeros += table[byte];
  return static_cast<uint16_t>(zeros);
}

}  // namespace sonotrace
