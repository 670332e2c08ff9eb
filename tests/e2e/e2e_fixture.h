// The built program run as a user runs it: a fresh directory, sounds made with sox in
// repeatable mode, the binary started with host options and a DOS command line, its exit
// code, standard output and files read back with independent tools.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/program_run.h"  // kRateHz, kBlockSamples, kPatternSamples
#include "support/run_command.h"
#include "support/test_machine.h"

namespace sonotrace::test_support {

struct ProgramResult {
  int exit_code = -1;
  std::string output;  // standard output: the final text screen of a headless run
};

class EndToEndTest : public ::testing::Test {
 protected:
  std::filesystem::path Path(const std::string& name) const { return directory_.path() / name; }

  // sox with its repeatable random numbers; `arguments` are already quoted where needed.
  void Sox(const std::string& arguments) {
    std::string output;
    ASSERT_EQ(RunCommand("sox -R -q " + arguments + " 2>&1", output), 0) << arguments << output;
  }

  // The program in this directory (--dir), standard input not a terminal, standard error
  // kept apart.
  ProgramResult Sonotrace(const std::string& arguments) {
    ProgramResult result;
    const std::string command =
        std::string(SONOTRACE_BINARY) + " --dir=" + ShellQuote(directory_.path().string()) + " " +
        arguments + " </dev/null 2>" + ShellQuote(Path("stderr.txt").string());
    result.exit_code = RunCommand(command, result.output);
    return result;
  }

  std::string ReadFile(const std::string& name) const {
    std::ifstream in(Path(name), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  // Signed 16-bit samples of a sound file as sox decodes them, from `first` on (`count`
  // samples, all when 0).
  std::vector<int16_t> SoxSamples(const std::string& name, int first = 0, int count = 0) {
    const std::filesystem::path raw = Path("samples.raw");
    std::string arguments = ShellQuote(Path(name).string());
    arguments.append(" -t raw -e signed -b 16 -L ").append(ShellQuote(raw.string()));
    arguments.append(" trim ").append(std::to_string(first)).append("s");
    if (count > 0) arguments.append(" ").append(std::to_string(count)).append("s");
    Sox(arguments);
    const std::string bytes = ReadFile("samples.raw");
    std::vector<int16_t> samples(bytes.size() / 2);
    for (std::size_t i = 0; i < samples.size(); ++i) {
      samples[i] = static_cast<int16_t>(static_cast<uint8_t>(bytes[2 * i]) |
                                        static_cast<uint8_t>(bytes[2 * i + 1]) << 8);
    }
    return samples;
  }

  // The lines of the program's text screen dump, without the empty rows at the end.
  static std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (at < text.size()) {
      const std::size_t end = text.find('\n', at);
      lines.push_back(text.substr(at, end - at));
      if (end == std::string::npos) break;
      at = end + 1;
    }
    return lines;
  }

  TempDirectory directory_;
};

}  // namespace sonotrace::test_support
