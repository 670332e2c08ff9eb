// What a terminal sends, as the BIOS key words the program reads.
#include "host/display/terminal_keys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/bios/key_codes.h"

namespace sonotrace::host {
namespace {

uint16_t Key(const char* name) { return platform::BiosKeyForName(name).value(); }

TEST(TerminalKeys, BytesBecomeKeysAndCutSequencesWaitForTheirRest) {
  struct Case {
    std::vector<std::string> reads;
    std::vector<uint16_t> keys;
  };
  const Case cases[] = {
      {{"a\r"}, {Key("a"), Key("Enter")}},
      {{"\n\t\x7f"}, {Key("Enter"), Key("Tab"), Key("Backspace")}},
      {{"\x1b"}, {Key("Esc")}},
      {{"\x1b[A\x1b[B\x1b[C\x1b[D"}, {Key("Up"), Key("Down"), Key("Right"), Key("Left")}},
      {{"\x1b[5~\x1b[6~\x1bOP\x1b[15~\x1b[24~"},
       {Key("PgUp"), Key("PgDn"), Key("F1"), Key("F5"), Key("F12")}},
      {{"\x1b[", "A"}, {Key("Up")}},  // a sequence cut between two reads
      {{"\x1b[1", "5~"}, {Key("F5")}},
      {{"\x1bx"}, {Key("Esc"), Key("x")}},  // Esc, then a key
      {{"\xd0\x96<"}, {Key("<")}},          // no key for UTF-8 beyond ASCII
  };
  for (const Case& c : cases) {
    std::string rest;
    std::vector<uint16_t> keys;
    for (const std::string& read : c.reads) {
      for (const uint16_t key : KeysOfTerminalBytes(read, rest)) keys.push_back(key);
    }
    EXPECT_EQ(keys, c.keys) << c.reads.front();
    EXPECT_TRUE(rest.empty());
  }
}

}  // namespace
}  // namespace sonotrace::host
