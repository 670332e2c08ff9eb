#include "platform/dos/dos_name.h"

#include <gtest/gtest.h>

#include <string>

namespace sonotrace::platform {
namespace {

TEST(DosName, EightThreeNames) {
  struct Case {
    std::string name;
    bool valid;
  };
  const Case cases[] = {
      {"patt007.wav", true},  {"PATTERNS", true}, {"09251002.wav", true}, {"a", true},
      {"12345678.123", true}, {".hidden", true},  // a hidden "HIDDEN"
      {".a.txt", true},                           // a hidden "A.TXT"
      {"\x8F\xA0.txt", true},                     // code page 866 letters are name characters
      {"123456789", false},   {"a.1234", false},  {"a.b.c", false},       {"a.", false},
      {".", false},           {"..", false},      {"...", false},         {"", false},
      {"a b", false},         {"a*", false},      {"a?.txt", false},      {"a\\b", false},
      {"a:b", false},         {"a+b", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsValidDosName(c.name), c.valid) << c.name;
}

TEST(DosName, CaseInsensitiveForLatinLettersOnly) {
  EXPECT_TRUE(SameDosName("Patt007.WAV", "patt007.wav"));
  EXPECT_FALSE(SameDosName("patt007.wav", "patt007.wa"));
  // 0x8F and 0xAF are upper and lower case Cyrillic letters, but DOS names keep them apart.
  EXPECT_FALSE(SameDosName("\x8F", "\xAF"));
}

TEST(DosName, SearchPatternsMatchAsDosMatchesThem) {
  struct Case {
    std::string pattern;
    std::string name;
    bool matches;
  };
  const Case cases[] = {
      {"*.*", "09251002.wav", true},
      {"*.*", "noext", true},
      {"*", "noext", true},
      {"*", "a.wav", false},  // "*" is "*." to DOS: names without extension only
      {"*.wav", "A.WAV", true},
      {"*.wav", "a.wa", false},
      {"patt???.wav", "PATT007.WAV", true},
      {"patt???.wav", "patt07.wav", true},  // '?' matches the padding blank
      {"patt???.wav", "patt0007.wav", false},
      {"?.txt", "ab.txt", false},
      {"a*bc.*", "axyz.txt", true},  // characters after '*' in a field are ignored
      {"*.", "noext", true},
      {"*.*", ".hidden", true},  // hidden names match by their name after the dot
  };
  for (const Case& c : cases) {
    const auto pattern = ParseSearchPattern(c.pattern);
    ASSERT_TRUE(pattern.has_value()) << c.pattern;
    EXPECT_EQ(MatchesPattern(*pattern, c.name), c.matches) << c.pattern << " " << c.name;
  }
  for (const char* bad : {"", ".", "a b.*", "x:*.*", "123456789.*", "*.abcd"}) {
    EXPECT_FALSE(ParseSearchPattern(bad).has_value()) << bad;
  }
}

}  // namespace
}  // namespace sonotrace::platform
