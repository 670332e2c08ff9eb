// What the fuzz targets share: a scratch directory for the process, and the whole program on
// the assembled PC in virtual time as a batch run (every wait for a key ends at once).
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "platform/audio_io.h"

namespace sonotrace::fuzz {

// A directory of this process under the system's temporary directory, removed at exit.
const std::filesystem::path& ScratchDirectory();

// Removes everything in `directory` and makes it again, empty.
void EmptyDirectory(const std::filesystem::path& directory);

void WriteFile(const std::filesystem::path& path, std::span<const uint8_t> bytes);

// Stops the process with a message when a property of the program does not hold: libFuzzer
// reports it as a crash with the input that caused it.
void Require(bool holds, const char* what);

// An input that plays samples once and then ends, as a file does.
class SamplesInput final : public platform::AudioInput {
 public:
  explicit SamplesInput(std::vector<int16_t> samples) : samples_(std::move(samples)) {}
  void Start(int) override {}
  std::size_t Read(std::span<int16_t> out) override;
  bool Finished() const override { return position_ == samples_.size(); }

 private:
  std::vector<int16_t> samples_;
  std::size_t position_ = 0;
};

struct BatchResult {
  int exit_code = -1;
  std::string screen;  // the text screen's characters, 25 rows of 80
};

// Runs the program with `command_tail` in `directory`, the line input playing `input`.
BatchResult RunBatch(const std::filesystem::path& directory, const std::string& command_tail,
                     std::vector<int16_t> input);

}  // namespace sonotrace::fuzz
