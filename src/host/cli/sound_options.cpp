// The host options of what the card hears and plays: the input, its pace, the devices and
// per-source inputs, the monitor, the WAV output.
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

namespace sonotrace::host::option_parsing {

// Builds the option table as one static array and hands out a view of it, so the span stays valid
// for the rest of the run. Each row joins a name, a value placeholder (empty for a switch without
// a value), the help text and a captureless handler that works on the Parse it is given. A handler
// answers with a string: empty means the option was accepted, anything else is the error text.
std::span<const OptionSpec> SoundOptions() {
  static const OptionSpec kOptions[] = {
      {"input", "FILE", "scan an audio file (any format libsndfile reads) instead of listening",
       [](Parse& p, std::string_view v) {
         // The check comes first and the path is stored only when it gives no error, so a refused
         // name leaves input_file as it was.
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
         // The one switch here that clears its field instead of setting it.
         p.options.batch = false;
         return std::string();
       }},
      {"audio-in", "DEVICE", "capture from this audio device (default: the system's default)",
       [](Parse& p, std::string_view v) {
         // The name is kept as given; whether such a device exists is not decided here.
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
         // SetCommand's result is passed on as the error text, so this switch can be refused,
         // unlike those that only set a flag.
         return SetCommand(p, HostCommand::kListDevices, "list-devices");
       }},
      {"line", "DEVICE|FILE", "what the card's line input hears (default: the one input)",
       [](Parse& p, std::string_view v) {
         std::string error;
         // Unlike `input`, the assignment happens whatever the outcome: only the returned string
         // tells a failure, so it must be looked at before line_input is used.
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
         // Tested as an output file, not as an input; a refused path leaves output_wav unchanged.
         std::string error = CheckOutputFile("output-wav", v);
         if (error.empty()) p.options.output_wav = fs::path(v);
         return error;
       }},
  };
  // The array converts to a span that carries its length, so a new row needs no count updated.
  return kOptions;
}

}  // namespace sonotrace::host::option_parsing
