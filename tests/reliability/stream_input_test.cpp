// A recording read from a pipe whose producer is slower than the scan: a stall in the middle
// and stretches at the pace of real time. Machine time waits for the data, so every block
// is compared: the --likeness rows are those of the same recording read as a file.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "reliability/run_binary.h"
#include "reliability/scenario.h"
#include "support/audio_files.h"
#include "support/test_machine.h"

namespace sonotrace::reliability {
namespace {

namespace fs = std::filesystem;
constexpr int kRateHz = 6144;

std::string ReadText(const fs::path& path) {
  const std::vector<uint8_t> bytes = ReadBytes(path);
  return {bytes.begin(), bytes.end()};
}

class StreamInputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    scenario_.WriteLibrary(home());
    test_support::WriteWav16(Path("recording.wav"), kRateHz, 1, scenario_.recording);
  }
  fs::path home() const { return scratch_.path() / "home"; }
  std::string Path(const std::string& name) const { return (scratch_.path() / name).string(); }
  // The comparison of all three patterns on `input`, its Likeness rows written to `rows`.
  ProgramOutcome Compare(const std::string& input, const std::string& rows) const {
    return RunProgramBinary({"--headless", "--input=" + input, "--dir=" + home().string(),
                             "--clock=2024-03-15T12:00:55", "--likeness=" + rows, "/i", "/g"},
                            scratch_.path());
  }

  const Scenario scenario_;
  test_support::ScratchDirectory scratch_;
};

TEST_F(StreamInputTest, ASlowPipeLosesNoBlock) {
  const ProgramOutcome from_file = Compare(Path("recording.wav"), Path("file.csv"));
  ASSERT_TRUE(from_file.ExitedWithZero()) << from_file.err;
  const std::string file_rows = ReadText(Path("file.csv"));
  // The recording's 11.5 s give about 24 rows a second.
  ASSERT_GT(std::count(file_rows.begin(), file_rows.end(), '\n'), 250);

  std::ifstream in(Path("recording.wav"), std::ios::binary);
  const std::string bytes{std::istreambuf_iterator<char>(in), {}};
  ASSERT_EQ(::mkfifo(Path("pipe").c_str(), 0600), 0);
  std::thread producer([&] {
    std::ofstream out(Path("pipe"), std::ios::binary);
    // The header and the first second at once, then two seconds at the pace of real time
    // (a 24th of a second at a time), a stall of half a second, and the rest.
    constexpr std::size_t kHeaderBytes = 44;
    constexpr std::size_t kStepBytes = 2 * kRateHz / 24;
    std::size_t at = kHeaderBytes + 2 * kRateHz;
    out.write(bytes.data(), static_cast<std::streamsize>(at));
    out.flush();
    for (int step = 0; step < 48; ++step, at += kStepBytes) {
      std::this_thread::sleep_for(std::chrono::microseconds(1'000'000 / 24));
      out.write(bytes.data() + at, kStepBytes);
      out.flush();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    out.write(bytes.data() + at, static_cast<std::streamsize>(bytes.size() - at));
  });
  const ProgramOutcome from_pipe = Compare(Path("pipe"), Path("pipe.csv"));
  producer.join();
  EXPECT_TRUE(from_pipe.ExitedWithZero()) << from_pipe.err;
  EXPECT_EQ(file_rows, ReadText(Path("pipe.csv")));
}

}  // namespace
}  // namespace sonotrace::reliability
