// The extra event views in real runs of the program, their sounds made with sox: a copy
// played 2 % fast peaks on its speed's channel, a short sound in noise on the masked view, a
// high chirp on loud brown noise on the signed view; and with every view on, everything the
// program itself writes (the screen, the log, the check files, --report and its own
// --likeness columns) is byte for byte what it writes without them, the views' columns the
// same whether the input is read ahead (a file) or not (a pipe).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/e2e_fixture.h"

namespace sonotrace::test_support {
namespace {

class ViewsRunTest : public EndToEndTest {
 protected:
  std::string Q(const std::string& name) const { return ShellQuote(Path(name).string()); }

  static constexpr char kFormat[] = "-r 6144 -c 1 -b 16 ";
  // The steps until a window holds only input: three seconds of blocks and one more.
  static constexpr std::ptrdiff_t kWindowSteps = kPatternSamples / kBlockSamples + 1;

  // The --likeness file's columns by name, each the values of its rows.
  std::map<std::string, std::vector<int>> Columns(const std::string& name,
                                                  std::vector<std::string>* header = nullptr) {
    std::istringstream lines(ReadFile(name));
    std::string line;
    std::getline(lines, line);
    std::vector<std::string> names;
    std::istringstream cells(line);
    for (std::string cell; std::getline(cells, cell, ',');) names.push_back(cell);
    if (header != nullptr) *header = names;
    std::map<std::string, std::vector<int>> columns;
    while (std::getline(lines, line)) {
      std::istringstream row(line);
      std::size_t at = 0;
      for (std::string cell; std::getline(row, cell, ','); ++at) {
        if (at < names.size()) columns[names[at]].push_back(std::stoi(cell));
      }
    }
    return columns;
  }

  static int Peak(const std::vector<int>& values) {
    return values.empty() ? -1 : *std::ranges::max_element(values);
  }

  // The first `count` comma-separated cells of every line of `text`.
  static std::string FirstCells(const std::string& text, std::size_t count) {
    std::istringstream lines(text);
    std::string kept;
    for (std::string line; std::getline(lines, line);) {
      std::size_t end = 0;
      for (std::size_t cell = 0; cell < count && end != std::string::npos; ++cell) {
        end = line.find(',', end == 0 ? 0 : end + 1);
      }
      kept.append(line.substr(0, end)).push_back('\n');
    }
    return kept;
  }
};

TEST_F(ViewsRunTest, EveryViewOnLeavesTheProgramsOutputsAsTheyAreAndAFastCopyPeaksAtItsSpeed) {
  // A chirp, heard once as it is (ending at 3.5 s) and once played 2 % fast (ending near
  // 6.5 s), in pink noise.
  Sox(std::string("-n ") + kFormat + Q("p7.wav") + " synth 3 sine 200-1800 gain -6");
  Sox(Q("p7.wav") + " " + Q("fast.wav") + " speed 1.02 rate 6144");
  Sox(Q("p7.wav") + " " + Q("fast.wav") + " " + Q("both.wav") + " pad 0.5 0");
  Sox(std::string("-n ") + kFormat + Q("noise.wav") + " synth 7 pinknoise gain -30");
  Sox("-m " + Q("noise.wav") + " " + Q("both.wav") + " " + Q("rec.wav") + " trim 0 7");
  ASSERT_EQ(Sonotrace("--import-pattern=7 --from=" + Q("p7.wav")).exit_code, 0);

  const std::string run = " --headless --clock=2024-09-25T10:02:00 /i /c /p7";
  const ProgramResult plain = Sonotrace("--input=" + Q("rec.wav") + " --report=" + Q("plain.json") +
                                        " --likeness=" + Q("plain.csv") + run);
  ASSERT_EQ(plain.exit_code, 0);
  std::filesystem::rename(Path("listing.lst"), Path("plain.lst"));
  std::filesystem::rename(Path("checks"), Path("plain_checks"));

  const std::string views = " --event-view=masked,signed --event-speeds=1.02,1";
  const ProgramResult viewed =
      Sonotrace("--input=" + Q("rec.wav") + " --report=" + Q("viewed.json") +
                " --likeness=" + Q("viewed.csv") + views + run);
  ASSERT_EQ(viewed.exit_code, 0);
  EXPECT_EQ(ReadFile("stderr.txt"), "");

  EXPECT_EQ(viewed.output, plain.output);
  EXPECT_EQ(ReadFile("viewed.json"), ReadFile("plain.json"));
  EXPECT_EQ(ReadFile("listing.lst"), ReadFile("plain.lst"));
  EXPECT_NE(ReadFile("plain.json").find("\"coincidence\""), std::string::npos) << "a coincidence";
  std::vector<std::filesystem::path> checks;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(Path("plain_checks"))) {
    if (!entry.is_regular_file()) continue;
    const std::filesystem::path relative = entry.path().lexically_relative(Path("plain_checks"));
    checks.push_back(relative);
    EXPECT_EQ(ReadFile("checks/" + relative.string()),
              ReadFile("plain_checks/" + relative.string()))
        << relative;
  }
  EXPECT_FALSE(checks.empty());
  EXPECT_EQ(FirstCells(ReadFile("viewed.csv"), 3), ReadFile("plain.csv"));

  std::vector<std::string> header;
  const auto columns = Columns("viewed.csv", &header);
  EXPECT_EQ(header,
            (std::vector<std::string>{"step", "position_samples", "slot0", "slot0:specified@1.02",
                                      "slot0:masked@1", "slot0:masked@1.02", "slot0:signed@1",
                                      "slot0:signed@1.02"}));
  // The chirp fills its pattern: the masked view is the specified one, exactly, once the
  // views' window holds only input (its start is noise of its own, as the program's is).
  auto after_start = [&](const std::string& column) {
    const std::vector<int>& values = columns.at(column);
    return std::vector<int>(values.begin() + kWindowSteps, values.end());
  };
  EXPECT_EQ(after_start("slot0:masked@1"), after_start("slot0"));
  EXPECT_EQ(after_start("slot0:masked@1.02"), after_start("slot0:specified@1.02"));
  // The fast copy (the second half of the input) peaks on the 1.02 channels.
  auto second_half_peak = [&](const std::string& column) {
    const std::vector<int>& values = columns.at(column);
    return Peak(std::vector<int>(
        values.begin() + static_cast<std::ptrdiff_t>(values.size() * 4 / 7), values.end()));
  };
  EXPECT_GE(second_half_peak("slot0:specified@1.02"), second_half_peak("slot0") + 10);
  EXPECT_GE(second_half_peak("slot0:specified@1.02"), 45);

  // Through a pipe nothing is read ahead: the views' columns are the same.
  std::string output;
  ASSERT_EQ(RunCommand("cat " + Q("rec.wav") + " | " + SONOTRACE_BINARY + " --dir=" + Q("") +
                           " --input=/dev/stdin --headless --likeness=" + Q("piped.csv") + views +
                           " /i /p7 2>&1",
                       output),
            0)
      << output;
  EXPECT_EQ(ReadFile("piped.csv"), ReadFile("viewed.csv"));
}

TEST_F(ViewsRunTest, AShortSoundInNoisePeaksOnTheMaskedView) {
  // A two-tone sweep of 0.6 s, a fifth of its pattern, the rest of the pattern the import's
  // faint floor; heard at +20 dB over pink noise.
  Sox(std::string("-n ") + kFormat + Q("word.wav") +
      " synth 0.6 sine 300-900 sine 1100-700 remix 1,2 tremolo 7 60 fade 0.05 0.6 0.1 gain -3");
  Sox(Q("word.wav") + " " + Q("pattern.wav") + " pad 1.2 1.2");
  ASSERT_EQ(Sonotrace("--import-pattern=3 --floor=-50 --from=" + Q("pattern.wav")).exit_code, 0);
  Sox(std::string("-n ") + kFormat + Q("noise.wav") + " synth 8 pinknoise gain -19");
  Sox(Q("word.wav") + " " + Q("word_at.wav") + " pad 3 4.4");
  Sox("-m " + Q("noise.wav") + " " + Q("word_at.wav") + " " + Q("rec.wav") + " trim 0 8");
  ASSERT_EQ(Sonotrace("--input=" + Q("rec.wav") + " --headless --likeness=" + Q("l.csv") +
                      " --event-view=masked /i /p3")
                .exit_code,
            0);
  const auto columns = Columns("l.csv");
  EXPECT_GE(Peak(columns.at("slot0:masked@1")), 45);
  EXPECT_LT(Peak(columns.at("slot0")), 32);
}

TEST_F(ViewsRunTest, AHighChirpOnLoudBrownNoisePeaksOnTheSignedView) {
  Sox(std::string("-n ") + kFormat + Q("chirp.wav") + " synth 3 sine 1800-2900 gain -12");
  ASSERT_EQ(Sonotrace("--import-pattern=5 --from=" + Q("chirp.wav")).exit_code, 0);
  // Brown noise 8 dB above the chirp.
  Sox(std::string("-n ") + kFormat + Q("brown.wav") + " synth 8 brownnoise gain -2");
  Sox(Q("chirp.wav") + " " + Q("chirp_at.wav") + " pad 2.5 2.5");
  Sox("-m " + Q("brown.wav") + " " + Q("chirp_at.wav") + " " + Q("rec.wav") + " trim 0 8");
  ASSERT_EQ(Sonotrace("--input=" + Q("rec.wav") + " --headless --likeness=" + Q("l.csv") +
                      " --event-view=signed /i /p5")
                .exit_code,
            0);
  const auto columns = Columns("l.csv");
  EXPECT_GE(Peak(columns.at("slot0:signed@1")), 45);
  EXPECT_LT(Peak(columns.at("slot0")), 32);
}

}  // namespace
}  // namespace sonotrace::test_support
