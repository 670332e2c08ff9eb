#include "host/cp866.h"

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

TEST(Cp866, BoxDrawingShowsAsItsCharacters) {
  EXPECT_EQ(Cp866ToUtf8("\xC9\xCD\xBB\xB3\xC4"), "╔═╗│─");
  EXPECT_EQ(Cp866ToUtf8(std::string(1, '\0')), " ");
}

}  // namespace
}  // namespace sonotrace::host
