// The host command line: options for the host and the virtual PC, which start with "--"
// and come first, and the DOS command tail made of the rest
// ("sonotrace --input=street.wav --headless /i /a /p3,7" gives the tail " /i /a /p3,7").
//
// A bad command line is one line of text for standard error and exit code 0 (or
// --error-exit's): the codes 1 to 255 mean "this pattern matched" to the scripts that call
// the program.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "host/integrations/web/web_address.h"
#include "host/outputs/pattern_thresholds.h"
#include "host/outputs/view_channels.h"
#include "platform/dos/dos_file_system.h"

namespace sonotrace::host {

// The processor of the virtual PC.
enum class CpuModel : uint8_t {
  kMmx,  // CPUID with the MMX flag (default)
  k486,  // CPUID without MMX
  k386,  // no CPUID at all
};

// How the card answers a DSP reset.
enum class DspResetBehaviour : uint8_t {
  kNormal,  // 0xAA soon after the reset
  kLate,    // 0xAA only after the program has polled a while
  kNever,   // no answer: no card at this base port
};

// What one card source (line, CD, microphone) hears: an audio device or an audio file.
struct SourceInput {
  enum class Kind : uint8_t { kDevice, kFile };
  Kind kind = Kind::kDevice;
  std::string name;  // device name, or the file's path
};

// The real-time clock's start, local time.
struct ClockStart {
  int year = 0;
  int month = 0;
  int day = 0;
  int hour = 0;
  int minute = 0;
  int second = 0;
  friend bool operator==(const ClockStart&, const ClockStart&) = default;
};

// The virtual Sound Blaster 16.
struct CardOptions {
  uint16_t base_port = 0x220;
  std::optional<uint8_t> irq = 5;  // nothing: the card was never given an interrupt line
  uint8_t dma8 = 1;
  std::optional<uint8_t> dma16 = 5;  // nothing: the card has no 16-bit channel
  uint8_t dsp_major = 4;
  uint8_t dsp_minor = 13;
  DspResetBehaviour dsp_reset = DspResetBehaviour::kNormal;
};

// --import-pattern: three seconds of a recording stored as a pattern.
struct PatternImport {
  uint8_t number = 0;  // 1..255
  std::filesystem::path from;
  double at_seconds = 0.0;
  std::optional<std::string> remark_cp866;  // checked: code page 866, at most 32 characters
  bool replace = false;
  bool force = false;  // store it even when every comparison would refuse it
  // A faint noise floor at this level (dB below full scale) under the quieter stretches,
  // so that digital silence between sounds does not make the three seconds refused.
  std::optional<double> floor_db;
};

// --mqtt: each event, the run's state and the hub's discovery configs sent to a broker.
struct MqttOptions {
  std::string host;          // empty: no broker
  int port = 0;              // 0: 1883, or 8883 with TLS
  std::string topic_prefix;  // empty: sonotrace/<host name>
  std::string user;          // empty: no login
  // The password is never an option's value (others can read a command line): a file, or
  // the environment variable SONOTRACE_MQTT_PASSWORD.
  std::optional<std::filesystem::path> password_file;
  std::optional<std::filesystem::path> tls_ca;     // TLS with this CA's certificates
  std::string discovery_prefix = "homeassistant";  // empty: no discovery configs
};

// --on-event: a command run for every event, never through a shell.
struct EventHookOptions {
  std::vector<std::string> command;  // the program and its arguments; empty: none
  int jobs = 4;                      // at most this many at once
  double time_limit_seconds = 10.0;  // a run still going after this is ended
};

// What the run does.
enum class HostCommand : uint8_t {
  kRun,  // the program on the virtual PC (default)
  kHelp,
  kVersion,
  kListDevices,
  kBenchmark,
  kImportPattern,
  kListPatterns,
};

struct HostOptions {
  HostCommand command = HostCommand::kRun;

  // Sound. Without --input and --audio-in the default capture device is the input.
  std::optional<std::filesystem::path> input_file;
  bool realtime = false;                  // headless: pace file input like live input
  bool fast = false;                      // window: scan file input as fast as possible
  bool loop = false;                      // a file input starts again at its end
  bool batch = true;                      // file input: compute comparison steps ahead
  std::string audio_in_device;            // empty: the default device
  std::string audio_out_device;           // empty: the default device
  std::optional<SourceInput> line_input;  // per-source inputs; one input serves all by default
  std::optional<SourceInput> cd_input;
  std::optional<SourceInput> mic_input;
  bool monitor = false;                             // the input heard at the output
  std::optional<std::filesystem::path> output_wav;  // playback to a WAV file

  // Display.
  bool headless = false;
  int scale = 2;
  std::optional<std::filesystem::path> screenshot_png;  // the final frame

  // The program's world.
  std::optional<std::filesystem::path> directory;  // nothing: the working directory
  std::optional<ClockStart> clock;                 // nothing: the host's local time
  std::optional<std::filesystem::path> script_file;
  std::optional<std::filesystem::path> report_file;
  std::optional<std::filesystem::path> likeness_file;
  std::optional<std::filesystem::path> events_file;  // one record per detected sound
  double event_window_seconds = 2.0;
  std::optional<PatternThresholds> event_thresholds;           // per pattern; the rest use /t
  std::optional<std::filesystem::path> event_thresholds_file;  // where they were read from
  bool event_exclusive = false;  // within the window only the highest peak's pattern
  // Each Slot's consistency in the records and --likeness; on with a thresholds file that
  // gives minimums.
  bool event_consistency = false;
  // The extra event views (masked, signed; in that order, each once) and the speeds besides
  // 1 (in their order, distinct) at which every view in use also compares.
  std::vector<EventView> event_views;
  std::vector<double> event_speeds;
  MqttOptions mqtt;
  EventHookOptions event_hook;
  // The web view: where it listens, and the token a request must carry (required for an
  // address other than loopback).
  std::optional<integrations::WebAddress> http;
  std::optional<std::filesystem::path> http_token_file;

  // The virtual hardware.
  CpuModel cpu = CpuModel::kMmx;
  bool mouse = true;
  bool virtual_dma = true;  // the BIOS reports virtual DMA services
  CardOptions card;

  std::optional<PatternImport> import_pattern;

  // The exit code of a run that ended on an error (0 as the program always did: 1..255 are
  // the patterns of /a).
  int error_exit = 0;

  // For tests: DOS file operations that fail (--dos-fault, which may be repeated).
  std::vector<platform::DosFault> dos_faults;

  // The rest of the command line as DOS hands it on: a space before each argument, at most
  // 126 characters; empty when there are no DOS arguments.
  std::string command_tail;
};

struct HostOptionsResult {
  HostOptions options;
  std::string error;  // one line without a line break; empty when the command line is good
  bool ok() const { return error.empty(); }
  // A bad command line: where its --report goes (when the line names one that is safe to
  // write: no input, no file of the program's directory) and its --error-exit.
  std::optional<std::filesystem::path> failed_report_file;
  int failed_error_exit = 0;
};

// `args` are the arguments after the program's name. Files named by --input, --script,
// --from, --dir and per-source inputs are checked to exist here, so that the run fails at
// once; output files only need an existing directory. Host paths are relative to the
// working directory, not to --dir. A later option overrides an earlier one (--dos-fault
// adds up).
HostOptionsResult ParseHostOptions(std::span<const std::string_view> args);
HostOptionsResult ParseHostOptions(int argc, const char* const* argv);

// The --help text: a usage line and one line per option.
std::string HostOptionsHelp();

}  // namespace sonotrace::host
