// A text of fixed length held in place, as the program keeps its file names and messages:
// templates such as "patterns\pattXXX.wav" whose "XXX" is overwritten before each use.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace sonotrace {

template <std::size_t N>
struct FixedText {
  std::array<char, N> chars{};

  constexpr FixedText() = default;
  // From a string literal of exactly N characters.
  constexpr FixedText(const char (&literal)[N + 1]) {  // NOLINT: implicit on purpose
    for (std::size_t i = 0; i < N; ++i) chars[i] = literal[i];
  }

  constexpr std::string_view view() const { return {chars.data(), N}; }
  constexpr operator std::string_view() const { return view(); }  // NOLINT

  // Overwrites characters from `offset`; text past the end is dropped.
  constexpr void Put(std::size_t offset, std::string_view text) {
    for (std::size_t i = 0; i < text.size() && offset + i < N; ++i) chars[offset + i] = text[i];
  }

  friend constexpr bool operator==(const FixedText&, const FixedText&) = default;
};

}  // namespace sonotrace
