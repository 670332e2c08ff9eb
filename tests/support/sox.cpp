/*
 * Each query builds a shell command, collects its standard output through a pipe and throws if the
 * command fails. Soxi runs one process per property and keeps the answers as text, while
 * SoxRawSamples returns the bytes untouched.
 */
#include "support/sox.h"

#include <cstdio>
#include <stdexcept>

namespace sonotrace::test_support {
namespace {

std::string Quoted(const std::filesystem::path& path) {
  std::string quoted(1, '\'');
  quoted.append(path.string());
  quoted.push_back('\'');
  return quoted;
}

std::vector<uint8_t> Run(const std::string& command) {
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) throw std::runtime_error("cannot run " + command);
  std::vector<uint8_t> output;
  uint8_t buffer[4096];
  std::size_t count = 0;
  while ((count = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
    output.insert(output.end(), buffer, buffer + count);
  }
  // Checked after reading to the end, so partial output of a failed command is discarded. A
  // missing program also ends here, as the shell itself starts and then exits non-zero.
  if (pclose(pipe) != 0) throw std::runtime_error("failed: " + command);
  return output;
}

std::string RunText(const std::string& command) {
  const std::vector<uint8_t> output = Run(command);
  std::string text(output.begin(), output.end());
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

}  // namespace

SoxInfo Soxi(const std::filesystem::path& wav) {
  SoxInfo info;
  info.rate = RunText(std::string("soxi -r ").append(Quoted(wav)));
  info.channels = RunText(std::string("soxi -c ").append(Quoted(wav)));
  info.bits = RunText(std::string("soxi -b ").append(Quoted(wav)));
  info.duration_seconds = RunText(std::string("soxi -D ").append(Quoted(wav)));
  return info;
}

std::vector<uint8_t> SoxRawSamples(const std::filesystem::path& wav) {
  // The final "-" sends headerless samples to standard output, two bytes per sample and channel.
  return Run(
      std::string("sox -V1 ").append(Quoted(wav)).append(" -t raw -e signed-integer -b 16 -L -"));
}

}  // namespace sonotrace::test_support
