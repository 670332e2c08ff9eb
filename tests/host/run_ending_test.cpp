// How a run ended, from the stops the program showed, its exit code and what the input lost.
#include "host/outputs/run_ending.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace sonotrace::host {
namespace {

TEST(RunEnding, TheEndingComesFromTheStopsThenTheExitCode) {
  struct Case {
    std::vector<std::pair<StopKind, std::string>> stops;
    int exit_code;
    const char* ending;
    const char* message;
  };
  // With no stops the exit code decides: 0 gives "exit", 7 gives "auto-exit". A notice adds its
  // text but leaves the ending at "exit", and a text given twice is kept once. In the last case
  // the file error names the ending although "card" came first, and both texts stay, joined by ";
  // ".
  const Case cases[] = {
      {{}, 0, "exit", ""},
      {{}, 7, "auto-exit", ""},
      {{{StopKind::kUsage, "bad options"}}, 0, "usage", "bad options"},
      {{{StopKind::kStop, "refused"}, {StopKind::kStop, "refused"}}, 0, "stop", "refused"},
      {{{StopKind::kNotice, "no name"}, {StopKind::kNotice, "no name"}}, 0, "exit", "no name"},
      // A message that ends its sentence is followed by the next as a sentence, not ".;".
      {{{StopKind::kMissingPatterns, "They do not exist."}, {StopKind::kNotice, "no name"}},
       0,
       "missing-pattern",
       "They do not exist. no name"},
      {{{StopKind::kRefusedPattern, "Not acceptable."}}, 0, "refused-pattern", "Not acceptable."},
      {{{StopKind::kStop, "card"}, {StopKind::kFileError, "*** File I/O Error"}},
       3,
       "file-error",
       "card; file error: cannot write listing.lst: No space left on device"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ending);
    RunEnding ending;
    for (const auto& [kind, text] : c.stops) ending.Stopped(kind, text);
    // Every case passes the same error text, but only the one with a kFileError stop shows it, in
    // place of the stop's own "*** File I/O Error".
    ending.Finish(c.exit_code, "cannot write listing.lst: No space left on device");
    EXPECT_EQ(ending.ending(), c.ending);
    const nlohmann::ordered_json record = ending.EndRecord();
    EXPECT_EQ(record["type"], "end");
    EXPECT_EQ(record["exit_code"], c.exit_code);
    EXPECT_EQ(record["ending"], c.ending);
    EXPECT_EQ(record["message"], c.message);
    EXPECT_EQ(record["lost_samples"], 0);
  }
}

TEST(RunEnding, SamplesLostByALiveDeviceAreSaidAndCountedWithoutChangingTheEnding) {
  RunEnding ending;
  ending.Finish(0, "");
  // Set after Finish, and still the ending stays "exit". 3072 samples at 6144 per second are the
  // 0.5 s in the message, the only one, since exit code 0 with no stops adds none.
  ending.SetLostSamples(3072, 6144);
  EXPECT_EQ(ending.ending(), "exit");
  ASSERT_EQ(ending.messages().size(), 1u);
  EXPECT_NE(ending.messages()[0].find("lost 3072 samples (0.5 s)"), std::string::npos)
      << ending.messages()[0];
  EXPECT_EQ(ending.EndRecord()["lost_samples"], 3072);
}

}  // namespace
}  // namespace sonotrace::host
