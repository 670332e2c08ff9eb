/*
 * Chooses between the full number and thousands with a "k", padding each to the four characters
 * that the copy loop reads: 9,999 stays whole, 10,000 becomes " 10k".
 */
#include "ui/performance_text.h"

#include <string>

#include "program/number_text.h"

namespace sonotrace {

std::array<char, 4> FormatPerformance(uint16_t percent) {
  constexpr uint16_t kLargestInFull = 9'999;
  const std::string text = percent > kLargestInFull
                               ? FormatNumberSpacePadded(percent / 1000u, 3) + "k"
                               : FormatNumberSpacePadded(percent, 4);
  std::array<char, 4> field{};
  for (std::size_t i = 0; i < field.size(); ++i) field[i] = text[i];
  return field;
}

}  // namespace sonotrace
