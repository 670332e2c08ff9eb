/*
 * Turns the command line into a HostOptions or a one-line error. A table pairs each option's name
 * with a function that checks the value and stores it in a Parse; ParseHostOptions walks the
 * arguments, looks them up there and joins what follows the host options into the DOS command
 * tail. Rules that span several options run after that: first CheckCombination, which also fills
 * in the pattern import, then CheckOutputsSpareInputs, which needs that import. The first error
 * ends the parse, and the options reach the result when both checks have passed. The help text is
 * printed from the same table.
 */
#include "host/host_options.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <limits>
#include <string>
#include <system_error>
#include <vector>

#include "host/cp866.h"
#include "platform/dos/command_tail.h"

namespace sonotrace::host {
namespace {

namespace fs = std::filesystem;

// A remark holds at most 32 characters (one byte each in code page 866).
constexpr std::size_t kMaxRemarkChars = 32;
// The help and the error text of --scale spell this number out, and SdlWindow has a kMaxScale of
// its own with the same value; they have to change together.
constexpr int kMaxScale = 8;
// The numbers from 1 to 255 fit the uint8_t that the --import-pattern handler casts them to.
constexpr int kFirstPatternNumber = 1;
constexpr int kLastPatternNumber = 255;
// The clock's range: DOS dates start in 1980, and the clock keeps a century of 19 or 20.
constexpr int kFirstClockYear = 1980;
constexpr int kLastClockYear = 2099;
// An hour around a peak is already more than any sound.
constexpr double kMaxEventWindowSeconds = 3600.0;

// The parse in progress: the options so far and what only the whole line can check.
struct Parse {
  // Handlers write straight into these options; the copy to the caller's result comes at the very
  // end, so a failed parse hands out none of it.
  HostOptions options;
  // The flags record that an option was typed, which its value cannot tell: --at=0 without
  // --import-pattern has to be refused although 0 is also the default.
  bool from_given = false;
  bool at_given = false;
  bool remark_given = false;
  bool replace_given = false;
  bool force_given = false;
  // Gathered apart from `options` because --from, --at and the others may come before or after
  // --import-pattern. CheckCombination moves it over once the command is known.
  PatternImport import;
};

using Apply = std::string (*)(Parse&, std::string_view value);

// One row of the option table. `value` steers the parser as well as the help: where it is empty
// the option refuses a value, otherwise it demands one. `apply` returns an empty string on
// success, else the message without the program's name, which Fail puts in front.
struct OptionSpec {
  std::string_view name;   // without the leading "--"
  std::string_view value;  // what the value looks like; empty for a switch
  std::string_view help;
  Apply apply;
};

// Gives the option back as it was typed, such as --scale=9, to open an error message.
std::string Quoted(std::string_view name, std::string_view value) {
  return "--" + std::string(name) + "=" + std::string(value);
}

// The whole text has to be the number: "5x", "5 " and a value too large for T all give nullopt.
// std::from_chars skips no blanks, takes no leading plus and knows no "0x" prefix, so callers
// strip that themselves.
template <typename T>
std::optional<T> ParseNumber(std::string_view text, int base = 10) {
  T value{};
  if (text.empty()) return std::nullopt;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Seconds as a plain decimal number ("12.5"), never negative.
std::optional<double> ParseSeconds(std::string_view text) {
  double value = 0.0;
  if (text.empty() || text.front() == '-' || text.front() == '+') return std::nullopt;
  // The fixed format refuses exponents such as "1e3". It still reads "inf" and "nan" as numbers,
  // which is why the result is tested for being finite as well.
  const auto [end, error] =
      std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed);
  if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) {
    return std::nullopt;
  }
  return value;
}

// Both bounds are included. Signs are refused before the parse, so "-0" does not slip through as
// 0, while leading zeros are fine: "05" is 5, which --dsp-version relies on for 4.05.
std::optional<int> ParseInt(std::string_view text, int low, int high) {
  if (text.empty() || text.front() == '+' || text.front() == '-') return std::nullopt;
  const auto value = ParseNumber<int>(text);
  if (!value || *value < low || *value > high) return std::nullopt;
  return value;
}

// A file the run reads: it must exist and be readable now.
std::string CheckInputFile(std::string_view option, std::string_view value) {
  // With an error code the lookup reports a failure instead of throwing. Directories are the one
  // kind of entry refused, so a readable pipe or device node passes too.
  std::error_code error;
  const fs::file_status status = fs::status(fs::path(value), error);
  if (!fs::exists(status)) return Quoted(option, value) + ": no such file";
  if (fs::is_directory(status)) return Quoted(option, value) + ": is a directory, not a file";
  // access() needs a terminated string, which a string_view does not promise, hence the copy.
  if (::access(std::string(value).c_str(), R_OK) != 0) {
    return Quoted(option, value) + ": cannot be read";
  }
  return {};
}

// A file the run writes: its directory must exist.
std::string CheckOutputFile(std::string_view option, std::string_view value) {
  const fs::path path(value);
  std::error_code error;
  if (fs::is_directory(path, error)) return Quoted(option, value) + ": is a directory";
  const fs::path parent = path.parent_path();
  // A bare name such as "out.wav" has an empty parent, which means the working directory and needs
  // no check. The file itself need not exist yet.
  if (!parent.empty() && !fs::is_directory(parent, error)) {
    return Quoted(option, value) + ": the directory " + parent.string() + " does not exist";
  }
  return {};
}

// Records the command that replaces a normal run; kRun stands for "none chosen yet". The same
// command twice is accepted, but --list-devices with --benchmark is an error, whichever comes
// first.
std::string SetCommand(Parse& parse, HostCommand command, std::string_view name) {
  HostCommand& current = parse.options.command;
  if (current != HostCommand::kRun && current != command) {
    return "--" + std::string(name) + " cannot be combined with another command option";
  }
  current = command;
  return {};
}

// Returns nullopt together with a message in `error`. For a device name `error` is left untouched,
// so the caller has to pass it in empty, as the --line, --cd and --mic handlers do.
std::optional<SourceInput> ParseSource(std::string_view value, std::string& error,
                                       std::string_view option) {
  SourceInput source;
  source.name = std::string(value);
  std::error_code ignored;
  // A path with a directory in it is a file; so is the name of an existing file. The rest
  // are device names, which the audio backend checks.
  if (value.find('/') != std::string_view::npos || fs::is_regular_file(fs::path(value), ignored)) {
    // A mistyped file name without a slash does not get here and is kept as a device name; writing
    // it as "./tape.wav" makes it a file that must exist.
    error = CheckInputFile(option, value);
    if (!error.empty()) return std::nullopt;
    source.kind = SourceInput::Kind::kFile;
  }
  return source;
}

std::optional<ClockStart> ParseClock(std::string_view text) {
  // YYYY-MM-DDTHH:MM:SS
  constexpr std::string_view kShape = "dddd-dd-ddTdd:dd:dd";
  // In the shape a 'd' stands for a digit and every other character for itself. With the length
  // checked first, both strings can be walked with one index.
  if (text.size() != kShape.size()) return std::nullopt;
  for (std::size_t i = 0; i < kShape.size(); ++i) {
    const bool digit = text[i] >= '0' && text[i] <= '9';
    if (kShape[i] == 'd' ? !digit : text[i] != kShape[i]) return std::nullopt;
  }
  auto field = [&](std::size_t at, std::size_t length) {
    // The dereference relies on the shape check above: the slices hold two or four digits and
    // nothing else, so the parse cannot fail.
    return *ParseNumber<int>(text.substr(at, length));
  };
  // The order has to match the fields of ClockStart, from year down to second. For
  // "1996-03-15T12:30:00", field(5, 2) cuts "03" and gives month 3.
  ClockStart clock{field(0, 4), field(5, 2), field(8, 2), field(11, 2), field(14, 2), field(17, 2)};
  if (clock.year < kFirstClockYear || clock.year > kLastClockYear) return std::nullopt;
  // The calendar type knows month lengths and leap years: 2024-02-29 is accepted, 2023-02-29 is
  // not.
  const std::chrono::year_month_day date{std::chrono::year(clock.year),
                                         std::chrono::month(static_cast<unsigned>(clock.month)),
                                         std::chrono::day(static_cast<unsigned>(clock.day))};
  if (!date.ok()) return std::nullopt;  // the month exists and has the day
  // The fields cannot be negative, so the upper bounds are enough. A leap second written as :60 is
  // refused.
  if (clock.hour > 23 || clock.minute > 59 || clock.second > 59) return std::nullopt;
  return clock;
}

// "write:3" fails the third write, "short-write:3" makes it write half its bytes.
std::optional<platform::DosFault> ParseDosFault(std::string_view text) {
  using platform::DosOperation;
  struct Kind {
    std::string_view name;
    DosOperation operation;
    bool short_write;
  };
  // "write" and "short-write" name the same DOS operation and differ in the flag alone.
  constexpr Kind kKinds[] = {
      {"create", DosOperation::kCreate, false},
      {"open", DosOperation::kOpen, false},
      {"read", DosOperation::kRead, false},
      {"write", DosOperation::kWrite, false},
      {"short-write", DosOperation::kWrite, true},
      {"seek", DosOperation::kSeek, false},
      {"close", DosOperation::kClose, false},
      {"delete", DosOperation::kDelete, false},
      {"mkdir", DosOperation::kMakeDirectory, false},
      {"rmdir", DosOperation::kRemoveDirectory, false},
      {"findfirst", DosOperation::kFindFirst, false},
      {"findnext", DosOperation::kFindNext, false},
  };
  const std::size_t colon = text.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  // Counting starts at 1, so "write:0" is refused, as is "write:" with nothing after the colon.
  // The upper limit is that of int, so the cast to uint32_t below keeps the value.
  const auto nth = ParseInt(text.substr(colon + 1), 1, std::numeric_limits<int>::max());
  if (!nth) return std::nullopt;
  for (const Kind& kind : kKinds) {
    // The whole name before the colon is compared, so "short-write" is not taken for "write".
    if (kind.name == text.substr(0, colon)) {
      return platform::DosFault{kind.operation, static_cast<uint32_t>(*nth), kind.short_write};
    }
  }
  return std::nullopt;
}

// The order here is the order of the help text. The handlers capture nothing, which is what lets
// them convert to the plain function pointer in OptionSpec. Given twice, an option runs its
// handler twice: for most the later value replaces the earlier one, --dos-fault adds to a list,
// and the command options go through SetCommand, which refuses a second, different command.
const OptionSpec kOptions[] = {
    {"input", "FILE", "scan an audio file (any format libsndfile reads) instead of listening",
     [](Parse& p, std::string_view v) {
       // The path is stored after the check has passed; an empty error string is what tells the
       // parser to go on.
       std::string error = CheckInputFile("input", v);
       if (error.empty()) p.options.input_file = fs::path(v);
       return error;
     }},
    {"realtime", "", "headless: play file input at its own pace instead of as fast as possible",
     [](Parse& p, std::string_view) {
       p.options.realtime = true;
       return std::string();
     }},
    {"fast", "", "in a window: scan file input as fast as possible instead of at its own pace",
     [](Parse& p, std::string_view) {
       p.options.fast = true;
       return std::string();
     }},
    {"no-batch", "",
     "compute each comparison step when its block comes, also for file input (for tests and "
     "measurements: the results are the same)",
     [](Parse& p, std::string_view) {
       p.options.batch = false;
       return std::string();
     }},
    {"audio-in", "DEVICE", "capture from this audio device (default: the system's default)",
     [](Parse& p, std::string_view v) {
       // The name is kept unchecked. An empty string means the option was not given, which
       // CheckCombination relies on; "--audio-in=" cannot blur that, as the parser refuses an
       // empty value.
       p.options.audio_in_device = v;
       return std::string();
     }},
    {"audio-out", "DEVICE", "play to this audio device (default: the system's default)",
     [](Parse& p, std::string_view v) {
       p.options.audio_out_device = v;
       return std::string();
     }},
    {"list-devices", "", "list the audio devices and exit",
     [](Parse& p, std::string_view) {
       return SetCommand(p, HostCommand::kListDevices, "list-devices");
     }},
    {"line", "DEVICE|FILE", "what the card's line input hears (default: the one input)",
     [](Parse& p, std::string_view v) {
       std::string error;
       p.options.line_input = ParseSource(v, error, "line");
       return error;
     }},
    {"cd", "DEVICE|FILE", "what the card's CD input hears (default: the one input)",
     [](Parse& p, std::string_view v) {
       std::string error;
       p.options.cd_input = ParseSource(v, error, "cd");
       return error;
     }},
    {"mic", "DEVICE|FILE", "what the card's microphone hears (default: the one input)",
     [](Parse& p, std::string_view v) {
       std::string error;
       p.options.mic_input = ParseSource(v, error, "mic");
       return error;
     }},
    {"monitor", "", "hear the input at the output while the program listens",
     [](Parse& p, std::string_view) {
       p.options.monitor = true;
       return std::string();
     }},
    {"output-wav", "FILE", "write the card's playback to a WAV file instead of a device",
     [](Parse& p, std::string_view v) {
       std::string error = CheckOutputFile("output-wav", v);
       if (error.empty()) p.options.output_wav = fs::path(v);
       return error;
     }},
    {"headless", "", "no window (also without a display); the final text screen goes to stdout",
     [](Parse& p, std::string_view) {
       p.options.headless = true;
       return std::string();
     }},
    {"scale", "N", "window scale 1..8 (default 2)",
     [](Parse& p, std::string_view v) {
       // ParseInt gives nullopt both for text that is no number and for one out of range, so one
       // message covers both.
       const auto scale = ParseInt(v, 1, kMaxScale);
       if (!scale) return Quoted("scale", v) + ": the scale must be a whole number from 1 to 8";
       p.options.scale = *scale;
       return std::string();
     }},
    {"screenshot-png", "FILE", "save the last frame shown as a PNG file when the program ends",
     [](Parse& p, std::string_view v) {
       std::string error = CheckOutputFile("screenshot-png", v);
       if (error.empty()) p.options.screenshot_png = fs::path(v);
       return error;
     }},
    {"dir", "PATH", "the program's current directory (default: the working directory)",
     [](Parse& p, std::string_view v) {
       std::error_code ignored;
       // The output checks later take this directory as the one whose pattern, check and log files
       // must not be overwritten.
       if (!fs::is_directory(fs::path(v), ignored)) return Quoted("dir", v) + ": no such directory";
       p.options.directory = fs::path(v);
       return std::string();
     }},
    {"clock", "YYYY-MM-DDTHH:MM:SS", "start the real-time clock at this local time",
     [](Parse& p, std::string_view v) {
       p.options.clock = ParseClock(v);
       if (p.options.clock) return std::string();
       return Quoted("clock", v) +
              ": give a real date and time from 1980 to 2099 as "
              "YYYY-MM-DDTHH:MM:SS";
     }},
    {"script", "FILE", "play timed keys, typed text and mouse events from FILE",
     [](Parse& p, std::string_view v) {
       std::string error = CheckInputFile("script", v);
       if (error.empty()) p.options.script_file = fs::path(v);
       return error;
     }},
    {"report", "FILE", "write one JSON line per coincidence to FILE",
     [](Parse& p, std::string_view v) {
       std::string error = CheckOutputFile("report", v);
       if (error.empty()) p.options.report_file = fs::path(v);
       return error;
     }},
    {"likeness", "FILE", "write one CSV row of Likeness values per comparison step to FILE",
     [](Parse& p, std::string_view v) {
       std::string error = CheckOutputFile("likeness", v);
       if (error.empty()) p.options.likeness_file = fs::path(v);
       return error;
     }},
    {"events", "FILE", "write one JSON line per detected sound (its Likeness peak) to FILE",
     [](Parse& p, std::string_view v) {
       std::string error = CheckOutputFile("events", v);
       if (error.empty()) p.options.events_file = fs::path(v);
       return error;
     }},
    {"event-window", "SECONDS",
     "a sound is a peak with no higher Likeness within this many seconds around it (default 2)",
     [](Parse& p, std::string_view v) {
       // Zero is accepted: a peak is then compared with no turn at another position, so
       // neighbouring turns above the threshold no longer compete. The upper bound is repeated in
       // the message below.
       const auto seconds = ParseSeconds(v);
       if (!seconds || *seconds > kMaxEventWindowSeconds) {
         return Quoted("event-window", v) + ": give seconds from 0 to 3600, for example 2";
       }
       p.options.event_window_seconds = *seconds;
       return std::string();
     }},
    {"cpu", "386|486|mmx", "the processor: no CPUID, CPUID without MMX, or with MMX (default)",
     [](Parse& p, std::string_view v) {
       // The names are compared exactly, so "MMX" in capitals is refused.
       if (v == "386")
         p.options.cpu = CpuModel::k386;
       else if (v == "486")
         p.options.cpu = CpuModel::k486;
       else if (v == "mmx")
         p.options.cpu = CpuModel::kMmx;
       else
         return Quoted("cpu", v) + ": the processor must be 386, 486 or mmx";
       return std::string();
     }},
    {"no-mouse", "", "no mouse driver",
     [](Parse& p, std::string_view) {
       p.options.mouse = false;
       return std::string();
     }},
    {"no-vds", "", "the BIOS reports no virtual DMA services",
     [](Parse& p, std::string_view) {
       p.options.virtual_dma = false;
       return std::string();
     }},
    {"sb-base", "0x220|0x240|0x260|0x280", "the card's base port (default 0x220)",
     [](Parse& p, std::string_view v) {
       std::string_view digits = v;
       // The port is read as hexadecimal with or without the prefix: "220" and "0x220" both give
       // 0x220. The prefix has to go first because std::from_chars would stop at the 'x'.
       if (digits.starts_with("0x") || digits.starts_with("0X")) digits.remove_prefix(2);
       const auto port = ParseNumber<uint16_t>(digits, 16);
       if (!port || (*port != 0x220 && *port != 0x240 && *port != 0x260 && *port != 0x280)) {
         return Quoted("sb-base", v) + ": the base port must be 0x220, 0x240, 0x260 or 0x280";
       }
       p.options.card.base_port = *port;
       return std::string();
     }},
    {"sb-irq", "2|5|7|10|none", "the card's interrupt line, or none (default 5)",
     [](Parse& p, std::string_view v) {
       // "none" is tested before the number is parsed, and emptying the optional is how a card
       // without an interrupt line is expressed.
       if (v == "none") {
         p.options.card.irq.reset();
         return std::string();
       }
       const auto irq = ParseInt(v, 0, 15);
       // The range is a coarse filter and the list decides: 3 parses as a number and is then
       // refused with the same message as "abc".
       if (!irq || (*irq != 2 && *irq != 5 && *irq != 7 && *irq != 10)) {
         return Quoted("sb-irq", v) + ": the IRQ must be 2, 5, 7, 10 or none";
       }
       p.options.card.irq = static_cast<uint8_t>(*irq);
       return std::string();
     }},
    {"sb-dma8", "0|1|3", "the card's 8-bit DMA channel (default 1)",
     [](Parse& p, std::string_view v) {
       const auto channel = ParseInt(v, 0, 7);
       // Channel 2 is left out because a PC's floppy controller uses it; those above 3 are the
       // 16-bit channels or the cascade.
       if (!channel || *channel == 2 || *channel > 3) {
         return Quoted("sb-dma8", v) + ": the 8-bit DMA channel must be 0, 1 or 3";
       }
       p.options.card.dma8 = static_cast<uint8_t>(*channel);
       return std::string();
     }},
    {"sb-dma16", "5|6|7|none", "the card's 16-bit DMA channel, or none (default 5)",
     [](Parse& p, std::string_view v) {
       if (v == "none") {
         p.options.card.dma16.reset();
         return std::string();
       }
       // Here the range is exactly the set of allowed channels, so no further test follows.
       // Channel 4 links the two DMA controllers and is not available to a card.
       const auto channel = ParseInt(v, 5, 7);
       if (!channel)
         return Quoted("sb-dma16", v) + ": the 16-bit DMA channel must be 5, 6, 7 or none";
       p.options.card.dma16 = static_cast<uint8_t>(*channel);
       return std::string();
     }},
    {"dsp-version", "M.MM", "the DSP version the card reports (default 4.13)",
     [](Parse& p, std::string_view v) {
       const std::size_t dot = v.find('.');
       // The point has to be the second character. "4.05" gives major 4 and minor 5, "4.13" gives
       // 4 and 13.
       const auto major = dot == 1 ? ParseInt(v.substr(0, 1), 1, 9) : std::nullopt;
       // Two digits are required after the point: "4.5" is refused, since it could be meant as
       // 4.05 or as 4.50. The length test also keeps substr(2) within the text.
       const auto minor = dot == 1 && v.size() == 4 ? ParseInt(v.substr(2), 0, 99) : std::nullopt;
       if (!major || !minor) {
         return Quoted("dsp-version", v) +
                ": give the version as a digit, a point and two digits, "
                "for example 4.05";
       }
       p.options.card.dsp_major = static_cast<uint8_t>(*major);
       p.options.card.dsp_minor = static_cast<uint8_t>(*minor);
       return std::string();
     }},
    {"dsp-reset", "normal|late|never", "how the DSP answers a reset (default normal)",
     [](Parse& p, std::string_view v) {
       if (v == "normal")
         p.options.card.dsp_reset = DspResetBehaviour::kNormal;
       else if (v == "late")
         p.options.card.dsp_reset = DspResetBehaviour::kLate;
       else if (v == "never")
         p.options.card.dsp_reset = DspResetBehaviour::kNever;
       else
         return Quoted("dsp-reset", v) + ": the answer must be normal, late or never";
       return std::string();
     }},
    {"dos-fault", "OPERATION:N",
     "for tests: fail the Nth DOS file operation of a kind (write:3, short-write:1)",
     [](Parse& p, std::string_view v) {
       const std::optional<platform::DosFault> fault = ParseDosFault(v);
       if (!fault) {
         return Quoted("dos-fault", v) +
                ": give an operation and a count from 1, for example "
                "write:3";
       }
       // Faults add up, so --dos-fault=write:1 with --dos-fault=close:2 asks for both.
       p.options.dos_faults.push_back(*fault);
       return std::string();
     }},
    {"benchmark", "", "measure this computer's performance for 1 to 12 patterns and exit",
     [](Parse& p, std::string_view) {
       return SetCommand(p, HostCommand::kBenchmark, "benchmark");
     }},
    {"import-pattern", "N", "store three seconds of --from=FILE as pattern N (1..255) and exit",
     [](Parse& p, std::string_view v) {
       const auto number = ParseInt(v, kFirstPatternNumber, kLastPatternNumber);
       if (!number) return Quoted("import-pattern", v) + ": the pattern number must be 1 to 255";
       // Stored before SetCommand has agreed; if that refuses, the error ends the parse and the
       // number is dropped with it.
       p.import.number = static_cast<uint8_t>(*number);
       return SetCommand(p, HostCommand::kImportPattern, "import-pattern");
     }},
    {"from", "FILE", "the recording --import-pattern cuts from",
     [](Parse& p, std::string_view v) {
       std::string error = CheckInputFile("from", v);
       // Stored and flagged even when the check failed, which has no effect because the returned
       // error ends the parse.
       p.import.from = fs::path(v);
       p.from_given = true;
       return error;
     }},
    {"at", "SECONDS", "where in that recording the three seconds start (default 0)",
     [](Parse& p, std::string_view v) {
       // Past a billion seconds (31 years) the start would no longer fit a sample count.
       constexpr double kMaxImportStartSeconds = 1e9;
       const auto seconds = ParseSeconds(v);
       if (!seconds || *seconds > kMaxImportStartSeconds) {
         return Quoted("at", v) +
                ": give the start in seconds from 0 to 1000000000, for example 12.5";
       }
       p.import.at_seconds = *seconds;
       p.at_given = true;
       return std::string();
     }},
    {"remark", "TEXT", "the imported pattern's remark, Latin or Cyrillic, up to 32 characters",
     [](Parse& p, std::string_view v) {
       // Converted first, so that the limit below counts code page 866 bytes and not UTF-8 ones:
       // 32 Cyrillic letters are 64 bytes as typed but 32 here, and fit.
       std::optional<std::string> bytes = Utf8ToCp866(v);
       if (!bytes) return Quoted("remark", v) + ": holds a character that code page 866 lacks";
       if (bytes->size() > kMaxRemarkChars) {
         return Quoted("remark", v) + ": a remark holds at most 32 characters";
       }
       p.import.remark_cp866 = std::move(*bytes);
       p.remark_given = true;
       return std::string();
     }},
    {"replace", "", "let --import-pattern overwrite an existing pattern",
     [](Parse& p, std::string_view) {
       p.import.replace = true;
       p.replace_given = true;
       return std::string();
     }},
    {"force", "", "let --import-pattern store three seconds that every comparison would refuse",
     [](Parse& p, std::string_view) {
       p.import.force = true;
       p.force_given = true;
       return std::string();
     }},
    {"list-patterns", "", "list the stored patterns (number, remark, date, marked) and exit",
     [](Parse& p, std::string_view) {
       return SetCommand(p, HostCommand::kListPatterns, "list-patterns");
     }},
    {"help", "", "show this text and exit",
     [](Parse& p, std::string_view) { return SetCommand(p, HostCommand::kHelp, "help"); }},
    {"version", "", "show the version and exit",
     [](Parse& p, std::string_view) { return SetCommand(p, HostCommand::kVersion, "version"); }},
};

// Names have to match in full, so "--scal" is unknown and not short for --scale. The pointer
// refers into the static table and stays valid for the whole run; nullptr means there is no such
// option.
const OptionSpec* FindOption(std::string_view name) {
  for (const OptionSpec& entry : kOptions) {
    if (entry.name == name) return &entry;
  }
  return nullptr;
}

// Puts the program's name in front of a message; ParseHostOptions applies it to each error it
// returns.
std::string Fail(std::string message) { return "sonotrace: " + message; }

// What only the whole line can tell.
std::string CheckCombination(Parse& parse) {
  // Besides checking, this fills in `import_pattern`, so it has to run before the outputs are
  // compared with the inputs.
  HostOptions& options = parse.options;
  if (options.command == HostCommand::kImportPattern) {
    if (!parse.from_given) return "--import-pattern needs --from=FILE, the recording to cut from";
    // From here on the --from recording counts as an input that no output may overwrite.
    options.import_pattern = parse.import;
  } else {
    // These options mean nothing without --import-pattern. The first one given, in this order, is
    // the one the message names.
    const std::pair<bool, std::string_view> import_only[] = {{parse.from_given, "--from"},
                                                             {parse.at_given, "--at"},
                                                             {parse.remark_given, "--remark"},
                                                             {parse.replace_given, "--replace"},
                                                             {parse.force_given, "--force"}};
    for (const auto& [given, name] : import_only) {
      if (given) return std::string(name) + " belongs to --import-pattern=N";
    }
  }
  if (options.input_file && !options.audio_in_device.empty()) {
    return "--input and --audio-in exclude each other: the input is a file or a device";
  }
  if (options.command != HostCommand::kRun && !options.command_tail.empty()) {
    // A tail that is not empty begins with the space put before its first argument; substr(1)
    // drops it for the message.
    return "DOS options (\"" + options.command_tail.substr(1) +
           "\") are for running the program; this command takes none";
  }
  return {};
}

// Whether `name` is one of the program's own files or folders in its directory (compared
// as DOS compares names: Latin letters without regard to case).
bool IsProgramEntry(const fs::path& name) {
  std::string lower = name.string();
  // Lowered by hand so that the result does not depend on the locale; bytes beyond ASCII stay as
  // they are.
  for (char& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return lower == "patterns" || lower == "checks" || lower == "listing.lst" ||
         lower == "sonotrac.bmp";
}

// An output option opens its file for writing, which truncates it: it may not name an input
// of the run, the program's own files (patterns, check files, the log, the screenshot), a
// file with other hard links, nor the file of another output.
std::string CheckOutputsSpareInputs(const HostOptions& options) {
  // Errors of the path functions are dropped on purpose: an output that does not exist yet is the
  // usual case and must not throw.
  std::error_code ignored;
  std::vector<fs::path> inputs;
  if (options.input_file) inputs.push_back(*options.input_file);
  // Sources that are device names are left out, since they are no paths an output could hit.
  for (const auto* source : {&options.line_input, &options.cd_input, &options.mic_input}) {
    if (*source && (*source)->kind == SourceInput::Kind::kFile)
      inputs.emplace_back((*source)->name);
  }
  if (options.script_file) inputs.push_back(*options.script_file);
  if (options.import_pattern) inputs.push_back(options.import_pattern->from);
  // weakly_canonical resolves links in the part of a path that exists and accepts a remainder that
  // does not, which suits files still to be created. Without --dir the program's directory is the
  // working directory.
  const fs::path directory = fs::weakly_canonical(options.directory.value_or("."), ignored);
  const std::pair<const char*, const std::optional<fs::path>*> outputs[] = {
      {"report", &options.report_file},    {"likeness", &options.likeness_file},
      {"events", &options.events_file},    {"screenshot-png", &options.screenshot_png},
      {"output-wav", &options.output_wav},
  };
  // The resolved paths of the outputs accepted so far, for finding two options that name one file.
  std::vector<fs::path> taken;
  for (const auto& [option, output] : outputs) {
    if (!*output) continue;
    const std::string named = Quoted(option, (*output)->string());
    const fs::path path = fs::weakly_canonical(**output, ignored);
    for (const fs::path& input : inputs) {
      // The first test compares the files themselves, so an input reached through a link or under
      // another name is still recognised. It needs files it can look up; the comparison of
      // resolved paths stands in where it gives no answer.
      if (fs::equivalent(path, input, ignored) || path == fs::weakly_canonical(input, ignored)) {
        return named + ": is an input of the run, which the output would overwrite";
      }
    }
    // The first part of the relative path decides. With the directory /data/st, the output
    // /data/st/patterns/x.csv becomes "patterns/x.csv" and is refused, /data/x.csv becomes
    // "../x.csv" and passes, and so does "out/patterns", whose first part is "out".
    const fs::path inside = path.lexically_relative(directory);
    if (!inside.empty() && *inside.begin() != ".." && IsProgramEntry(*inside.begin())) {
      return named + ": is a file of the program's directory " + directory.string() +
             ", which the output would overwrite";
    }
    struct stat st {};
    // A path that does not exist fails stat and passes. The test for a regular file matters
    // because directories commonly have a link count above 1.
    if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink > 1) {
      return named + ": has other hard links, which the output would overwrite too";
    }
    for (const fs::path& other : taken) {
      // Resolved paths are compared, so "out.txt" and "./out.txt" clash even when neither exists
      // yet.
      if (other == path) return named + ": is already the file of another output";
    }
    taken.push_back(path);
  }
  return {};
}

}  // namespace

// An empty `error` in the result means success; with an error the options are left at their
// defaults.
HostOptionsResult ParseHostOptions(std::span<const std::string_view> args) {
  HostOptionsResult result;
  // --help, then --version, answer whatever else the host options hold.
  const auto host_end = std::find_if(args.begin(), args.end(), [](std::string_view arg) {
    return arg == "--" || !arg.starts_with("--");
  });
  // Help is looked for first, so it wins over --version in either order, and both win over a
  // mistake elsewhere in the host options. The match is exact: "--help=x" falls through to the
  // loop, which answers that the option takes no value.
  for (const HostCommand command : {HostCommand::kHelp, HostCommand::kVersion}) {
    const std::string_view name = command == HostCommand::kHelp ? "--help" : "--version";
    if (std::find(args.begin(), host_end, name) != host_end) {
      result.options.command = command;
      return result;
    }
  }
  Parse parse;
  std::size_t next = 0;
  for (; next < args.size(); ++next) {
    const std::string_view arg = args[next];
    // A bare "--" ends the host options and is itself dropped, so a program argument that begins
    // with "--" can follow it.
    if (arg == "--") {
      ++next;
      break;
    }
    // The first argument without "--" begins the program's part, and host options are no longer
    // recognised after it: in "/i --scale=3" both go to the program.
    if (!arg.starts_with("--")) break;
    const std::size_t equals = arg.find('=');
    // In "--scale=3" the '=' is at index 7, so the name is the 5 characters from index 2. The
    // split is at the first '=', so --report=a=b keeps "a=b" as its value.
    const std::string_view name =
        arg.substr(2, equals == std::string_view::npos ? arg.npos : equals - 2);
    const OptionSpec* entry = FindOption(name);
    if (!entry) {
      result.error =
          Fail("unknown option --" + std::string(name) + " (sonotrace --help lists them)");
      return result;
    }
    // Even "--headless=" with nothing after the sign is refused.
    if (entry->value.empty() && equals != std::string_view::npos) {
      result.error = Fail("--" + std::string(name) + " takes no value");
      return result;
    }
    const std::string_view value =
        equals == std::string_view::npos ? std::string_view() : arg.substr(equals + 1);
    // Catches both "--scale" and "--scale=", so the handlers of options with a value never see an
    // empty one.
    if (!entry->value.empty() && value.empty()) {
      result.error = Fail("--" + std::string(name) + " needs a value: --" + std::string(name) +
                          "=" + std::string(entry->value));
      return result;
    }
    if (std::string error = entry->apply(parse, value); !error.empty()) {
      result.error = Fail(std::move(error));
      return result;
    }
  }
  // DOS hands the program what follows its name, the space before each argument included.
  std::string tail;
  for (; next < args.size(); ++next) {
    // "/i" and "/p3,7" become " /i /p3,7", 9 characters with both spaces. Nothing is quoted, so an
    // argument that holds a blank looks like two to the program.
    tail += ' ';
    tail += args[next];
  }
  // The size includes the leading space. The message spells the limit out and has to follow the
  // constant.
  if (tail.size() > platform::kMaxCommandTailChars) {
    result.error = Fail("the DOS command line is " + std::to_string(tail.size()) +
                        " characters long; DOS allows at most 126");
    return result;
  }
  if (tail.find('\r') != std::string::npos) {
    result.error = Fail("the DOS command line holds a carriage return, which would end it");
    return result;
  }
  // Has to be in place before CheckCombination, which refuses a tail for commands that do not run
  // the program.
  parse.options.command_tail = std::move(tail);
  if (std::string error = CheckCombination(parse); !error.empty()) {
    result.error = Fail(std::move(error));
    return result;
  }
  // Runs last because it needs the import's source file, and because --dir may come after the
  // outputs it affects.
  if (std::string error = CheckOutputsSpareInputs(parse.options); !error.empty()) {
    result.error = Fail(std::move(error));
    return result;
  }
  result.options = std::move(parse.options);
  return result;
}

// Skips the program's own name in argv[0]; with no arguments at all the list is empty and the
// defaults result. The views point into argv and are used during this call, while the parsed
// options keep copies.
HostOptionsResult ParseHostOptions(int argc, const char* const* argv) {
  std::vector<std::string_view> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  return ParseHostOptions(args);
}

// Built from the option table, so a new row there shows up here without further work.
std::string HostOptionsHelp() {
  std::string text =
      "Usage: sonotrace [--option...] [DOS options, for example /i /a /p3,7]\n"
      "Host options start with -- and come first; the rest is the program's own command "
      "line.\n";
  // Option and value in a column; a longer one pushes its help text along.
  constexpr std::size_t kColumn = 28;
  for (const OptionSpec& entry : kOptions) {
    std::string left = "  --";
    left += entry.name;
    if (!entry.value.empty()) {
      left += '=';
      left += entry.value;
    }
    // Pads to the column but leaves at least two blanks: "  --input=FILE" is 14 characters and
    // grows to 28, while the 35 characters of the --sb-base entry grow to 37.
    left.resize(std::max(kColumn, left.size() + 2), ' ');
    text += left;
    text += entry.help;
    text += '\n';
  }
  text +=
      "Exit code: in auto-exit mode (/a) the number of the pattern that matched, otherwise 0;\n"
      "a bad command line is reported on one line of standard error, also with exit code 0.\n";
  return text;
}

}  // namespace sonotrace::host
