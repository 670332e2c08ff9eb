// The independent reader of the program's WAV files: sox and soxi, run as processes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace sonotrace::test_support {

// What soxi reports of a file: rate, channels, bits per sample and duration in seconds.
struct SoxInfo {
  std::string rate;
  std::string channels;
  std::string bits;
  std::string duration_seconds;
};
SoxInfo Soxi(const std::filesystem::path& wav);

// The file's samples as sox decodes them: signed 16-bit little-endian raw bytes.
std::vector<uint8_t> SoxRawSamples(const std::filesystem::path& wav);

}  // namespace sonotrace::test_support
