// The scripted use of the program that the reliability tests share: a library of noise
// patterns and a recording that holds exact copies of some of them in quiet noise, so that
// the comparison counts coincidences at known places.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace sonotrace::reliability {

// Three seconds of white noise from a fixed seed: about half of its slope bits are 0, so
// the comparison accepts it, and two seeds give unrelated images.
std::vector<int16_t> PatternSound(uint32_t seed);

// A pattern file of 37,164 bytes with `samples` (18,432) and `remark` (at most 32 bytes).
std::vector<uint8_t> PatternFileBytes(const std::vector<int16_t>& samples,
                                      const std::string& remark,
                                      std::string_view date = "11:30  14 Mar 2024");

// Quiet noise of `seconds`, with the given sounds copied in at the given sample offsets.
struct Placement {
  std::size_t at_sample = 0;
  const std::vector<int16_t>* sound = nullptr;
};
std::vector<int16_t> Recording(double seconds, const std::vector<Placement>& placements);

// Host files below `directory`, by their path relative to it, for before/after comparisons.
std::map<std::string, std::vector<uint8_t>> SnapshotFiles(const std::filesystem::path& directory);
std::vector<uint8_t> ReadBytes(const std::filesystem::path& path);
void WriteBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes);
bool IsPrefix(const std::vector<uint8_t>& prefix, const std::vector<uint8_t>& whole);

// The log's records: CR LF separated lines, as text.
std::vector<std::string> LogLines(const std::vector<uint8_t>& log);

// The library of the shared scenario: patterns 1 to 3 in `directory`; the recording in which
// pattern 1 and pattern 2 appear (pattern 1 twice, in two clock minutes when the clock starts
// at 12:00:55), pattern 3 never.
struct Scenario {
  std::vector<int16_t> pattern1 = PatternSound(101);
  std::vector<int16_t> pattern2 = PatternSound(202);
  std::vector<int16_t> pattern3 = PatternSound(303);
  std::vector<int16_t> recording;
  Scenario();
  void WriteLibrary(const std::filesystem::path& directory) const;
  // The remark of pattern 1, 2 or 3.
  static std::string Remark(int pattern);
};

}  // namespace sonotrace::reliability
