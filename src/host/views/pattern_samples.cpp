/*
 * Finds a pattern's file below a directory and decodes its samples. LoadPatternSamples looks up
 * the folder and then the file through FindEntry, which compares names without regard to case, and
 * reads one fixed-size block at a fixed offset without parsing a header. A failed lookup or a
 * short read gives an empty result.
 */
#include "host/views/pattern_samples.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "engine/sample_bytes.h"

namespace sonotrace::host::views {
namespace {

namespace fs = std::filesystem;

// Only A to Z are folded, whatever the locale; other bytes must be equal. The sizes are compared
// first because std::equal reads as many characters from `b` as `a` has.
bool SameLatinName(std::string_view a, std::string_view b) {
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [&](char x, char y) { return lower(x) == lower(y); });
}

// The exact name first, else the first in byte order that matches without regard to case.
std::optional<fs::path> FindEntry(const fs::path& folder, std::string_view name, bool directory) {
  std::error_code error;
  std::vector<std::string> matches;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder, error)) {
    const std::string entry_name = entry.path().filename().string();
    if (!SameLatinName(entry_name, name)) continue;
    const fs::file_type type = entry.symlink_status(error).type();
    // symlink_status does not follow links, so a symbolic link has neither wanted type and is
    // passed over.
    if (type != (directory ? fs::file_type::directory : fs::file_type::regular)) continue;
    if (entry_name == name) return folder / entry_name;
    matches.push_back(entry_name);
  }
  if (matches.empty()) return std::nullopt;
  // Directory order is unspecified, so taking the smallest name makes the choice repeatable:
  // PATT005.WAV wins over Patt005.wav.
  return folder / *std::ranges::min_element(matches);
}

}  // namespace

std::optional<PatternSamples> LoadPatternSamples(const fs::path& directory, uint8_t pattern) {
  if (pattern == 0) return std::nullopt;
  const std::optional<fs::path> folder = FindEntry(directory, "patterns", true);
  if (!folder) return std::nullopt;
  char name[16];
  std::snprintf(name, sizeof name, "patt%03d.wav", pattern);
  const std::optional<fs::path> file = FindEntry(*folder, name, false);
  if (!file) return std::nullopt;
  std::ifstream in(*file, std::ios::binary);
  std::vector<char> bytes(kPatternSampleBytes);
  in.seekg(kSamplesOffset);
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // One test is enough: a failed open or seek leaves the stream failed, and so does a read that
  // ends early.
  if (!in) return std::nullopt;
  PatternSamples samples{};
  for (std::size_t i = 0; i < samples.size(); ++i) {
    samples[i] = LoadSample(reinterpret_cast<const uint8_t*>(bytes.data()) + 2 * i);
  }
  return samples;
}

}  // namespace sonotrace::host::views
