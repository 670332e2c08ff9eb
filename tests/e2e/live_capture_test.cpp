// The live input path with real parts: a private PulseAudio server, a player feeding a
// recording into its null sink, and the built program capturing the sink's monitor through
// SDL's PulseAudio driver in auto-exit mode. It must recognise the pattern played in, end with
// its number, log the coincidence, and leave nothing running.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "e2e/e2e_fixture.h"
#include "support/child_process.h"
#include "support/pulse_server.h"

namespace sonotrace::test_support {
namespace {

using namespace std::chrono_literals;

// Bounds for each wait, never reached when all is well: generous for the sanitizer build and
// stretched by the machine's load per processor (a run at a load of 60 on 15 processors once
// needed more than 30 s), so a busy machine makes the test slower, not failed.
std::chrono::seconds LoadedBound(std::chrono::seconds base) {
  double load = 0.0;
  const long processors = sysconf(_SC_NPROCESSORS_ONLN);
  if (getloadavg(&load, 1) != 1 || processors <= 0) return base * 4;
  const double stretch = std::clamp(load / static_cast<double>(processors), 1.0, 8.0);
  return std::chrono::seconds(static_cast<long>(static_cast<double>(base.count()) * stretch));
}
const auto kCaptureOpens = LoadedBound(30s);
const auto kRecognised = LoadedBound(30s);

class LiveCaptureTest : public EndToEndTest {
 protected:
  std::string Q(const std::string& name) const { return ShellQuote(Path(name).string()); }

  // The variables of a program and its players on the private server: SDL on PulseAudio, no
  // session bus; under the sanitizers the known libpulse leak suppressed (also when the test
  // program is run by hand, not by ctest), and no summary of it on standard error.
  static std::vector<std::string> ClientEnvironment(const PulseServer& server) {
    std::vector<std::string> client = server.ClientEnvironment();
    client.push_back("SDL_AUDIODRIVER=pulseaudio");
    client.push_back("DBUS_SESSION_BUS_ADDRESS=disabled:");
    client.push_back(std::string("LSAN_OPTIONS=suppressions=") + SONOTRACE_SOURCE_DIR +
                     "/tests/lsan.supp:print_suppressions=0");
    return client;
  }

  // Whether the server has a recording stream (the program's capture device is open).
  bool CaptureOpen(const PulseServer& server) {
    std::string output;
    return RunCommand(server.ClientPrefix() + "pactl list short source-outputs 2>/dev/null",
                      output) == 0 &&
           !output.empty();
  }
};

TEST_F(LiveCaptureTest, APatternPlayedIntoTheServerEndsTheRunWithItsNumber) {
  if (!PulseServer::Available()) {
    GTEST_SKIP() << "pulseaudio, paplay or pactl is not installed (pulseaudio-utils)";
  }
  const std::string format = "-r 6144 -c 1 -b 16 ";
  Sox("-n " + format + Q("p3.wav") + " synth 3 sine 1500-400 gain -6");
  Sox("-n " + format + Q("p7.wav") + " synth 3 sine 200-1800 gain -6");
  ASSERT_EQ(Sonotrace("--import-pattern=3 --from=" + Q("p3.wav")).exit_code, 0);
  ASSERT_EQ(
      Sonotrace("--import-pattern=7 --from=" + Q("p7.wav") + " --remark='Rising chirp'").exit_code,
      0);
  // What is played: pattern 7 in quiet noise, half a second in, at the server's own rate.
  Sox("-n " + format + Q("noise.wav") + " synth 5 pinknoise gain -30");
  Sox(Q("p7.wav") + " " + Q("p7_at.wav") + " pad 0.5 0");
  Sox("-m " + Q("noise.wav") + " " + Q("p7_at.wav") + " -r 48000 " + Q("feed.wav") + " trim 0 5");

  PulseServer server(Path("pulse"));
  std::string error;
  if (!server.Start(error)) GTEST_SKIP() << "PulseAudio cannot run on this machine: " << error;
  const std::vector<std::string> client = ClientEnvironment(server);
  std::string prefix = "env";
  for (const std::string& variable : client) prefix.append(" ").append(ShellQuote(variable));

  // SDL lists the remapped source by its description.
  std::string devices;
  ASSERT_EQ(
      RunCommand(prefix + " timeout 60 " + SONOTRACE_BINARY + " --list-devices 2>&1", devices), 0);
  ASSERT_NE(devices.find(PulseServer::kSourceDescription), std::string::npos) << devices;

  ChildProcess program;
  ASSERT_TRUE(program.Start({SONOTRACE_BINARY, "--dir=" + directory_.path().string(), "--headless",
                             std::string("--audio-in=") + PulseServer::kSourceDescription,
                             "--clock=2024-09-25T10:02:00", "/i", "/a", "/p3,7"},
                            EnvironmentWith(client), Path("stdout.txt"), Path("stderr.txt")));
  const auto opened_by = std::chrono::steady_clock::now() + kCaptureOpens;
  while (!CaptureOpen(server) && std::chrono::steady_clock::now() < opened_by) {
    ASSERT_EQ(program.Wait(50ms), std::nullopt) << ReadFile("stderr.txt");
  }
  ASSERT_TRUE(CaptureOpen(server)) << ReadFile("stderr.txt");

  // The player asks for a short latency, so the sink's monitor hands the capture small
  // blocks as a sound card does. At the default latency the first second comes as one late
  // burst and the program hears silence at the start of the pattern (Likeness 33 in place
  // of 54, at times below the threshold).
  ChildProcess player;
  ASSERT_TRUE(player.Start(
      {"paplay", "--latency-msec=20", std::string("--device=") + PulseServer::kSinkName,
       Path("feed.wav").string()},
      EnvironmentWith(server.ClientEnvironment()), Path("player.txt"), Path("player.txt")));
  const std::optional<int> exit_code = program.Wait(kRecognised);
  ASSERT_TRUE(exit_code.has_value())
      << "no coincidence within the time; stderr: " << ReadFile("stderr.txt");
  EXPECT_EQ(*exit_code, 7) << ReadFile("stdout.txt") << ReadFile("stderr.txt");
  EXPECT_EQ(ReadFile("stderr.txt"), "");
  const std::vector<std::string> screen = Lines(ReadFile("stdout.txt"));
  ASSERT_FALSE(screen.empty());
  EXPECT_EQ(screen.back(), " Auto-Exit with ERRORLEVEL=007");

  // The log: the header naming both patterns, then the one coincidence line of pattern 7.
  const std::string listing = ReadFile("listing.lst");
  EXPECT_NE(listing.find("Start at  10:02  25 Sep 2024\r\n The Compared Patterns are:"
                         "\r\n  Pattern-003\r\n  Rising chirp\r\n"),
            std::string::npos)
      << listing;
  EXPECT_NE(listing.find("\r\n          10:02  25 Sep 2024   Rising chirp"), std::string::npos)
      << listing;
  EXPECT_EQ(listing.find("Finish at"), std::string::npos) << listing;

  // Nothing the test started is left: the player, the server, and any child of theirs (the
  // check does see the server while it runs).
  EXPECT_TRUE(ProcessWithCommandLineRuns(Path("pulse").string()));
  player.Kill();
  server.Stop();
  EXPECT_FALSE(ProcessWithCommandLineRuns(directory_.path().string()));
}

// RECORD on the main screen from the live device: the stored pattern holds the tone the
// player plays into the server (sox reads it back), and the run leaves through EXIT. (SDL's
// disk driver is no stand-in here: it reads its raw file in the device's format, 48 kHz, and
// gives silence after the file's end, so a short file records zeros.)
TEST_F(LiveCaptureTest, RecordFromTheLiveDeviceStoresThePlayedTone) {
  if (!PulseServer::Available()) {
    GTEST_SKIP() << "pulseaudio, paplay or pactl is not installed (pulseaudio-utils)";
  }
  constexpr int kToneHz = 500;
  Sox("-n -r 48000 -c 1 -b 16 " + Q("tone.wav") + " synth 10 sine " + std::to_string(kToneHz) +
      " gain -6");
  // The voice test ended with Space; RECORD of row 1 (two cells left of PLAY) once the tone
  // plays; Esc, Enter: EXIT.
  std::ofstream(Path("script.txt"))
      << "0.5 key Space\n2 key Left\n2.2 key Left\n2.5 key Enter\n7 key Esc\n7.3 key Enter\n";

  PulseServer server(Path("pulse"));
  std::string error;
  if (!server.Start(error)) GTEST_SKIP() << "PulseAudio cannot run on this machine: " << error;
  const std::vector<std::string> client = ClientEnvironment(server);
  // The tone plays before the program starts, so it is there from the capture's first block.
  ChildProcess player;
  ASSERT_TRUE(player.Start(
      {"paplay", "--latency-msec=20", std::string("--device=") + PulseServer::kSinkName,
       Path("tone.wav").string()},
      EnvironmentWith(server.ClientEnvironment()), Path("player.txt"), Path("player.txt")));
  ChildProcess program;
  ASSERT_TRUE(
      program.Start({SONOTRACE_BINARY, "--dir=" + directory_.path().string(), "--headless",
                     std::string("--audio-in=") + PulseServer::kSourceDescription,
                     "--clock=2024-09-25T10:02:00", "--script=" + Path("script.txt").string()},
                    EnvironmentWith(client), Path("stdout.txt"), Path("stderr.txt")));
  const std::optional<int> exit_code = program.Wait(kRecognised);
  ASSERT_TRUE(exit_code.has_value()) << "the run did not end; stderr: " << ReadFile("stderr.txt");
  EXPECT_EQ(*exit_code, 0) << ReadFile("stdout.txt") << ReadFile("stderr.txt");
  ASSERT_TRUE(std::filesystem::exists(Path("patterns/patt001.wav"))) << ReadFile("stderr.txt");

  const std::vector<int16_t> stored = SoxSamples("patterns/patt001.wav");
  ASSERT_EQ(stored.size(), 18432u);
  double energy = 0;
  int crossings = 0;
  for (std::size_t i = 0; i < stored.size(); ++i) {
    energy += static_cast<double>(stored[i]) * stored[i];
    if (i > 0 && (stored[i - 1] < 0) != (stored[i] < 0)) ++crossings;
  }
  const double rms = std::sqrt(energy / static_cast<double>(stored.size()));
  EXPECT_GT(rms, 500) << "the stored pattern is (nearly) silent";
  // Two zero crossings per period over three seconds of 6144 Hz samples.
  const double frequency = crossings / 2.0 / (static_cast<double>(stored.size()) / 6144);
  EXPECT_NEAR(frequency, kToneHz, 0.05 * kToneHz) << "rms " << rms;
}

}  // namespace
}  // namespace sonotrace::test_support
