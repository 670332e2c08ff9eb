/*
 * Builds the sounds and files the tests run on and reads back what a run left. Seeded noise
 * becomes the patterns; Recording copies them over quieter noise, and PatternFileBytes wraps them
 * as files for WriteLibrary. After a run, SnapshotFiles and LogLines turn the directory and its
 * log into values that can be compared with those of another run.
 */
#include "reliability/scenario.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <random>

#include "program/pattern_file_layout.h"

namespace sonotrace::reliability {
namespace {

constexpr int kRateHz = 6144;
constexpr int kPatternAmplitude = 8000;
constexpr int kBackgroundAmplitude = 200;
constexpr uint32_t kBackgroundSeed = 7;

// A seed repeats its samples within one build, but the standard leaves the distribution's mapping
// to the library, so tests should not hold literal sample values.
std::vector<int16_t> Noise(std::size_t count, uint32_t seed, int amplitude) {
  std::mt19937 generator(seed);
  std::uniform_int_distribution<int> value(-amplitude, amplitude);
  std::vector<int16_t> samples(count);
  for (int16_t& s : samples) s = static_cast<int16_t>(value(generator));
  return samples;
}

}  // namespace

std::vector<int16_t> PatternSound(uint32_t seed) {
  return Noise(kPatternSamples, seed, kPatternAmplitude);
}

std::vector<uint8_t> PatternFileBytes(const std::vector<int16_t>& samples,
                                      const std::string& remark_text, std::string_view date_text) {
  std::vector<uint8_t> bytes;
  // The header is built without a sample count, so the caller must pass the full 18,432 samples:
  // they take 36,864 of the file's 37,164 bytes.
  const WavHeader header = BuildWavHeader();
  bytes.insert(bytes.end(), header.begin(), header.end());
  for (const int16_t s : samples) {
    // Low byte first: -2 is stored as FE FF.
    bytes.push_back(static_cast<uint8_t>(s));
    bytes.push_back(static_cast<uint8_t>(static_cast<uint16_t>(s) >> 8));
  }
  DateTimeStamp date{};
  std::copy_n(date_text.begin(), std::min(date_text.size(), date.size()), date.begin());
  Remark remark;
  remark.length = static_cast<uint8_t>(std::min<std::size_t>(remark_text.size(), kRemarkChars));
  std::copy_n(remark_text.begin(), remark.length, remark.chars.begin());
  const ListChunk info = BuildPatternInfo(date, remark);
  bytes.insert(bytes.end(), info.begin(), info.end());
  return bytes;
}

std::vector<int16_t> Recording(double seconds, const std::vector<Placement>& placements) {
  std::vector<int16_t> samples =
      Noise(static_cast<std::size_t>(seconds * kRateHz), kBackgroundSeed, kBackgroundAmplitude);
  for (const Placement& placement : placements) {
    // A sound that runs past the end is cut to the room left. In the shared scenario the last one
    // starts at 46,080 of 70,656 samples, so 24,576 are free and all 18,432 fit. Sounds replace
    // the noise instead of being mixed in, which keeps the copies exact.
    const std::size_t room = samples.size() - std::min(samples.size(), placement.at_sample);
    std::copy_n(placement.sound->begin(), std::min(room, placement.sound->size()),
                samples.begin() + static_cast<std::ptrdiff_t>(placement.at_sample));
  }
  return samples;
}

std::map<std::string, std::vector<uint8_t>> SnapshotFiles(const std::filesystem::path& directory) {
  std::map<std::string, std::vector<uint8_t>> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(directory)) {
    if (!entry.is_regular_file()) continue;
    // Relative keys let snapshots of two different temporary directories match.
    files[entry.path().lexically_relative(directory).string()] = ReadBytes(entry.path());
  }
  return files;
}

std::vector<uint8_t> ReadBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

bool IsPrefix(const std::vector<uint8_t>& prefix, const std::vector<uint8_t>& whole) {
  // The size test must come first: std::equal would otherwise read past the end of `whole`.
  return prefix.size() <= whole.size() && std::equal(prefix.begin(), prefix.end(), whole.begin());
}

// Starts with one line, so the result is never empty. A closing CR LF adds an empty last line, and
// a lone CR or LF stays in the text.
std::vector<std::string> LogLines(const std::vector<uint8_t>& log) {
  std::vector<std::string> lines(1);
  for (std::size_t i = 0; i < log.size(); ++i) {
    if (log[i] == '\r' && i + 1 < log.size() && log[i + 1] == '\n') {
      lines.emplace_back();
      ++i;
    } else {
      lines.back().push_back(static_cast<char>(log[i]));
    }
  }
  return lines;
}

// The patterns are filled by their member initializers before this body runs. The first copy
// starts at sample 3,072 and ends at 21,504, which is 3.5 s at 6,144 Hz.
Scenario::Scenario() {
  // Pattern 1 ends at 3.5 s (12:00:58 with the clock at 12:00:55), pattern 2 at 7 s and
  // pattern 1 again at 10.5 s (both 12:01); the recording ends a second after the last.
  recording = Recording(
      11.5, {{kRateHz / 2, &pattern1}, {4 * kRateHz, &pattern2}, {15 * kRateHz / 2, &pattern1}});
}

std::string Scenario::Remark(int pattern) {
  static constexpr const char* kRemarks[] = {"first sound", "second sound", "third sound"};
  // `pattern` counts from 1 and must be 1 to 3.
  return kRemarks[pattern - 1];
}

void Scenario::WriteLibrary(const std::filesystem::path& directory) const {
  WriteBytes(directory / "patterns" / "patt001.wav", PatternFileBytes(pattern1, Remark(1)));
  WriteBytes(directory / "patterns" / "patt002.wav", PatternFileBytes(pattern2, Remark(2)));
  WriteBytes(directory / "patterns" / "patt003.wav", PatternFileBytes(pattern3, Remark(3)));
}

}  // namespace sonotrace::reliability
