#include "host/cli/cp866.h"

#include <gtest/gtest.h>

namespace sonotrace::host {
namespace {

TEST(Cp866, LatinAndCyrillicRoundTrip) {
  // Ж is 0x86, ж 0xA6, я 0xEF, Ё 0xF0, № 0xFC in code page 866.
  const std::string utf8 = "Ab Жж я Ё №7";
  const auto bytes = Utf8ToCp866(utf8);
  ASSERT_TRUE(bytes.has_value());
  EXPECT_EQ(*bytes, std::string("Ab \x86\xA6 \xEF \xF0 \xFC"
                                "7"));
  EXPECT_EQ(Cp866ToUtf8(*bytes), utf8);
}

TEST(Cp866, RefusesWhatTheCodePageLacks) {
  for (const char* text : {"caf\xC3\xA9", "\xE2\x82\xAC", "tab\there", "\xC3", "\xFF"}) {
    EXPECT_FALSE(Utf8ToCp866(text).has_value()) << text;
  }
}

// Overlong forms hide a character behind a longer sequence ("\xC0\x8D" is a carriage
// return, "\xE0\x81\x81" an 'A'); surrogates and code points past U+10FFFF are no characters.
TEST(Cp866, RefusesMalformedUtf8) {
  for (const char* text : {"a\xC0\x8D\xC0\x8A", "\xC1\xBF", "\xE0\x81\x81", "\xF0\x80\x81\x81",
                           "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xE0\x82\x90"}) {
    EXPECT_FALSE(Utf8ToCp866(text).has_value()) << text;
  }
  // The shortest forms of the same characters are taken.
  EXPECT_EQ(Utf8ToCp866("A\xD0\x96"), std::optional<std::string>("A\x86"));
}

// Control bytes from a file reach a terminal as the glyphs the PC shows, never as controls.
TEST(Cp866, ControlBytesShowAsGlyphs) {
  const std::string shown = Cp866ToUtf8("\x1b[2J\r\n\x07\x7f");
  for (char c : shown) {
    EXPECT_FALSE(static_cast<unsigned char>(c) < 0x20 || c == 0x7F) << shown;
  }
}

TEST(Cp866, BoxDrawingShowsAsItsCharacters) {
  EXPECT_EQ(Cp866ToUtf8("\xC9\xCD\xBB\xB3\xC4"), "╔═╗│─");
  EXPECT_EQ(Cp866ToUtf8(std::string(1, '\0')), " ");
}

}  // namespace
}  // namespace sonotrace::host
