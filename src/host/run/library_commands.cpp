#include "host/run/library_commands.h"

#include <algorithm>
#include <cstring>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/benchmark.h"
#include "engine/bit_count.h"
#include "engine/clock_texts.h"
#include "engine/pattern_image.h"
#include "engine/work_area.h"
#include "host/audio/audio_devices.h"
#include "host/audio/noise_floor.h"
#include "host/cli/cp866.h"
#include "host/cli/shown_text.h"
#include "host/run/program_host.h"
#include "library/pattern_file.h"
#include "library/pattern_library.h"
#include "library/pattern_sets.h"
#include "library/pattern_store.h"
#include "program/memory_map.h"
#include "program/number_text.h"
#include "program/pattern_file_layout.h"
#include "program/program.h"

namespace sonotrace::host {
namespace {

constexpr int kPatternRateHz = 6144;

// Nothing here waits for the hardware: virtual time keeps the run independent of the host.
// Nobody answers a wait for a key in these commands: the file-error exit's "Press any key"
// ends at once (the host's batch rule), or the command would hang.
std::unique_ptr<ProgramHost> LibraryHost(const HostOptions& options) {
  return ProgramHost::ForLibraryCommand(options, platform::TimeMode::kVirtual);
}

// Reads three seconds of the recording from `at_seconds` at the pattern rate, through the
// same file path as the card's input. Empty with `error` set when that is not possible.
std::vector<int16_t> CutThreeSeconds(const PatternImport& import, std::string& error) {
  auto input = OpenAudioFileInput(import.from, kPatternRateHz, error);
  if (!input) return {};
  input->Start(kPatternRateHz);
  const auto skip = static_cast<std::size_t>(import.at_seconds * kPatternRateHz + 0.5);
  std::vector<int16_t> scratch(4096);
  for (std::size_t skipped = 0; skipped < skip;) {
    const std::size_t want = std::min(scratch.size(), skip - skipped);
    const std::size_t got = input->Read(std::span<int16_t>(scratch.data(), want));
    if (got == 0) break;
    skipped += got;
  }
  std::vector<int16_t> samples(kPatternSamples);
  std::size_t filled = 0;
  while (filled < samples.size()) {
    const std::size_t got = input->Read(std::span<int16_t>(samples).subspan(filled));
    if (got == 0) break;
    filled += got;
  }
  if (filled < samples.size()) {
    std::ostringstream at;  // "1.5 s", not "1.500000 s"
    at << import.at_seconds;
    error = import.from.string() + " holds less than three seconds from " + at.str() + " s";
    return {};
  }
  return samples;
}

// The comparison start's acceptance rule tried on three seconds of samples: the zero slope
// bits and whether they are close enough to half. (A comparison carries the smoothing state
// over from the pattern imaged before it, which may move the count by a bit or so.)
struct Judgement {
  bool accepted = false;
  uint16_t zeros = 0;
};

Judgement JudgeSamples(Program& program, std::span<const uint8_t> sample_bytes) {
  FillBitCountTable(program);
  std::vector<uint8_t> copy(sample_bytes.begin(), sample_bytes.end());  // smoothed in place
  Judgement judgement;
  judgement.accepted = BuildPatternImageFromSamples(program, copy, 1);
  judgement.zeros =
      CountZeroBits(program.conditioning.bit_count_table, WorkAreaOf(program).Window());
  return judgement;
}

// What to do about three seconds the rule refuses. Most such sounds are not too quiet but
// hold digital silence (exact zeros between notes or words), which has no slopes at all.
std::string RefusalAdvice(const PatternImport& import) {
  if (import.floor_db) {
    std::ostringstream level;
    level << *import.floor_db;
    return ", even with a noise floor at " + level.str() +
           " dB; try a louder floor (--floor=-40), another --at, or --force to store them "
           "anyway";
  }
  return ": silence, or digital silence between the sounds, gives too few slopes; "
         "--floor=-50 lays a faint noise floor under it, another --at or a louder recording "
         "may do, or --force stores them anyway";
}

std::string RemarkText(const Remark& remark) {
  return Cp866ToUtf8(
      std::string(reinterpret_cast<const char*>(remark.chars.data()), remark.length));
}

}  // namespace

int ImportPattern(const HostOptions& options) {
  const PatternImport& import = *options.import_pattern;
  std::string error;
  std::vector<int16_t> samples = CutThreeSeconds(import, error);
  if (samples.empty()) {
    SayOnStderr(error);
    return options.error_exit;
  }
  if (import.floor_db) {
    const std::size_t stretches =
        (samples.size() + kNoiseFloorStretchSamples - 1) / kNoiseFloorStretchSamples;
    // Noise alone would be accepted, and match nothing: a floor needs a sound above it.
    if (AddNoiseFloor(samples, *import.floor_db) == stretches) {
      std::cerr << "sonotrace: pattern " << FormatNumberZeroPadded(import.number, 3)
                << " not stored: these three seconds hold no sound louder than the floor\n";
      return options.error_exit;
    }
  }
  bool finished = false;  // stored, or refused with its message
  bool stored = false;
  const std::unique_ptr<ProgramHost> host = LibraryHost(options);
  const int exit_code = host->RunBody([&](platform::Pc& pc) {
    Program program(pc);
    ScanPatternLibrary(program);
    const uint8_t n = import.number;
    if (IsExisting(program, n) && !import.replace) {
      std::cerr << "sonotrace: pattern " << static_cast<int>(n)
                << " exists already; --replace overwrites it\n";
      finished = true;
      pc.Terminate(0);
    }
    Remark& remark = program.catalogue.remarks[n - 1];
    if (import.remark_cp866) {
      remark = Remark{};
      remark.length = static_cast<uint8_t>(import.remark_cp866->size());
      std::memcpy(remark.chars.data(), import.remark_cp866->data(), remark.length);
    }
    auto destination =
        pc.Ram(kPatternBufferAddress + kPatternSamplesSkipBytes, kPatternSampleBytes);
    std::memcpy(destination.data(), samples.data(), kPatternSampleBytes);
    // Checked before anything is written: a pattern every comparison refuses is no use.
    const Judgement judgement = JudgeSamples(program, destination);
    if (!judgement.accepted && !import.force) {
      std::cerr << "sonotrace: pattern " << FormatNumberZeroPadded(n, 3)
                << " not stored: a comparison would refuse these three seconds (" << judgement.zeros
                << " of 18432 slope bits are 0; " << kMinAcceptableZeroBits << " to "
                << kMaxAcceptableZeroBits << " are needed)" << RefusalAdvice(import) << "\n";
      finished = true;
      pc.Terminate(0);
    }
    StorePattern(program, n);
    stored = true;
    std::cout << "pattern " << FormatNumberZeroPadded(n, 3)
              << " stored: " << RemarkText(program.catalogue.remarks[n - 1]) << "\n";
    finished = true;
    pc.Terminate(0);
  });
  if (stored) return exit_code;
  if (!finished) {
    // The program's file-error exit: a file of the library could not be written, or the old
    // check directory could not be removed. The pattern file is written first and complete
    // or not at all: a failure in the check directory comes after it was stored.
    const std::string& failure = host->machine().last_dos_failure();
    const std::string number = FormatNumberZeroPadded(import.number, 3);
    const bool in_checks = failure.find("checks\\check") != std::string::npos;
    if (in_checks) {
      SayOnStderr("pattern " + number +
                  " stored, but its old check files could not all be removed: " + failure);
    } else {
      SayOnStderr("file error while storing pattern " + number + ": " +
                  (failure.empty() ? "disk full or write-protected" : failure));
    }
  }
  return exit_code == 0 ? options.error_exit : exit_code;
}

int ListPatterns(const HostOptions& options) {
  return LibraryHost(options)->RunBody([&](platform::Pc& pc) {
    Program program(pc);
    ScanPatternLibrary(program);
    for (int n = 1; n <= kPatternCount; ++n) {
      const auto number = static_cast<uint8_t>(n);
      if (!IsExisting(program, number)) continue;
      // As a comparison start would judge it (a pattern that cannot be read is a file error).
      ReadPatternSamples(program, number);
      const bool refused =
          !JudgeSamples(program, pc.Ram(kPatternSamplesAddress, kPatternSampleBytes)).accepted;
      const DateTimeStamp& date = program.catalogue.creation_dates[n - 1];
      std::cout << FormatNumberZeroPadded(number, 3) << "  "
                << (IsMarked(program, number) ? "marked  " : "        ")
                << Cp866ToUtf8(std::string_view(date.data(), date.size())) << "  "
                << RemarkText(program.catalogue.remarks[n - 1])
                << (refused ? "  (refused by a comparison: silence or digital silence)" : "")
                << "\n";
    }
    std::cout << CountExisting(program) << " patterns, " << CountMarked(program)
              << " marked for comparison\n";
    pc.Terminate(0);
  });
}

int RunBenchmarkCommand(const HostOptions& options) {
  // The benchmark measures real compute time, as a comparison on file input does, and
  // never waits for a key: no host poll at all.
  std::unique_ptr<ProgramHost> host =
      ProgramHost::ForLibraryCommand(options, platform::TimeMode::kFile);
  host->AnswerKeyWaits(false);
  return host->RunBody([&](platform::Pc& pc) {
    Program program(pc);
    // The table as the P screen shows it, and beside it the margins past its 16-bit field.
    const PerformanceTable table = RunBenchmarkReport(program);
    const TrueMargins margins = MeasureTrueMargins(program);
    std::cout << FormatBenchmarkReport(table, &margins);
    pc.Terminate(0);
  });
}

}  // namespace sonotrace::host
