// The option table's parts and what they share: the parse in progress, an option's entry,
// and the checks of values the entries use. Each part of the table (sound, display, run,
// integrations, hardware, commands) is a file of its own; host_options.cpp joins them in
// that order, which is the order of --help.
#pragma once

#include <charconv>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "host/cli/host_options.h"

namespace sonotrace::host::option_parsing {

namespace fs = std::filesystem;

// A remark holds at most 32 characters (one byte each in code page 866).
inline constexpr std::size_t kMaxRemarkChars = 32;
inline constexpr int kMaxScale = 8;
inline constexpr int kFirstPatternNumber = 1;
inline constexpr int kLastPatternNumber = 255;
// The clock's range: DOS dates start in 1980, and the clock keeps a century of 19 or 20.
inline constexpr int kFirstClockYear = 1980;
inline constexpr int kLastClockYear = 2099;
// An hour around a peak is already more than any sound.
inline constexpr double kMaxEventWindowSeconds = 3600.0;
// Three turns of 256 samples at 6144 Hz: a record waits for its consistency that long.
inline constexpr double kMinConsistencyWindowSeconds = 0.125;
// A floor louder than -20 dB would be a noise, not a floor; below -90 dB it is lost in the
// 16-bit samples' rounding.
inline constexpr double kMinFloorDb = 20.0;
inline constexpr double kMaxFloorDb = 90.0;
inline constexpr int kMaxEventJobs = 64;
// An hour for one run of an event's command: beyond that it is surely stuck.
inline constexpr double kMaxEventJobSeconds = 3600.0;

// The parse in progress: the options so far and what only the whole line can check.
struct Parse {
  HostOptions options;
  bool from_given = false;
  bool at_given = false;
  bool remark_given = false;
  bool replace_given = false;
  bool force_given = false;
  bool floor_given = false;
  PatternImport import;
  std::string_view mqtt_detail;  // an --mqtt-... option given, which needs --mqtt
  std::string_view hook_detail;  // an --on-event-... option given, which needs --on-event
};

using Apply = std::string (*)(Parse&, std::string_view value);

struct OptionSpec {
  std::string_view name;   // without the leading "--"
  std::string_view value;  // what the value looks like; empty for a switch
  std::string_view help;
  Apply apply;
};

template <typename T>
std::optional<T> ParseNumber(std::string_view text, int base = 10) {
  T value{};
  if (text.empty()) return std::nullopt;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::string Quoted(std::string_view name, std::string_view value);

// Seconds as a plain decimal number ("12.5"), never negative.
std::optional<double> ParseSeconds(std::string_view text);

std::optional<int> ParseInt(std::string_view text, int low, int high);

// A file the run reads: it must exist and be readable now.
std::string CheckInputFile(std::string_view option, std::string_view value);

// A file the run writes: its directory must exist.
std::string CheckOutputFile(std::string_view option, std::string_view value);

std::string SetCommand(Parse& parse, HostCommand command, std::string_view name);

std::optional<SourceInput> ParseSource(std::string_view value, std::string& error,
                                       std::string_view option);

std::optional<ClockStart> ParseClock(std::string_view text);

// "write:3" fails the third write, "short-write:3" makes it write half its bytes.
std::optional<platform::DosFault> ParseDosFault(std::string_view text);

// A topic prefix a broker accepts for publishing: no wildcards, no empty level, no NUL.
bool ValidTopicPrefix(std::string_view prefix);

// What the card hears and plays: the input, its pace, the devices and per-source inputs, the
// monitor, the WAV output.
std::span<const OptionSpec> SoundOptions();
// The display: a window or headless, its scale, the last frame as a PNG.
std::span<const OptionSpec> DisplayOptions();
// The program's world and the run's reports: the directory, the clock, a script, --report,
// --likeness, --events and their rules, the exit code of an error.
std::span<const OptionSpec> RunOptions();
// What a listener tells others: MQTT, a command per event, the web view.
std::span<const OptionSpec> IntegrationOptions();
// The virtual hardware: the processor, the mouse, the BIOS, the sound card, and DOS faults for
// tests.
std::span<const OptionSpec> HardwareOptions();
// The commands other than a run: the benchmark, importing and listing patterns, help and version.
std::span<const OptionSpec> CommandOptions();

}  // namespace sonotrace::host::option_parsing
