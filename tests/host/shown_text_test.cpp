/*
 * Runs a table of texts through ShownText: control bytes and bytes that are not valid UTF-8 must
 * come out as \xNN with uppercase hex digits, while other text, backslashes included, passes
 * unchanged.
 */
#include "host/cli/shown_text.h"

#include <gtest/gtest.h>

#include <string>

namespace sonotrace::host {
namespace {

TEST(ShownText, ControlBytesAndBrokenUtf8AreEscapedTheRestKept) {
  struct Case {
    // A std::string, so that the case built with length 8 keeps its NUL byte.
    std::string in;
    std::string out;
  };
  // The U+009B literal is split because \x9b would otherwise take the following 31 as hex digits.
  const Case cases[] = {
      {"checks\\check001\\03151200.wav: write fault",
       "checks\\check001\\03151200.wav: write fault"},
      {"\x1b[2J\x1b]0;title\x07", "\\x1B[2J\\x1B]0;title\\x07"},
      {"two\r\nlines\ttab\x7f", "two\\x0D\\x0Alines\\x09tab\\x7F"},
      {std::string("nul\0byte", 8), "nul\\x00byte"},
      {"Дверной звонок, ü, 音, 🎵", "Дверной звонок, ü, 音, 🎵"},
      {"\xc2\x9b"
       "31m C1 CSI",
       "\\xC2\\x9B31m C1 CSI"},    // U+009B
      {"\xc2\x85", "\\xC2\\x85"},  // U+0085, a line break to some
      {"\xc0\x8d overlong CR", "\\xC0\\x8D overlong CR"},
      {"\xed\xa0\x80 surrogate", "\\xED\\xA0\\x80 surrogate"},
      {"\xf4\x90\x80\x80 past U+10FFFF", "\\xF4\\x90\\x80\\x80 past U+10FFFF"},
      {"cut \xe2\x82", "cut \\xE2\\x82"},
      {"\x8e\xa0 code page 866 bytes", "\\x8E\\xA0 code page 866 bytes"},
  };
  for (const Case& c : cases) EXPECT_EQ(ShownText(c.in), c.out) << c.out;
}

}  // namespace
}  // namespace sonotrace::host
