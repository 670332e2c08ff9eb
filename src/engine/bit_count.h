// The BitCountTable: the number of zero bits of every byte value, and the zero count of an
// image taken with it.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "program/program.h"

namespace sonotrace {

using BitCountTable = std::array<uint8_t, 256>;

void FillBitCountTable(BitCountTable& table);
void FillBitCountTable(Program& program);

// The number of 0 bits of the bytes, summed from the table (0..18432 for an image).
uint16_t CountZeroBits(const BitCountTable& table, std::span<const uint8_t> image);

}  // namespace sonotrace
