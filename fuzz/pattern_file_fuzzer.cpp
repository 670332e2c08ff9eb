// A pattern file of any content as "patterns\patt001.wav": first through ReadPatternInfo and
// ReadPatternSamples, then as the pattern of a whole comparison start (/i /p1 with check
// files on and threshold 0, so the first turn records a coincidence with the file's remark
// in the log and a check file). The input ends after a few blocks, which ends the comparison
// as Esc does.
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "fuzz_support.h"
#include "host/run/system_host_time.h"
#include "library/pattern_file.h"
#include "platform/machine.h"
#include "program/exits.h"
#include "program/pattern_file_layout.h"
#include "program/program.h"

namespace sonotrace::fuzz {
namespace {

constexpr std::size_t kInputSamples = 4 * 256;  // four blocks of the comparison capture

std::string ReadAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Reads the file as the Catalogue and the player do; returns whether it is present.
bool ReadAsPattern(const std::filesystem::path& directory) {
  platform::MachineConfig config;
  config.time_mode = platform::TimeMode::kVirtual;
  config.host_time = &host::SystemTime();
  config.dos_directory = directory;
  platform::Machine machine(config);
  bool present = false;
  machine.Run([&present](platform::Pc& cpu) {
    Program program(cpu);
    const std::optional<PatternInfo> info = ReadPatternInfo(program, 1);
    if (!info) return;
    present = true;
    Require(info->remark.length <= kRemarkChars, "a remark longer than 32 characters");
    for (std::size_t i = info->remark.length; i < kRemarkChars; ++i) {
      Require(info->remark.chars[i] == 0, "remark characters past its length");
    }
    ReadPatternSamples(program, 1);
  });
  Require(machine.dos().OpenHandleCount() == 0, "a pattern file left open");
  return present;
}

}  // namespace
}  // namespace sonotrace::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  using namespace sonotrace;
  const std::filesystem::path& directory = fuzz::ScratchDirectory();
  fuzz::EmptyDirectory(directory);
  fuzz::WriteFile(directory / "patterns" / "patt001.wav", {data, size});
  const bool present = fuzz::ReadAsPattern(directory);
  fuzz::Require(present == (size == kPatternFileBytes), "presence not decided by the length");

  std::vector<int16_t> input(fuzz::kInputSamples);
  for (std::size_t i = 0; i < input.size(); ++i) {
    input[i] = static_cast<int16_t>(i < size ? data[i] * 97 : 0);
  }
  const fuzz::BatchResult result = fuzz::RunBatch(directory, " /i /c /t0 /p1", std::move(input));
  fuzz::Require(result.exit_code == 0, "the run ended with another exit code than 0");
  fuzz::Require(result.screen.find(kFileErrorText) == std::string::npos, "a file error");

  // The pattern file is never written by a comparison.
  fuzz::Require(fuzz::ReadAll(directory / "patterns" / "patt001.wav") ==
                    std::string(reinterpret_cast<const char*>(data), size),
                "the pattern file changed");
  const std::string log = fuzz::ReadAll(directory / "listing.lst");
  if (!present) {
    fuzz::Require(log.empty(), "a log written without a pattern");
    return 0;
  }
  // Accepted: the log has its header, one coincidence and the finish line; refused: no log.
  if (!log.empty()) {
    fuzz::Require(log.rfind("\r\nFinish at ") == log.size() - 30, "the log lacks its finish line");
    const std::string check = fuzz::ReadAll(directory / "checks" / "check001" / "03151200.wav");
    fuzz::Require(check.size() == kPatternFileBytes, "the check file is not 37,164 bytes");
  }
  return 0;
}
