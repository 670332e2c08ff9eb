// The host options of the commands other than a run: the benchmark, importing and listing patterns,
// help and version.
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

// Each entry holds an option's name, the label of its value (empty when it takes none), its help
// text and a function that stores the value in Parse. The function returns an error text, or an
// empty string when the value is accepted.
std::span<const OptionSpec> CommandOptions() {
  static const OptionSpec kOptions[] = {
      {"benchmark", "", "measure this computer's performance for 1 to 12 patterns and exit",
       [](Parse& p, std::string_view) {
         return SetCommand(p, HostCommand::kBenchmark, "benchmark");
       }},
      {"import-pattern", "N", "store three seconds of --from=FILE as pattern N (1..255) and exit",
       [](Parse& p, std::string_view v) {
         // The bounds also keep the cast to uint8_t below from losing bits. The message spells
         // them out as text, so it has to change along with the constants.
         const auto number = ParseInt(v, kFirstPatternNumber, kLastPatternNumber);
         if (!number) return Quoted("import-pattern", v) + ": the pattern number must be 1 to 255";
         p.import.number = static_cast<uint8_t>(*number);
         return SetCommand(p, HostCommand::kImportPattern, "import-pattern");
       }},
      {"from", "FILE", "the recording --import-pattern cuts from",
       [](Parse& p, std::string_view v) {
         std::string error = CheckInputFile("from", v);
         p.import.from = fs::path(v);
         // Set even when the check failed: it says that the option was given, not that the file is
         // usable.
         p.from_given = true;
         return error;
       }},
      {"at", "SECONDS", "where in that recording the three seconds start (default 0)",
       [](Parse& p, std::string_view v) {
         // Past a billion seconds (31 years) the start would no longer fit a sample count.
         constexpr double kMaxImportStartSeconds = 1e9;
         const auto seconds = ParseSeconds(v);
         // Exactly 1000000000 still passes.
         if (!seconds || *seconds > kMaxImportStartSeconds) {
           return Quoted("at", v) +
                  ": give the start in seconds from 0 to 1000000000, for example 12.5";
         }
         p.import.at_seconds = *seconds;
         // The flag tells an explicit --at=0 from the default start, which is 0 as well.
         p.at_given = true;
         return std::string();
       }},
      {"remark", "TEXT", "the imported pattern's remark, Latin or Cyrillic, up to 32 characters",
       [](Parse& p, std::string_view v) {
         // Converted before it is measured, so the limit counts code page 866 bytes, one per
         // character. 32 Cyrillic letters take 64 bytes in UTF-8 but 32 here, and pass.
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
         // The minus sign is required and taken off before the number is parsed, so the limits are
         // compared with a positive figure. For -50 the parser sees 50, which lies between 20 and
         // 90; a plain 50 is refused.
         const auto db = v.starts_with('-') ? ParseSeconds(v.substr(1)) : std::nullopt;
         if (!db || *db < kMinFloorDb || *db > kMaxFloorDb) {
           return Quoted("floor", v) + ": give the level in dB below full scale, from -20 to -90";
         }
         // The sign goes back on: 50 is stored as -50, a level below full scale.
         p.import.floor_db = -*db;
         p.floor_given = true;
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
  // The span only points into the table, which stays valid after the return because it is static.
  return kOptions;
}

}  // namespace sonotrace::host::option_parsing
