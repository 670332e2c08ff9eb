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
namespace {

// These bounds and the count below are repeated as text in the help and messages of
// --event-speeds, which must change with them.
constexpr double kMinEventSpeed = 0.9;
constexpr double kMaxEventSpeed = 1.1;
constexpr std::size_t kMaxEventSpeeds = 8;

// The comma-separated items of a list; an empty item stays, so that "a,,b" is refused.
std::vector<std::string_view> SplitList(std::string_view list) {
  std::vector<std::string_view> items;
  for (;;) {
    const std::size_t comma = list.find(',');
    // Without a comma the length is npos and substr takes all that is left, so this line also adds
    // the last item. An empty list gives one empty item. The items point into the caller's text
    // and must not outlive it.
    items.push_back(list.substr(0, comma));
    if (comma == std::string_view::npos) return items;
    list.remove_prefix(comma + 1);
  }
}

}  // namespace

// Apart from --clock, each entry here checks its value before storing it, so a refused value
// leaves the options as they were.
std::span<const OptionSpec> RunOptions() {
  static const OptionSpec kOptions[] = {
      {"dir", "PATH", "the program's current directory (default: the working directory)",
       [](Parse& p, std::string_view v) {
         std::error_code ignored;
         // With the error_code overload a missing or inaccessible path simply counts as no
         // directory, instead of throwing out of the parse.
         if (!fs::is_directory(fs::path(v), ignored))
           return Quoted("dir", v) + ": no such directory";
         p.options.directory = fs::path(v);
         return std::string();
       }},
      {"clock", "YYYY-MM-DDTHH:MM:SS", "start the real-time clock at this local time",
       [](Parse& p, std::string_view v) {
         // Assigned before it is tested: a refused value also clears the time of an earlier
         // --clock.
         p.options.clock = ParseClock(v);
         if (p.options.clock) return std::string();
         return Quoted("clock", v) +
                ": give a real date and time from 1980 to 2099 as "
                "YYYY-MM-DDTHH:MM:SS";
       }},
      {"script", "FILE", "play timed keys, typed text and mouse events from FILE",
       [](Parse& p, std::string_view v) {
         std::string error = CheckInputFile("script", v);
         // Only the file's presence and readability are checked here; its lines are parsed later,
         // in LoadEventScript, which reports a bad one by ScriptError.
         if (error.empty()) p.options.script_file = fs::path(v);
         return error;
       }},
      {"report", "FILE", "write one JSON line per coincidence to FILE",
       [](Parse& p, std::string_view v) {
         std::string error = CheckOutputFile("report", v);
         // Passing the check does not create the file; it only means that its directory exists and
         // that the name is not itself a directory.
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
         // Zero is allowed here, unlike for --on-event-timeout, and the upper bound of 3600 is
         // included.
         if (!seconds || *seconds > kMaxEventWindowSeconds) {
           return Quoted("event-window", v) + ": give seconds from 0 to 3600, for example 2";
         }
         p.options.event_window_seconds = *seconds;
         return std::string();
       }},
      {"event-thresholds", "FILE",
       "a threshold per pattern for --events from a CSV file (pattern,threshold, or "
       "pattern,view,threshold for one view); others keep /t",
       [](Parse& p, std::string_view v) {
         std::string error = CheckInputFile("event-thresholds", v);
         if (!error.empty()) return error;
         // Binary mode hands the parser the file's bytes unchanged, line ends included.
         std::ifstream in{std::string(v), std::ios::binary};
         std::ostringstream text;
         text << in.rdbuf();
         // This catches a file that could not be opened although the check above passed. An empty
         // file is not caught: copying nothing marks the text stream as failed, not this one, so
         // the parser gets an empty text and decides.
         if (!in) return Quoted("event-thresholds", v) + ": cannot be read";
         const PatternThresholdsResult parsed = ParsePatternThresholds(text.str());
         if (!parsed.ok()) return Quoted("event-thresholds", v) + ": " + parsed.error;
         // The thresholds are read and kept now, so editing the file after the options are parsed
         // does not change them. The path is stored beside them.
         p.options.event_thresholds = parsed.thresholds;
         p.options.event_thresholds_file = fs::path(v);
         // Minimums are only of use with the check that applies them.
         if (parsed.consistency) p.options.event_consistency = true;
         return std::string();
       }},
      {"event-exclusive", "", "of events within the window only the highest peak's pattern reports",
       [](Parse& p, std::string_view) {
         p.options.event_exclusive = true;
         return std::string();
       }},
      {"event-consistency", "",
       "every event record gains its consistency (-100..100: how evenly the match covers the "
       "pattern's sounding parts, three turns after the peak) and --likeness a column per Slot; "
       "with a consistency column in --event-thresholds a record below its minimum is not made",
       [](Parse& p, std::string_view) {
         p.options.event_consistency = true;
         return std::string();
       }},
      {"event-view", "LIST",
       "more views for --events and --likeness, each its own: masked (only the turns where a "
       "pattern sounds count) and signed (single smoothing, signed slopes: high pitches on low "
       "noise), e.g. masked,signed; each view costs per pattern and speed about what the "
       "comparison of one pattern costs (AVX2: 0.02 % of a core per live stream)",
       [](Parse& p, std::string_view v) {
         std::vector<EventView> views;
         for (const std::string_view name : SplitList(v)) {
           // An unknown name becomes an empty optional, and so does the empty item that a stray
           // comma leaves: masked, with a trailing comma is refused.
           const std::optional<EventView> view = name == "masked"   ? EventView::kMasked
                                                 : name == "signed" ? EventView::kSigned
                                                                    : std::optional<EventView>();
           if (!view) {
             return Quoted("event-view", v) +
                    ": give views from masked and signed, for example "
                    "masked,signed (the specified view is always on)";
           }
           // A repeated view is an error, whereas --event-speeds quietly drops a repeated speed.
           if (std::ranges::find(views, *view) != views.end()) {
             return Quoted("event-view", v) + ": " + std::string(name) + " is listed twice";
           }
           views.push_back(*view);
         }
         // After sorting, signed,masked and masked,signed give the same list, so what the user
         // typed first has no effect on the order.
         std::ranges::sort(views);  // the views' fixed order
         // The list replaces that of an earlier --event-view; the two are not merged.
         p.options.event_views = std::move(views);
         return std::string();
       }},
      {"event-speeds", "LIST",
       "every view also compares each pattern played at these speeds, 0.9 to 1.1, at most 8 "
       "(1 is always compared), e.g. 0.98,0.99,1.01,1.02; each speed costs per pattern and view "
       "about what the comparison of one pattern costs; 12 patterns in three views at five "
       "speeds, 3.7 % of an AVX2 core live, a file scan 2.2 s a minute of input",
       [](Parse& p, std::string_view v) {
         std::vector<double> speeds;
         for (const std::string_view text : SplitList(v)) {
           // ParseSeconds serves here as a parser of plain decimals: signs, exponents and empty
           // items are refused, and the unit plays no part.
           const std::optional<double> speed = ParseSeconds(text);
           // Both ends are included, since the text 0.9 parses to the same double as the constant.
           if (!speed || *speed < kMinEventSpeed || *speed > kMaxEventSpeed) {
             return Quoted("event-speeds", v) +
                    ": give speeds from 0.9 to 1.1, for example 0.98,0.99,1.01,1.02";
           }
           // Exact comparison is enough because equal decimals parse to equal doubles, 0.98 and
           // 0.980 alike. For example, 0.98,1,0.98,1.02 leaves 0.98 and 1.02.
           if (*speed == 1.0 || std::ranges::find(speeds, *speed) != speeds.end()) continue;
           speeds.push_back(*speed);
         }
         // The limit is tested after 1 and the repeats are dropped, so a list of ten items can
         // still pass. A list of just 1 leaves no extra speeds and is accepted.
         if (speeds.size() > kMaxEventSpeeds) {
           return Quoted("event-speeds", v) + ": at most 8 speeds besides 1";
         }
         p.options.event_speeds = std::move(speeds);
         return std::string();
       }},
      {"error-exit", "N",
       "the exit code of a run that ends on an error, 0..255 (default 0; with /a choose a number "
       "no pattern has)",
       [](Parse& p, std::string_view v) {
         // The upper bound borrows the last pattern number, 255, which is also the largest exit
         // status a POSIX process can hand its parent. The lower bound is 0, not the first pattern
         // number, because 0 is the default.
         const auto code = ParseInt(v, 0, kLastPatternNumber);
         if (!code) return Quoted("error-exit", v) + ": the exit code must be 0 to 255";
         p.options.error_exit = *code;
         return std::string();
       }},
  };
  return kOptions;
}

}  // namespace sonotrace::host::option_parsing
