// The host options of the program's world and the run's reports: the directory, the clock, a
// script, --report, --likeness, --events and their rules, the exit code of an error.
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

std::span<const OptionSpec> RunOptions() {
  static const OptionSpec kOptions[] = {
      {"dir", "PATH", "the program's current directory (default: the working directory)",
       [](Parse& p, std::string_view v) {
         std::error_code ignored;
         if (!fs::is_directory(fs::path(v), ignored))
           return Quoted("dir", v) + ": no such directory";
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
      {"error-exit", "N",
       "the exit code of a run that ends on an error, 0..255 (default 0; with /a choose a number "
       "no pattern has)",
       [](Parse& p, std::string_view v) {
         const auto code = ParseInt(v, 0, kLastPatternNumber);
         if (!code) return Quoted("error-exit", v) + ": the exit code must be 0 to 255";
         p.options.error_exit = *code;
         return std::string();
       }},
  };
  return kOptions;
}

}  // namespace sonotrace::host::option_parsing
