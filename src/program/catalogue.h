// The Catalogue: which patterns exist and which are marked, with their remarks and dates.
#pragma once

#include <array>
#include <cstdint>

#include "program/library_texts.h"

namespace sonotrace {

inline constexpr int kPatternCount = 255;
inline constexpr int kRemarkChars = 32;
inline constexpr int kDateTimeStampChars = 18;

// 256 bits; PatternNumber n is bit n-1 (word (n-1)/32, bit (n-1)%32).
struct PatternSet {
  std::array<uint32_t, 8> words{};
};

struct Remark {
  uint8_t length = 0;                         // 0..32
  std::array<uint8_t, kRemarkChars> chars{};  // bytes past the length are 0
};

using DateTimeStamp = std::array<char, kDateTimeStampChars>;

struct Catalogue {
  PatternSet existing;                                        // ExistingSet
  PatternSet marked;                                          // MarkedSet
  std::array<Remark, kPatternCount> remarks{};                // record n-1 for pattern n
  std::array<DateTimeStamp, kPatternCount> creation_dates{};  // entry n-1 for pattern n
  uint8_t list_top = 1;                                       // ListTop
  LibraryTexts texts;  // the texts naming the pattern the menu works on
};

}  // namespace sonotrace
