// The event script: key names, the line format and its errors, and playback into the
// machine at the scripted machine times.
#include "platform/script/event_script.h"

#include <gtest/gtest.h>

#include <fstream>
#include <vector>

#include "platform/bios/key_codes.h"
#include "platform/script/script_player.h"
#include "support/test_machine.h"

namespace sonotrace::platform {
namespace {

using test_support::TestMachine;
using Kind = ScriptEvent::Kind;
constexpr MachineTime kS = kNanosPerSecond;
constexpr MachineTime kMs = 1'000'000;

// Each word holds the scan code in its high byte and the character in its low byte: "a" is 0x1E61
// and "A" is 0x1E41, the same key with another character. Keys without a character, such as Up
// (0x4800), have a zero low byte. "enter" and "DOWN" show that the case of a key name does not
// matter, while a one-character name keeps its case.
TEST(KeyCodes, NamesAndCharactersGiveUsKeyboardWords) {
  struct Case {
    const char* name;
    uint16_t word;
  };
  // clang-format off
  const Case cases[] = {
      {"Esc", 0x011B}, {"enter", 0x1C0D}, {"Up", 0x4800}, {"DOWN", 0x5000}, {"Left", 0x4B00},
      {"Right", 0x4D00}, {"F1", 0x3B00}, {"F5", 0x3F00}, {"F10", 0x4400}, {"PgUp", 0x4900},
      {"PgDn", 0x5100}, {"Home", 0x4700}, {"End", 0x4F00}, {"Backspace", 0x0E08},
      {"Space", 0x3920}, {"a", 0x1E61}, {"A", 0x1E41}, {"z", 0x2C7A}, {"1", 0x0231},
      {"0", 0x0B30}, {"!", 0x0221}, {"/", 0x352F}, {"?", 0x353F}, {" ", 0x3920}, {"~", 0x297E},
      {"\\", 0x2B5C}, {"\"", 0x2822}, {",", 0x332C}, {"=", 0x0D3D}, {"+", 0x0D2B},
  };
  // clang-format on
  for (const Case& c : cases) {
    EXPECT_EQ(BiosKeyForName(c.name), std::optional<uint16_t>(c.word)) << c.name;
  }
  // "F11x" must fail on its trailing letter rather than match a shorter prefix, and the empty name
  // must give no value.
  for (const char* bad : {"F0", "F11x", "F13", "Foo", "", "\x01"}) {
    EXPECT_FALSE(BiosKeyForName(bad).has_value()) << bad;
  }
  // '\xE0' is negative where char is signed, so a lookup has to handle values below zero as well
  // as those past the printable range.
  EXPECT_FALSE(BiosKeyForCharacter('\x7F').has_value());
  EXPECT_FALSE(BiosKeyForCharacter('\xE0').has_value());
}

TEST(EventScript, ParsesEveryEventKind) {
  const std::vector<ScriptEvent> events = ParseEventScript(
      "# start-up\n"
      "\n"
      "1 key Esc\n"
      "1.5 key q   # a comment after an event\n"
      "2.25 text \"Hi \\\"x\\\"\"\n"
      "3 mouse 10 20\r\n"
      "3.000000001 click 639 479\n"
      "4 rclick 0 0\n"
      "5 quit\n");
  // One script line may become several events. The text line gives a key every 100 ms, so its six
  // characters run from 2.25 s to 2.75 s, with each escaped quote as one key. A click gives three
  // mouse events at the same time: a move with no button, the press (1 for left, 2 for right) and
  // the release.
  const std::vector<ScriptEvent> expected = {
      {1 * kS, Kind::kKey, 0x011B},
      {1500 * kMs, Kind::kKey, 0x1071},
      {2250 * kMs, Kind::kKey, 0x2348},
      {2350 * kMs, Kind::kKey, 0x1769},
      {2450 * kMs, Kind::kKey, 0x3920},
      {2550 * kMs, Kind::kKey, 0x2822},
      {2650 * kMs, Kind::kKey, 0x2D78},
      {2750 * kMs, Kind::kKey, 0x2822},
      {3 * kS, Kind::kMouse, 0, 10, 20, 0},
      {3 * kS + 1, Kind::kMouse, 0, 639, 479, 0},
      {3 * kS + 1, Kind::kMouse, 0, 639, 479, 1},
      {3 * kS + 1, Kind::kMouse, 0, 639, 479, 0},
      {4 * kS, Kind::kMouse, 0, 0, 0, 0},
      {4 * kS, Kind::kMouse, 0, 0, 0, 2},
      {4 * kS, Kind::kMouse, 0, 0, 0, 0},
      {5 * kS, Kind::kQuit},
  };
  // The vectors are compared in order, so the move, press and release of a click must keep their
  // sequence even though their times are equal.
  EXPECT_EQ(events, expected);
}

TEST(EventScript, ErrorsNameTheLine) {
  struct Case {
    const char* script;
    const char* message;
  };
  // clang-format off
  const Case cases[] = {
      {"1 key Esc\n2 clik 1 2\n", "line 2: unknown event \"clik\""},
      {"x key Esc\n", "line 1: expected a time in seconds, found \"x\""},
      {"1.2.3 quit\n", "line 1: expected a time in seconds"},
      {"-1 quit\n", "line 1: expected a time in seconds"},
      {"2 quit\n1 quit\n", "line 2: time 1 is before the line above"},
      {"1 key Foo\n", "line 1: unknown key \"Foo\""},
      {"1 key\n", "line 1: missing key name"},
      {"1\n", "line 1: missing event after the time"},
      {"1 mouse 640 0\n", "line 1: x must be 0..639, found \"640\""},
      {"1 click 5 480\n", "line 1: y must be 0..479"},
      {"1 click 5\n", "line 1: missing y coordinate"},
      {"1 mouse 99999999999999 0\n", "line 1: x must be 0..639"},
      {"1 text abc\n", "line 1: text needs its characters in double quotes"},
      {"1 text \"abc\n", "line 1: quoted text without its closing \""},
      {"1 text \"a\\n\"\n", "line 1: unknown escape \\n"},
      {"1 quit now\n", "line 1: unexpected \"now\" at the end of the line"},
      {"\n\n\n1 text \"caf\xC3\xA9\"\n", "line 4: text holds a character that is not printable"},
      {"1.0000000001 quit\n", "line 1: time 1.0000000001 is finer than a nanosecond"},
  };
  // clang-format on
  for (const Case& c : cases) {
    try {
      ParseEventScript(c.script);
      // Reached only when the parser accepts a bad script. It records the failure without
      // throwing, so the remaining cases still run.
      ADD_FAILURE() << "no error for: " << c.script;
    } catch (const ScriptError& error) {
      // A substring match lets a case give only the start of its message.
      EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos)
          << "got: " << error.what() << "\nwanted: " << c.message;
    }
  }
}

TEST(EventScript, PlaysAtTheScriptedMachineTimes) {
  TestMachine tm;
  Machine& m = tm.machine();
  const std::vector<ScriptEvent> events =
      ParseEventScript("0.5 key Enter\n1.25 click 100 300\n2 quit\n");
  PlayEventScript(events, m.events(), m);
  m.MouseReset();
  std::vector<MachineTime> clicks;
  // The handler is set for the left press only, so the move and the release that belong to the
  // same click do not call it.
  m.MouseSetEventHandler(kMouseLeftPressed, [&](uint16_t, uint16_t, uint16_t x, uint16_t y) {
    EXPECT_EQ(x, 100);
    EXPECT_EQ(y, 300);
    clicks.push_back(m.Now());
  });
  // One nanosecond before the key is due.
  tm.RunUntil(500 * kMs - 1);
  // Looked at directly: the peek service itself costs bus cycles that would reach 0.5 s.
  EXPECT_FALSE(m.keyboard_buffer().Peek().has_value()) << "not before its time";
  tm.RunUntil(500 * kMs + 10'000);
  EXPECT_EQ(m.PeekKey(), std::optional<uint16_t>(0x1C0D));
  tm.RunUntil(1250 * kMs - 1);
  EXPECT_TRUE(clicks.empty());
  tm.RunUntil(1250 * kMs + 10'000);
  ASSERT_EQ(clicks.size(), 1u);
  // The click may be delivered up to 10 µs late, but never early.
  EXPECT_GE(clicks[0], 1250 * kMs);
  EXPECT_LT(clicks[0], 1250 * kMs + 10'000);
  EXPECT_FALSE(m.QuitRequested());
  // Events due exactly at the end time are included, so the quit shows without any extra time.
  tm.RunUntil(2 * kS);
  EXPECT_TRUE(m.QuitRequested());
}

// Emptying the ring drops every key in it, so this works only because text is typed at 100 ms
// intervals. The nine characters arrive from 0.1 s to 0.9 s, well inside the 2 s limit of the
// loop.
TEST(EventScript, TypedTextReachesAProgramThatEmptiesTheBufferAfterEachKey) {
  // The program's habit: peek, act, empty the buffer, idle. Every typed character is seen.
  TestMachine tm;
  Machine& m = tm.machine();
  PlayEventScript(ParseEventScript("0.1 text \"sonotrace\"\n"), m.events(), m);
  std::string seen;
  while (m.Now() < 2 * kS) {
    if (std::optional<uint16_t> key = m.PeekKey()) {
      seen += static_cast<char>(*key & 0xFF);
      // With interrupts on, a key could enter between the read of the head and the write of the
      // tail, and the write would then discard it unseen.
      m.DisableInterrupts();
      m.WriteWord(kBiosKeyboardTail, m.ReadWord(kBiosKeyboardHead));
      m.EnableInterrupts();
    }
    m.Idle();
  }
  EXPECT_EQ(seen, "sonotrace");
}

}  // namespace
}  // namespace sonotrace::platform
