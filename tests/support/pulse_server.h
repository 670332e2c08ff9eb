// A private sound server for tests of the live capture path: PulseAudio in a folder of its
// own (runtime, state, socket), with a null sink to play into and a capture source made from
// that sink's monitor. Nothing of the user's or the system's sound set-up is read or touched.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace sonotrace::test_support {

class PulseServer {
 public:
  // The sink that players write into, and the capture source that hears it (its description
  // is the name SDL lists for the capture device).
  static constexpr char kSinkName[] = "sonotrace_feed";
  static constexpr char kSourceName[] = "sonotrace_capture";
  static constexpr char kSourceDescription[] = "SonotraceCapture";

  // Whether the pulseaudio, paplay and pactl binaries are on the PATH.
  static bool Available();

  explicit PulseServer(std::filesystem::path folder) : folder_(std::move(folder)) {}
  PulseServer(const PulseServer&) = delete;
  PulseServer& operator=(const PulseServer&) = delete;
  ~PulseServer();

  // Starts the server and waits until it answers on its socket; false with the reason (and
  // the server's own log) in `error`.
  bool Start(std::string& error);
  // Ends the server and everything in its process group, and reaps it.
  void Stop();
  pid_t pid() const { return pid_; }

  // The variables a client needs to reach this server and no other ("NAME=value").
  std::vector<std::string> ClientEnvironment() const;
  // The same as a prefix for a shell command.
  std::string ClientPrefix() const;

 private:
  std::filesystem::path folder_;
  pid_t pid_ = -1;
};

}  // namespace sonotrace::test_support
