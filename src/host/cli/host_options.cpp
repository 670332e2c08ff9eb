#include "host/cli/host_options.h"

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
#include "host/cli/option_parsing.h"
#include "host/integrations/event_hook/command_words.h"
#include "platform/dos/command_tail.h"

namespace sonotrace::host {
namespace {

using namespace option_parsing;

// Every option, part by part in the order of --help.
const std::vector<OptionSpec>& AllOptions() {
  static const std::vector<OptionSpec> all = [] {
    std::vector<OptionSpec> options;
    for (const std::span<const OptionSpec> part :
         {SoundOptions(), DisplayOptions(), RunOptions(), IntegrationOptions(), HardwareOptions(),
          CommandOptions()}) {
      options.insert(options.end(), part.begin(), part.end());
    }
    return options;
  }();
  return all;
}

const OptionSpec* FindOption(std::string_view name) {
  for (const OptionSpec& entry : AllOptions()) {
    if (entry.name == name) return &entry;
  }
  return nullptr;
}

std::string Fail(std::string message) { return "sonotrace: " + message; }

// What only the whole line can tell.
std::string CheckCombination(Parse& parse) {
  HostOptions& options = parse.options;
  if (options.command == HostCommand::kImportPattern) {
    if (!parse.from_given) return "--import-pattern needs --from=FILE, the recording to cut from";
    options.import_pattern = parse.import;
  } else {
    const std::pair<bool, std::string_view> import_only[] = {
        {parse.from_given, "--from"},     {parse.at_given, "--at"},
        {parse.remark_given, "--remark"}, {parse.replace_given, "--replace"},
        {parse.force_given, "--force"},   {parse.floor_given, "--floor"}};
    for (const auto& [given, name] : import_only) {
      if (given) return std::string(name) + " belongs to --import-pattern=N";
    }
  }
  if (options.input_file && !options.audio_in_device.empty()) {
    return "--input and --audio-in exclude each other: the input is a file or a device";
  }
  if (options.loop) {
    std::vector<fs::path> files;
    if (options.input_file) files.push_back(*options.input_file);
    for (const auto* source : {&options.line_input, &options.cd_input, &options.mic_input}) {
      if (*source && (*source)->kind == SourceInput::Kind::kFile)
        files.emplace_back((*source)->name);
    }
    if (files.empty()) return "--loop repeats a file input (--input or a source's file)";
    std::error_code ignored;
    for (const fs::path& file : files) {
      if (!fs::is_regular_file(file, ignored)) {
        return "--loop repeats a file; " + file.string() + " is not one (a pipe plays once)";
      }
    }
  }
  if (!parse.mqtt_detail.empty() && options.mqtt.host.empty()) {
    return std::string(parse.mqtt_detail) + " belongs to --mqtt=HOST";
  }
  if (!parse.hook_detail.empty() && options.event_hook.command.empty()) {
    return std::string(parse.hook_detail) + " belongs to --on-event=COMMAND";
  }
  if ((!options.event_views.empty() || !options.event_speeds.empty()) && !options.events_file &&
      !options.likeness_file && options.mqtt.host.empty() && options.event_hook.command.empty() &&
      !options.http) {
    return std::string(options.event_views.empty() ? "--event-speeds" : "--event-view") +
           " belongs to --events=FILE, --likeness=FILE, --mqtt, --on-event or --http";
  }
  if (options.event_consistency && !options.event_thresholds_file && !options.events_file &&
      !options.likeness_file && options.mqtt.host.empty() && options.event_hook.command.empty() &&
      !options.http) {
    return "--event-consistency belongs to --events=FILE, --likeness=FILE, --mqtt, --on-event "
           "or --http";
  }
  // A record's consistency is read three turns after its peak, so the record must still be
  // undecided then.
  if (options.event_consistency && options.event_window_seconds < kMinConsistencyWindowSeconds) {
    return std::string(options.event_thresholds_file ? "a consistency column in --event-thresholds"
                                                     : "--event-consistency") +
           " needs an --event-window of at least 0.125 seconds (three turns)";
  }
  if (options.http_token_file && !options.http) return "--http-token-file belongs to --http";
  if (options.http && !options.http_token_file &&
      !integrations::IsLoopbackHost(options.http->host)) {
    return "--http=" + options.http->host +
           ":...: an address other than loopback needs --http-token-file=FILE";
  }
  if (options.command != HostCommand::kRun && !options.command_tail.empty()) {
    return "DOS options (\"" + options.command_tail.substr(1) +
           "\") are for running the program; this command takes none";
  }
  return {};
}

// Whether `name` is one of the program's own files or folders in its directory (compared
// as DOS compares names: Latin letters without regard to case).
bool IsProgramEntry(const fs::path& name) {
  std::string lower = name.string();
  for (char& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return lower == "patterns" || lower == "checks" || lower == "listing.lst" ||
         lower == "sonotrac.bmp";
}

// The device and inode of a directory: a bind mount or another link to the same directory
// has another path but the same identity.
std::optional<std::pair<dev_t, ino_t>> DirectoryIdentity(const fs::path& directory) {
  struct stat st {};
  if (::stat(directory.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return std::nullopt;
  return std::pair{st.st_dev, st.st_ino};
}

// Whether `path` lies in one of the program's own files or folders: some directory on its
// way is the program directory itself, compared by identity, not by path.
bool InsideProgramEntry(const fs::path& path, const fs::path& directory) {
  const auto program = DirectoryIdentity(directory);
  if (!program) return false;
  fs::path below = path.filename();
  for (fs::path parent = path.parent_path(); !parent.empty(); parent = parent.parent_path()) {
    if (DirectoryIdentity(parent) == program) return IsProgramEntry(*below.begin());
    below = parent.filename() / below;
    if (parent == parent.root_path()) break;
  }
  return false;
}

// Whether two output paths name the same entry: the same name in the same directory.
bool SameEntry(const fs::path& a, const fs::path& b) {
  if (a == b) return true;
  if (a.filename() != b.filename()) return false;
  const auto directory = DirectoryIdentity(a.parent_path());
  return directory && directory == DirectoryIdentity(b.parent_path());
}

// An output option opens its file for writing, which truncates it: it may not name an input
// of the run, the program's own files (patterns, check files, the log, the screenshot), a
// file with other hard links, nor the file of another output.
std::string CheckOutputsSpareInputs(const HostOptions& options) {
  std::error_code ignored;
  std::vector<fs::path> inputs;
  if (options.input_file) inputs.push_back(*options.input_file);
  for (const auto* source : {&options.line_input, &options.cd_input, &options.mic_input}) {
    if (*source && (*source)->kind == SourceInput::Kind::kFile)
      inputs.emplace_back((*source)->name);
  }
  if (options.script_file) inputs.push_back(*options.script_file);
  if (options.event_thresholds_file) inputs.push_back(*options.event_thresholds_file);
  if (options.import_pattern) inputs.push_back(options.import_pattern->from);
  const fs::path directory = fs::weakly_canonical(options.directory.value_or("."), ignored);
  const std::pair<const char*, const std::optional<fs::path>*> outputs[] = {
      {"report", &options.report_file},    {"likeness", &options.likeness_file},
      {"events", &options.events_file},    {"screenshot-png", &options.screenshot_png},
      {"output-wav", &options.output_wav},
  };
  std::vector<fs::path> taken;
  for (const auto& [option, output] : outputs) {
    if (!*output) continue;
    const std::string named = Quoted(option, (*output)->string());
    const fs::path path = fs::weakly_canonical(**output, ignored);
    for (const fs::path& input : inputs) {
      if (fs::equivalent(path, input, ignored) || path == fs::weakly_canonical(input, ignored)) {
        return named + ": is an input of the run, which the output would overwrite";
      }
    }
    if (InsideProgramEntry(path, directory)) {
      return named + ": is a file of the program's directory " + directory.string() +
             ", which the output would overwrite";
    }
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink > 1) {
      return named + ": has other hard links, which the output would overwrite too";
    }
    for (const fs::path& other : taken) {
      if (SameEntry(other, path)) return named + ": is already the file of another output";
    }
    taken.push_back(path);
  }
  return {};
}

// What a bad command line still tells of its --report and --error-exit, so that the run's
// end is reported there too: every host option that parses on its own is taken, the others
// skipped. The report is only written where it overwrites nothing the line names, not even
// in an option that failed.
void NoteFailedLine(std::span<const std::string_view> args, HostOptionsResult& result) {
  Parse parse;
  std::vector<std::string_view> values;
  for (const std::string_view arg : args) {
    if (arg == "--" || !arg.starts_with("--")) break;
    const std::size_t equals = arg.find('=');
    if (equals == std::string_view::npos) continue;
    const std::string_view name = arg.substr(2, equals - 2);
    const std::string_view value = arg.substr(equals + 1);
    const OptionSpec* entry = FindOption(name);
    if (entry == nullptr || entry->value.empty() || value.empty()) continue;
    if (name != "report") values.push_back(value);
    (void)entry->apply(parse, value);
  }
  result.failed_error_exit = parse.options.error_exit;
  if (!parse.options.report_file) return;
  std::error_code ignored;
  const fs::path report = fs::weakly_canonical(*parse.options.report_file, ignored);
  for (const std::string_view value : values) {
    const fs::path named(value);
    if (fs::equivalent(report, named, ignored) || report == fs::weakly_canonical(named, ignored)) {
      return;
    }
  }
  if (!CheckOutputsSpareInputs(parse.options).empty()) return;
  result.failed_report_file = parse.options.report_file;
}

HostOptionsResult ParseStrictly(std::span<const std::string_view> args) {
  HostOptionsResult result;
  // --help, then --version, answer whatever else the host options hold.
  const auto host_end = std::find_if(args.begin(), args.end(), [](std::string_view arg) {
    return arg == "--" || !arg.starts_with("--");
  });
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
    if (arg == "--") {
      ++next;
      break;
    }
    if (!arg.starts_with("--")) break;
    const std::size_t equals = arg.find('=');
    const std::string_view name =
        arg.substr(2, equals == std::string_view::npos ? arg.npos : equals - 2);
    const OptionSpec* entry = FindOption(name);
    if (!entry) {
      result.error =
          Fail("unknown option --" + std::string(name) + " (sonotrace --help lists them)");
      return result;
    }
    if (entry->value.empty() && equals != std::string_view::npos) {
      result.error = Fail("--" + std::string(name) + " takes no value");
      return result;
    }
    const std::string_view value =
        equals == std::string_view::npos ? std::string_view() : arg.substr(equals + 1);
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
    tail += ' ';
    tail += args[next];
  }
  if (tail.size() > platform::kMaxCommandTailChars) {
    result.error = Fail("the DOS command line is " + std::to_string(tail.size()) +
                        " characters long; DOS allows at most 126");
    return result;
  }
  if (tail.find('\r') != std::string::npos) {
    result.error = Fail("the DOS command line holds a carriage return, which would end it");
    return result;
  }
  parse.options.command_tail = std::move(tail);
  if (std::string error = CheckCombination(parse); !error.empty()) {
    result.error = Fail(std::move(error));
    return result;
  }
  if (std::string error = CheckOutputsSpareInputs(parse.options); !error.empty()) {
    result.error = Fail(std::move(error));
    return result;
  }
  result.options = std::move(parse.options);
  return result;
}

}  // namespace

HostOptionsResult ParseHostOptions(std::span<const std::string_view> args) {
  HostOptionsResult result = ParseStrictly(args);
  if (!result.ok()) NoteFailedLine(args, result);
  return result;
}

HostOptionsResult ParseHostOptions(int argc, const char* const* argv) {
  std::vector<std::string_view> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  return ParseHostOptions(args);
}

std::string HostOptionsHelp() {
  std::string text =
      "Usage: sonotrace [--option...] [DOS options, for example /i /a /p3,7]\n"
      "Host options start with -- and come first; the rest is the program's own command "
      "line.\n";
  // Option and value in a column; a longer one pushes its help text along.
  constexpr std::size_t kColumn = 28;
  for (const OptionSpec& entry : AllOptions()) {
    std::string left = "  --";
    left += entry.name;
    if (!entry.value.empty()) {
      left += '=';
      left += entry.value;
    }
    left.resize(std::max(kColumn, left.size() + 2), ' ');
    text += left;
    text += entry.help;
    text += '\n';
  }
  text +=
      "Exit code: in auto-exit mode (/a) the number of the pattern that matched, otherwise 0;\n"
      "a run that ends on an error (a bad command line, an input that cannot be read, missing\n"
      "or refused patterns, a file error) says so on standard error and exits with\n"
      "--error-exit (default 0).\n";
  return text;
}

}  // namespace sonotrace::host
