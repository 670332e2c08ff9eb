// The keys of a running comparison, pressed at given turns of the whole program on the
// assembled PC: what each changes in the Settings, what it writes in the status panel, and
// which mixer set-ups reach the card.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "screens/comparison/comparison_fixture.h"

namespace sonotrace::test_support {
namespace {

constexpr uint16_t kCardBase = 0x220;
constexpr uint16_t kMixerIndexPort = kCardBase + 0x04;
constexpr uint16_t kDspWritePort = kCardBase + 0x0C;
constexpr uint8_t kMixerResetIndex = 0x00;  // every mixer set-up starts by resetting the mixer
constexpr uint8_t kDspHaltCapture = 0xD5;
constexpr uint8_t kWhite = 15;

// Cards' mixer registers (left channel; the right one follows it).
constexpr uint8_t kMasterLeft = 0x30;
constexpr uint8_t kLineLeft = 0x38;
constexpr uint8_t kInputSwitchesLeft = 0x3D;

// Watches a run: texts, mixer set-ups and DSP commands per turn, and the Settings, the scroll
// position and the card's mixer as each turn begins (that is, after the previous turn).
class Watch {
 public:
  explicit Watch(ProgramRun& run) : run_(run) {
    run.watched().on_write_string = [this](uint8_t row, uint8_t column, uint8_t colour,
                                           std::string_view text) {
      texts.push_back({run_.turns(), row, column, colour, std::string(text)});
    };
    run.watched().on_out = [this](uint16_t port, uint8_t value) {
      if (port == kMixerIndexPort && value == kMixerResetIndex) setups.push_back(run_.turns());
      if (port == kDspWritePort) dsp_commands.push_back({run_.turns(), value});
    };
    run.on_turn = [this](int turn, std::span<const uint8_t>) {
      settings.resize(static_cast<std::size_t>(turn) + 1);
      settings[static_cast<std::size_t>(turn)] = run_.program().settings;
      scroll.resize(static_cast<std::size_t>(turn) + 1);
      scroll[static_cast<std::size_t>(turn)] = run_.program().comparison.scroll_position;
      mixer.resize(static_cast<std::size_t>(turn) + 1);
      for (const uint8_t index : {kMasterLeft, kLineLeft, kInputSwitchesLeft}) {
        mixer[static_cast<std::size_t>(turn)].push_back(run_.pc().card().mixer().Read(index));
      }
    };
  }

  // The texts written at the cell (row, column) during `turn`.
  std::vector<std::string> TextsAt(int turn, int row, int column) const {
    std::vector<std::string> found;
    for (const WrittenText& t : texts) {
      if (t.turn == turn && t.row == row && t.column == column) {
        EXPECT_EQ(t.colour, kWhite) << t.text;
        found.push_back(t.text);
      }
    }
    return found;
  }
  int SetupsIn(int turn) const {
    return static_cast<int>(std::count(setups.begin(), setups.end(), turn));
  }
  // What the Settings were once `turn` was over.
  const Settings& After(int turn) const { return settings.at(static_cast<std::size_t>(turn) + 1); }
  uint8_t MixerAfter(int turn, uint8_t index) const {
    const std::vector<uint8_t>& values = mixer.at(static_cast<std::size_t>(turn) + 1);
    return values[index == kMasterLeft ? 0 : index == kLineLeft ? 1 : 2];
  }

  std::vector<WrittenText> texts;
  std::vector<int> setups;
  std::vector<std::pair<int, uint8_t>> dsp_commands;
  std::vector<Settings> settings;
  std::vector<uint32_t> scroll;
  std::vector<std::vector<uint8_t>> mixer;

 private:
  ProgramRun& run_;
};

TEST(ComparisonKeys, EachKeyChangesItsSettingShowsItAndSetsTheMixerUp) {
  ProgramRun run(" /i /t30 /v30 /o1 /p3,7", RecordingWith7(10, -1));
  StoreBothPatterns(run);
  Watch watch(run);

  struct Step {
    int turn;
    uint16_t key;
    int row, column;    // the panel cell the key writes, or -1
    const char* shown;  // what it writes there; nullptr: nothing is written
    int setups;         // mixer set-ups the key causes
    std::function<int(const Settings&)> field;
    int value;  // the field once the turn is over
  };
  auto threshold = [](const Settings& s) { return int{s.threshold}; };
  auto input = [](const Settings& s) { return int{s.input_volume}; };
  auto output = [](const Settings& s) { return int{s.output_volume}; };
  auto checks = [](const Settings& s) { return int{s.check_files}; };
  auto auto_exit = [](const Settings& s) { return int{s.auto_exit}; };
  auto vsync = [](const Settings& s) { return int{s.vertical_sync}; };
  auto source = [](const Settings& s) { return int{s.source}; };
  auto scrolling = [](const Settings& s) { return int{s.scrolling}; };
  // clang-format off
  const Step steps[] = {
      {10, NamedKey("Up"),   8, 50, "31",     0, threshold, 31},
      {11, NamedKey("Down"), 8, 50, "30",     0, threshold, 30},
      {12, Key('>'),         9, 50, "31",     1, input, 31},
      {13, Key('.'),         9, 50, nullptr,  0, input, 31},  // at the top already
      {14, Key('<'),         9, 50, "30",     1, input, 30},
      {15, Key(','),         9, 50, "29",     1, input, 29},
      {16, Key('['),        10, 50, " 0",     1, output, 0},
      {17, Key('{'),        10, 50, nullptr,  0, output, 0},  // at the bottom already
      {18, Key(']'),        10, 50, " 1",     1, output, 1},
      {19, Key('}'),        10, 50, " 2",     1, output, 2},
      {20, Key('c'),         8, 73, "On ",    0, checks, 1},
      {21, Key('C'),         8, 73, "Off",    0, checks, 0},
      {22, Key('a'),         9, 73, "On ",    0, auto_exit, 1},
      {23, Key('A'),         9, 73, "Off",    0, auto_exit, 0},
      // The start turned vertical sync on: the virtual PC's performance is far above 140 %.
      {24, Key('v'),        13, 24, "Off",    0, vsync, 0},
      {25, Key('V'),        13, 24, "On ",    0, vsync, 1},
      {26, Key('s'),        12, 69, "  CD  ", 1, source, kSourceCd},
      {27, Key('S'),        12, 69, " Mic. ", 1, source, kSourceMicrophone},
      {28, Key('s'),        12, 69, "LineIn", 1, source, kSourceLineIn},
      {29, Key('x'),         8, 50, nullptr,  0, threshold, 30},  // no key of the loop
      {30, Key('g'),        12, 24, "Off",    0, scrolling, 0},
      {40, Key('G'),        12, 24, "On ",    0, scrolling, 1},
  };
  // clang-format on
  for (const Step& step : steps) run.keys_at_turn.insert({step.turn, step.key});
  // Two keys within one turn: the first is acted on, the second discarded with it.
  run.keys_at_turn.insert({50, NamedKey("Up")});
  run.keys_at_turn.insert({50, NamedKey("Up")});
  run.keys_at_turn.insert({60, NamedKey("Esc")});

  EXPECT_EQ(run.Run(), 0);

  for (const Step& step : steps) {
    SCOPED_TRACE("key at turn " + std::to_string(step.turn));
    const std::vector<std::string> shown = watch.TextsAt(step.turn, step.row, step.column);
    if (step.shown == nullptr) {
      EXPECT_TRUE(shown.empty()) << shown.front();
    } else {
      EXPECT_EQ(shown, std::vector<std::string>{step.shown});
    }
    EXPECT_EQ(watch.SetupsIn(step.turn), step.setups);
    EXPECT_EQ(step.field(watch.After(step.turn)), step.value);
  }
  // The set-ups reached the card: volume levels as register values (level times 8) and the
  // source's input switches (line 0x18, CD 0x06, microphone 0x01).
  EXPECT_EQ(watch.MixerAfter(12, kLineLeft), 31 << 3);
  EXPECT_EQ(watch.MixerAfter(15, kLineLeft), 29 << 3);
  EXPECT_EQ(watch.MixerAfter(16, kMasterLeft), 0);
  EXPECT_EQ(watch.MixerAfter(19, kMasterLeft), 2 << 3);
  EXPECT_EQ(watch.MixerAfter(26, kInputSwitchesLeft), 0x06);
  EXPECT_EQ(watch.MixerAfter(27, kInputSwitchesLeft), 0x01);
  EXPECT_EQ(watch.MixerAfter(28, kInputSwitchesLeft), 0x18);

  // Scrolling off: the diagrams stand still from turn 31 through turn 40 (whose key comes
  // after its drawing) and go on from where they stopped.
  const uint32_t stopped = watch.scroll[31];
  for (int turn = 32; turn <= 41; ++turn) EXPECT_EQ(watch.scroll[turn], stopped) << turn;
  EXPECT_EQ(watch.scroll[42], stopped + 1);

  EXPECT_EQ(watch.After(50).threshold, 31);
  EXPECT_EQ(watch.After(51).threshold, 31);

  // Esc: the capture halts, the comparison runs no further step, the log gets its finish
  // line, and with no main screen yet the program leaves as EXIT does.
  EXPECT_EQ(run.turns(), 60);
  EXPECT_NE(std::find(watch.dsp_commands.begin(), watch.dsp_commands.end(),
                      std::pair<int, uint8_t>{60, kDspHaltCapture}),
            watch.dsp_commands.end());
  const std::string log = run.ReadHostFile("listing.lst");
  const std::string finish = "\r\nFinish at 12:00  15 Mar 2024";
  ASSERT_GE(log.size(), finish.size());
  EXPECT_EQ(log.substr(log.size() - finish.size()), finish);
  EXPECT_EQ(run.TextRow(20).substr(0, 30), "Exit by User with ERRORLEVEL=0");
}

TEST(ComparisonKeys, KeysAtTheEndsOfTheirRangesChangeNothing) {
  struct Case {
    const char* options;
    char key;  // 0: the arrow named below
    const char* arrow;
    int row;
    std::function<int(const Settings&)> field;
    int value;
  };
  auto threshold = [](const Settings& s) { return int{s.threshold}; };
  auto input = [](const Settings& s) { return int{s.input_volume}; };
  auto output = [](const Settings& s) { return int{s.output_volume}; };
  // clang-format off
  const Case cases[] = {
      {" /t54", 0, "Up",     8, threshold, 54},
      {" /t0",  0, "Down",   8, threshold, 0},
      {" /v31", '>', nullptr, 9, input, 31},
      {" /v0",  '<', nullptr, 9, input, 0},
      {" /o31", ']', nullptr, 10, output, 31},
      {" /o0",  '[', nullptr, 10, output, 0},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options);
    ProgramRun run(std::string(" /i /p7") + c.options, RecordingWith7(2, -1));
    run.StorePattern(7, Pattern7());
    Watch watch(run);
    run.keys_at_turn.insert({5, c.key != 0 ? Key(c.key) : NamedKey(c.arrow)});
    run.keys_at_turn.insert({6, NamedKey("Esc")});
    EXPECT_EQ(run.Run(), 0);
    EXPECT_TRUE(watch.TextsAt(5, c.row, 50).empty());
    EXPECT_EQ(watch.SetupsIn(5), 0);
    EXPECT_EQ(c.field(watch.After(5)), c.value);
  }
}

// F5 clears the status panel and draws it anew with the current values, leaving the
// diagrams alone; its "Now" is a fresh clock reading.
TEST(ComparisonKeys, F5RedrawsThePanelWithAFreshClock) {
  ProgramRunConfig config;
  config.command_tail = " /i /p3,7";
  config.clock = platform::CivilTime{2024, 3, 15, 12, 0, 58};
  const std::vector<int16_t> recording = RecordingWith7(6, -1);
  ProgramRun run(config, recording, recording, recording);
  StoreBothPatterns(run);
  run.keys_at_turn.insert({5, Key('g')});  // the diagrams stand still from turn 6 on
  std::vector<uint8_t> before, scribbled, after;
  run.on_turn = [&](int turn, std::span<const uint8_t>) {
    if (turn == 100) {
      before = run.RenderIndexes();
      // Something else drew over the panel (video rows 0..142).
      for (uint16_t y = 20; y < 130; ++y) {
        for (uint16_t x = 100; x < 540; ++x) run.pc().video_bios().WritePixel(x, y, 13);
      }
      scribbled = run.RenderIndexes();
      run.PressKey(NamedKey("F5"));
    }
    if (turn == 101) after = run.RenderIndexes();
  };
  EXPECT_EQ(run.Run(), 0);
  ASSERT_FALSE(after.empty());
  EXPECT_NE(before, scribbled);

  // Only the two clock-driven cells may differ: "Now" (panel row 9, columns 12..29) and
  // the performance value (row 11, columns 22..25).
  auto in_cell = [](int x, int y, int row, int first_column, int last_column) {
    return y >= 337 + 10 * row && y < 347 + 10 * row && x >= 8 * first_column &&
           x < 8 * (last_column + 1);
  };
  int differing = 0;
  bool now_changed = false;
  for (int y = 0; y < 480; ++y) {
    for (int x = 0; x < 640; ++x) {
      const std::size_t i = static_cast<std::size_t>(y * 640 + x);
      if (before[i] == after[i]) continue;
      if (in_cell(x, y, 9, 12, 29)) {
        now_changed = true;
      } else if (!in_cell(x, y, 11, 22, 25)) {
        ++differing;
      }
    }
  }
  EXPECT_EQ(differing, 0);
  EXPECT_TRUE(now_changed);
  const DateTimeStamp& now = run.program().comparison.now_stamp;
  EXPECT_EQ(std::string(now.data(), now.size()), "12:01  15 Mar 2024");
  const DateTimeStamp& start = run.program().comparison.start_stamp;
  EXPECT_EQ(std::string(start.data(), start.size()), "12:00  15 Mar 2024");
}

}  // namespace
}  // namespace sonotrace::test_support
