// The host options of the display: a window or headless, its scale, the last frame as a PNG.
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

// The table is built on the first call and lives until the program ends, so the returned span
// stays valid. An empty second field marks an option without a value; ParseStrictly checks that
// before calling the function, which returns an empty string for success or the error text.
std::span<const OptionSpec> DisplayOptions() {
  static const OptionSpec kOptions[] = {
      {"headless", "", "no window (also without a display); the final text screen goes to stdout",
       [](Parse& p, std::string_view) {
         p.options.headless = true;
         return std::string();
       }},
      {"scale", "N", "window scale 1..8 (default 2)",
       [](Parse& p, std::string_view v) {
         // A refused number returns before the assignment, so the earlier scale stays.
         const auto scale = ParseInt(v, 1, kMaxScale);
         if (!scale) return Quoted("scale", v) + ": the scale must be a whole number from 1 to 8";
         p.options.scale = *scale;
         return std::string();
       }},
      {"screenshot-png", "FILE", "save the last frame shown as a PNG file when the program ends",
       [](Parse& p, std::string_view v) {
         // Only this option's own value is checked here; CheckOutputsSpareInputs compares the path
         // with inputs and other outputs once the whole line is read.
         std::string error = CheckOutputFile("screenshot-png", v);
         if (error.empty()) p.options.screenshot_png = fs::path(v);
         return error;
       }},
  };
  return kOptions;
}

}  // namespace sonotrace::host::option_parsing
