/*
 * Turns the text of option values into checked, typed values for the option tables' functions.
 * Number, clock and fault parsers return nullopt for a bad value and leave the wording to the
 * caller, while the file checks and SetCommand return the message themselves, empty for success.
 * ParseSource does both, with its message in an out parameter. Numeric parsing must consume the
 * whole text, so trailing characters are refused everywhere.
 */
#include "host/cli/option_parsing.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <fstream>
#include <limits>
#include <optional>
#include <sstream>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "host/cli/cp866.h"
#include "host/integrations/event_hook/command_words.h"
#include "platform/dos/command_tail.h"

namespace sonotrace::host::option_parsing {

std::string Quoted(std::string_view name, std::string_view value) {
  return "--" + std::string(name) + "=" + std::string(value);
}

// Seconds as a plain decimal number ("12.5"), never negative.
std::optional<double> ParseSeconds(std::string_view text) {
  double value = 0.0;
  // The sign is tested by hand because from_chars accepts a minus, and -0 would otherwise pass as
  // zero.
  if (text.empty() || text.front() == '-' || text.front() == '+') return std::nullopt;
  const auto [end, error] =
      std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed);
  // In fixed format the parse of 1e3 stops at the e, so the end test refuses it. The words inf and
  // nan do parse, which is why the value must also be finite.
  if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) {
    return std::nullopt;
  }
  return value;
}

std::optional<int> ParseInt(std::string_view text, int low, int high) {
  // Refusing both signs means no negative number gets through, whatever low is. Leading zeros are
  // fine: 007 is 7. A number too large for int fails in ParseNumber.
  if (text.empty() || text.front() == '+' || text.front() == '-') return std::nullopt;
  const auto value = ParseNumber<int>(text);
  if (!value || *value < low || *value > high) return std::nullopt;
  return value;
}

// A file the run reads: it must exist and be readable now.
std::string CheckInputFile(std::string_view option, std::string_view value) {
  std::error_code error;
  // The error_code overload reports a missing path through the status instead of throwing. Only
  // directories are refused below, so a named pipe or a device passes as an input.
  const fs::file_status status = fs::status(fs::path(value), error);
  if (!fs::exists(status)) return Quoted(option, value) + ": no such file";
  if (fs::is_directory(status)) return Quoted(option, value) + ": is a directory, not a file";
  // access needs a terminated string, which a string_view does not promise, hence the copy.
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
  // A bare name such as out.json has an empty parent, meaning the current directory, and passes.
  // The file itself is neither created nor opened here.
  const fs::path parent = path.parent_path();
  if (!parent.empty() && !fs::is_directory(parent, error)) {
    return Quoted(option, value) + ": the directory " + parent.string() + " does not exist";
  }
  return {};
}

std::string SetCommand(Parse& parse, HostCommand command, std::string_view name) {
  HostCommand& current = parse.options.command;
  // kRun stands for no command chosen yet. Giving the same command twice is accepted; a second,
  // different one is refused.
  if (current != HostCommand::kRun && current != command) {
    return "--" + std::string(name) + " cannot be combined with another command option";
  }
  current = command;
  return {};
}

std::optional<SourceInput> ParseSource(std::string_view value, std::string& error,
                                       std::string_view option) {
  SourceInput source;
  source.name = std::string(value);
  std::error_code ignored;
  // A path with a directory in it is a file; so is the name of an existing file. The rest
  // are device names, which the audio backend checks.
  if (value.find('/') != std::string_view::npos || fs::is_regular_file(fs::path(value), ignored)) {
    error = CheckInputFile(option, value);
    if (!error.empty()) return std::nullopt;
    source.kind = SourceInput::Kind::kFile;
  }
  return source;
}

std::optional<ClockStart> ParseClock(std::string_view text) {
  // YYYY-MM-DDTHH:MM:SS
  constexpr std::string_view kShape = "dddd-dd-ddTdd:dd:dd";
  // Equal lengths are what keep text[i] in range in the loop below.
  if (text.size() != kShape.size()) return std::nullopt;
  for (std::size_t i = 0; i < kShape.size(); ++i) {
    const bool digit = text[i] >= '0' && text[i] <= '9';
    if (kShape[i] == 'd' ? !digit : text[i] != kShape[i]) return std::nullopt;
  }
  auto field = [&](std::size_t at, std::size_t length) {
    // The dereference relies on the shape check above: each field is all digits, at most four of
    // them, so the parse cannot fail.
    return *ParseNumber<int>(text.substr(at, length));
  };
  ClockStart clock{field(0, 4), field(5, 2), field(8, 2), field(11, 2), field(14, 2), field(17, 2)};
  if (clock.year < kFirstClockYear || clock.year > kLastClockYear) return std::nullopt;
  const std::chrono::year_month_day date{std::chrono::year(clock.year),
                                         std::chrono::month(static_cast<unsigned>(clock.month)),
                                         std::chrono::day(static_cast<unsigned>(clock.day))};
  // Leap years count: 2024-02-29 passes and 2023-02-29 does not.
  if (!date.ok()) return std::nullopt;  // the month exists and has the day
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
  // The count starts at 1, so write:0 is refused. A second colon would fall into this number and
  // make it fail.
  const auto nth = ParseInt(text.substr(colon + 1), 1, std::numeric_limits<int>::max());
  if (!nth) return std::nullopt;
  for (const Kind& kind : kKinds) {
    // Names are compared whole, so short-write:3 does not match write; it yields kWrite, 3 and the
    // short_write flag.
    if (kind.name == text.substr(0, colon)) {
      return platform::DosFault{kind.operation, static_cast<uint32_t>(*nth), kind.short_write};
    }
  }
  return std::nullopt;
}

// A topic prefix a broker accepts for publishing: no wildcards, no empty level, no NUL.
bool ValidTopicPrefix(std::string_view prefix) {
  if (prefix.empty() || prefix.front() == '/' || prefix.back() == '/') return false;
  if (prefix.find("//") != std::string_view::npos) return false;
  // The explicit length 3 keeps the NUL in the set; built from the bare literal, the view would
  // end after the #.
  return prefix.find_first_of(std::string_view("+#\0", 3)) == std::string_view::npos;
}

}  // namespace sonotrace::host::option_parsing
