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
#include "host/integrations/event_hook/command_words.h"
#include "platform/dos/command_tail.h"

namespace sonotrace::host {
namespace {

namespace fs = std::filesystem;

// A remark holds at most 32 characters (one byte each in code page 866).
constexpr std::size_t kMaxRemarkChars = 32;
constexpr int kMaxScale = 8;
constexpr int kFirstPatternNumber = 1;
constexpr int kLastPatternNumber = 255;
// The clock's range: DOS dates start in 1980, and the clock keeps a century of 19 or 20.
constexpr int kFirstClockYear = 1980;
constexpr int kLastClockYear = 2099;
// An hour around a peak is already more than any sound.
constexpr double kMaxEventWindowSeconds = 3600.0;
// A floor louder than -20 dB would be a noise, not a floor; below -90 dB it is lost in the
// 16-bit samples' rounding.
constexpr double kMinFloorDb = 20.0;
constexpr double kMaxFloorDb = 90.0;
constexpr int kMaxEventJobs = 64;
// An hour for one run of an event's command: beyond that it is surely stuck.
constexpr double kMaxEventJobSeconds = 3600.0;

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

std::string Quoted(std::string_view name, std::string_view value) {
  return "--" + std::string(name) + "=" + std::string(value);
}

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
  const auto [end, error] =
      std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed);
  if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) {
    return std::nullopt;
  }
  return value;
}

std::optional<int> ParseInt(std::string_view text, int low, int high) {
  if (text.empty() || text.front() == '+' || text.front() == '-') return std::nullopt;
  const auto value = ParseNumber<int>(text);
  if (!value || *value < low || *value > high) return std::nullopt;
  return value;
}

// A file the run reads: it must exist and be readable now.
std::string CheckInputFile(std::string_view option, std::string_view value) {
  std::error_code error;
  const fs::file_status status = fs::status(fs::path(value), error);
  if (!fs::exists(status)) return Quoted(option, value) + ": no such file";
  if (fs::is_directory(status)) return Quoted(option, value) + ": is a directory, not a file";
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
  if (!parent.empty() && !fs::is_directory(parent, error)) {
    return Quoted(option, value) + ": the directory " + parent.string() + " does not exist";
  }
  return {};
}

std::string SetCommand(Parse& parse, HostCommand command, std::string_view name) {
  HostCommand& current = parse.options.command;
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
  if (text.size() != kShape.size()) return std::nullopt;
  for (std::size_t i = 0; i < kShape.size(); ++i) {
    const bool digit = text[i] >= '0' && text[i] <= '9';
    if (kShape[i] == 'd' ? !digit : text[i] != kShape[i]) return std::nullopt;
  }
  auto field = [&](std::size_t at, std::size_t length) {
    return *ParseNumber<int>(text.substr(at, length));
  };
  ClockStart clock{field(0, 4), field(5, 2), field(8, 2), field(11, 2), field(14, 2), field(17, 2)};
  if (clock.year < kFirstClockYear || clock.year > kLastClockYear) return std::nullopt;
  const std::chrono::year_month_day date{std::chrono::year(clock.year),
                                         std::chrono::month(static_cast<unsigned>(clock.month)),
                                         std::chrono::day(static_cast<unsigned>(clock.day))};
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
  const auto nth = ParseInt(text.substr(colon + 1), 1, std::numeric_limits<int>::max());
  if (!nth) return std::nullopt;
  for (const Kind& kind : kKinds) {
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
  return prefix.find_first_of(std::string_view("+#\0", 3)) == std::string_view::npos;
}

const OptionSpec kOptions[] = {
    {"input", "FILE", "scan an audio file (any format libsndfile reads) instead of listening",
     [](Parse& p, std::string_view v) {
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
    {"loop", "", "start a file input again at its end (for demonstrations and tests)",
     [](Parse& p, std::string_view) {
       p.options.loop = true;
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
       const auto seconds = ParseSeconds(v);
       if (!seconds || *seconds > kMaxEventWindowSeconds) {
         return Quoted("event-window", v) + ": give seconds from 0 to 3600, for example 2";
       }
       p.options.event_window_seconds = *seconds;
       return std::string();
     }},
    {"event-thresholds", "FILE",
     "a threshold per pattern for --events from a CSV file (pattern,threshold); others keep /t",
     [](Parse& p, std::string_view v) {
       std::string error = CheckInputFile("event-thresholds", v);
       if (!error.empty()) return error;
       std::ifstream in{std::string(v), std::ios::binary};
       std::ostringstream text;
       text << in.rdbuf();
       if (!in) return Quoted("event-thresholds", v) + ": cannot be read";
       const PatternThresholdsResult parsed = ParsePatternThresholds(text.str());
       if (!parsed.ok()) return Quoted("event-thresholds", v) + ": " + parsed.error;
       p.options.event_thresholds = parsed.thresholds;
       p.options.event_thresholds_file = fs::path(v);
       return std::string();
     }},
    {"event-exclusive", "", "of events within the window only the highest peak's pattern reports",
     [](Parse& p, std::string_view) {
       p.options.event_exclusive = true;
       return std::string();
     }},
    {"mqtt", "HOST[:PORT]",
     "publish events and the state to this MQTT broker (port 1883, 8883 with TLS)",
     [](Parse& p, std::string_view v) {
       const std::size_t colon = v.rfind(':');
       std::string_view host = v;
       if (colon != std::string_view::npos && v.find(':') == colon) {
         const auto port = ParseInt(v.substr(colon + 1), 1, 65535);
         if (!port) return Quoted("mqtt", v) + ": the port must be a number from 1 to 65535";
         p.options.mqtt.port = *port;
         host = v.substr(0, colon);
       }
       if (host.empty()) return Quoted("mqtt", v) + ": give the broker's host name or address";
       p.options.mqtt.host = std::string(host);
       return std::string();
     }},
    {"mqtt-topic", "PREFIX", "the topics' prefix (default sonotrace/<host name>)",
     [](Parse& p, std::string_view v) {
       if (!ValidTopicPrefix(v)) {
         return Quoted("mqtt-topic", v) + ": a topic prefix holds no +, # or empty level";
       }
       p.options.mqtt.topic_prefix = std::string(v);
       p.mqtt_detail = "--mqtt-topic";
       return std::string();
     }},
    {"mqtt-user", "NAME",
     "log in as NAME; the password from --mqtt-password-file or SONOTRACE_MQTT_PASSWORD",
     [](Parse& p, std::string_view v) {
       p.options.mqtt.user = std::string(v);
       p.mqtt_detail = "--mqtt-user";
       return std::string();
     }},
    {"mqtt-password-file", "FILE", "the broker password: the first line of FILE",
     [](Parse& p, std::string_view v) {
       std::string error = CheckInputFile("mqtt-password-file", v);
       if (error.empty()) p.options.mqtt.password_file = fs::path(v);
       p.mqtt_detail = "--mqtt-password-file";
       return error;
     }},
    {"mqtt-tls-ca", "FILE", "talk TLS to the broker, trusting the CA certificates in FILE",
     [](Parse& p, std::string_view v) {
       std::string error = CheckInputFile("mqtt-tls-ca", v);
       if (error.empty()) p.options.mqtt.tls_ca = fs::path(v);
       p.mqtt_detail = "--mqtt-tls-ca";
       return error;
     }},
    {"mqtt-discovery", "PREFIX|off",
     "retained discovery configs for a home-automation hub under PREFIX (default homeassistant)",
     [](Parse& p, std::string_view v) {
       if (v == "off") {
         p.options.mqtt.discovery_prefix.clear();
       } else if (ValidTopicPrefix(v)) {
         p.options.mqtt.discovery_prefix = std::string(v);
       } else {
         return Quoted("mqtt-discovery", v) + ": a topic prefix holds no +, # or empty level";
       }
       p.mqtt_detail = "--mqtt-discovery";
       return std::string();
     }},
    {"on-event", "COMMAND",
     "run COMMAND (no shell; quotes group words) for every event, its JSON on standard input",
     [](Parse& p, std::string_view v) {
       std::string error;
       std::optional<std::vector<std::string>> words = integrations::SplitCommandWords(v, error);
       if (!words) return Quoted("on-event", v) + ": " + error;
       p.options.event_hook.command = std::move(*words);
       return std::string();
     }},
    {"on-event-jobs", "N", "at most N --on-event commands at once (1 to 64, default 4)",
     [](Parse& p, std::string_view v) {
       const auto jobs = ParseInt(v, 1, kMaxEventJobs);
       if (!jobs) return Quoted("on-event-jobs", v) + ": give a number from 1 to 64";
       p.options.event_hook.jobs = *jobs;
       p.hook_detail = "--on-event-jobs";
       return std::string();
     }},
    {"on-event-timeout", "SECONDS",
     "end an --on-event command still running after SECONDS (default 10)",
     [](Parse& p, std::string_view v) {
       const auto seconds = ParseSeconds(v);
       if (!seconds || *seconds <= 0.0 || *seconds > kMaxEventJobSeconds) {
         return Quoted("on-event-timeout", v) + ": give seconds above 0 up to 3600, for example 10";
       }
       p.options.event_hook.time_limit_seconds = *seconds;
       p.hook_detail = "--on-event-timeout";
       return std::string();
     }},
    {"http", "[ADDR:]PORT",
     "serve the live web view there (default address 127.0.0.1; port 0: any free one)",
     [](Parse& p, std::string_view v) {
       p.options.http = integrations::ParseWebAddress(v);
       if (p.options.http) return std::string();
       return Quoted("http", v) + ": give PORT, ADDR:PORT or [IPV6]:PORT, for example 8080";
     }},
    {"http-token-file", "FILE",
     "the web view serves only requests with the token in FILE's first line",
     [](Parse& p, std::string_view v) {
       std::string error = CheckInputFile("http-token-file", v);
       if (error.empty()) p.options.http_token_file = fs::path(v);
       return error;
     }},
    {"cpu", "386|486|mmx", "the processor: no CPUID, CPUID without MMX, or with MMX (default)",
     [](Parse& p, std::string_view v) {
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
       if (v == "none") {
         p.options.card.irq.reset();
         return std::string();
       }
       const auto irq = ParseInt(v, 0, 15);
       if (!irq || (*irq != 2 && *irq != 5 && *irq != 7 && *irq != 10)) {
         return Quoted("sb-irq", v) + ": the IRQ must be 2, 5, 7, 10 or none";
       }
       p.options.card.irq = static_cast<uint8_t>(*irq);
       return std::string();
     }},
    {"sb-dma8", "0|1|3", "the card's 8-bit DMA channel (default 1)",
     [](Parse& p, std::string_view v) {
       const auto channel = ParseInt(v, 0, 7);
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
       const auto channel = ParseInt(v, 5, 7);
       if (!channel)
         return Quoted("sb-dma16", v) + ": the 16-bit DMA channel must be 5, 6, 7 or none";
       p.options.card.dma16 = static_cast<uint8_t>(*channel);
       return std::string();
     }},
    {"dsp-version", "M.MM", "the DSP version the card reports (default 4.13)",
     [](Parse& p, std::string_view v) {
       const std::size_t dot = v.find('.');
       const auto major = dot == 1 ? ParseInt(v.substr(0, 1), 1, 9) : std::nullopt;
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
       p.import.number = static_cast<uint8_t>(*number);
       return SetCommand(p, HostCommand::kImportPattern, "import-pattern");
     }},
    {"from", "FILE", "the recording --import-pattern cuts from",
     [](Parse& p, std::string_view v) {
       std::string error = CheckInputFile("from", v);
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
    {"floor", "DB",
     "let --import-pattern lay a faint noise floor at DB (for example -50) under quieter sound",
     [](Parse& p, std::string_view v) {
       const auto db = v.starts_with('-') ? ParseSeconds(v.substr(1)) : std::nullopt;
       if (!db || *db < kMinFloorDb || *db > kMaxFloorDb) {
         return Quoted("floor", v) + ": give the level in dB below full scale, from -20 to -90";
       }
       p.import.floor_db = -*db;
       p.floor_given = true;
       return std::string();
     }},
    {"list-patterns", "", "list the stored patterns (number, remark, date, marked) and exit",
     [](Parse& p, std::string_view) {
       return SetCommand(p, HostCommand::kListPatterns, "list-patterns");
     }},
    {"error-exit", "N",
     "the exit code of a run that ends on an error, 0..255 (default 0; with /a choose a number "
     "no pattern has)",
     [](Parse& p, std::string_view v) {
       const auto code = ParseInt(v, 0, kLastPatternNumber);
       if (!code) return Quoted("error-exit", v) + ": the exit code must be 0 to 255";
       p.options.error_exit = *code;
       return std::string();
     }},
    {"help", "", "show this text and exit",
     [](Parse& p, std::string_view) { return SetCommand(p, HostCommand::kHelp, "help"); }},
    {"version", "", "show the version and exit",
     [](Parse& p, std::string_view) { return SetCommand(p, HostCommand::kVersion, "version"); }},
};

const OptionSpec* FindOption(std::string_view name) {
  for (const OptionSpec& entry : kOptions) {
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
  for (const OptionSpec& entry : kOptions) {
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
