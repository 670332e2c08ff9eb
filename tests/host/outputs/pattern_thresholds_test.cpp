// --event-thresholds: the CSV of a threshold per pattern (and view), good files and each kind
// of bad row refused with its line number, also through the command line.
#include "host/outputs/pattern_thresholds.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "host/cli/host_options.h"
#include "support/test_machine.h"

namespace sonotrace::host {
namespace {

// Gives CSV texts to ParsePatternThresholds and checks the thresholds and minimums it yields, or
// its exact error. Of and MinimumConsistency look up a pattern in a view, while plain indexing by
// pattern gives the specified view's threshold. The last test writes real files and goes through
// ParseHostOptions, which puts the option in front of the parser's error and adds checks of its
// own across options.
constexpr EventView kViews[] = {EventView::kSpecified, EventView::kMasked, EventView::kSigned};

// The first text mixes CRLF and LF, has a blank row and ends without a line break; 0 and 54 are
// the ends of the threshold range.
TEST(PatternThresholds, GoodFiles) {
  // A row without a view holds for every view.
  const PatternThresholdsResult parsed =
      ParsePatternThresholds("pattern,threshold\r\n3,40\r\n\r\n255,0\n1,54");
  ASSERT_TRUE(parsed.ok()) << parsed.error;
  // Pattern 0 is looked up too: no row may name it, yet the lookup must answer with no threshold.
  for (std::size_t pattern = 0; pattern < 256; ++pattern) {
    // Optionals are compared, not plain numbers, because pattern 255's threshold of 0 is a value
    // and must stay distinct from having no row.
    const std::optional<uint8_t> expected = pattern == 3     ? std::optional<uint8_t>(40)
                                            : pattern == 255 ? std::optional<uint8_t>(0)
                                            : pattern == 1   ? std::optional<uint8_t>(54)
                                                             : std::nullopt;
    EXPECT_EQ(parsed.thresholds[pattern], expected) << "pattern " << pattern;
    for (const EventView view : kViews) {
      EXPECT_EQ(parsed.thresholds.Of(pattern, view), expected)
          << "pattern " << pattern << " view " << EventViewName(view);
    }
  }
  // A header alone: every pattern keeps the comparison's threshold.
  for (const std::string_view header : {"pattern,threshold\n", "pattern,view,threshold\n"}) {
    const PatternThresholdsResult empty = ParsePatternThresholds(header);
    ASSERT_TRUE(empty.ok()) << empty.error;
    for (std::size_t pattern = 0; pattern < 256; ++pattern) {
      // EXPECT_FALSE on an optional asks whether it is empty, so a stored threshold of 0 would
      // fail here.
      for (const EventView view : kViews) EXPECT_FALSE(empty.thresholds.Of(pattern, view));
    }
  }
}

TEST(PatternThresholds, ARowPerViewHoldsForItsViewAlone) {
  // Pattern 3 has a row for each view, pattern 9 for the signed view alone, and pattern 4 none.
  // The two signed rows stand next to each other, so the pattern has to tell them apart.
  const PatternThresholdsResult parsed = ParsePatternThresholds(
      "pattern,view,threshold\r\n3,masked,20\n3,specified,40\n\n9,signed,0\n3,signed,54\n");
  ASSERT_TRUE(parsed.ok()) << parsed.error;
  const struct {
    std::size_t pattern;
    EventView view;
    std::optional<uint8_t> threshold;
  } cases[] = {
      {3, EventView::kSpecified, 40}, {3, EventView::kMasked, 20},    {3, EventView::kSigned, 54},
      {9, EventView::kSigned, 0},     {9, EventView::kSpecified, {}}, {9, EventView::kMasked, {}},
      {4, EventView::kMasked, {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(parsed.thresholds.Of(c.pattern, c.view), c.threshold)
        << "pattern " << c.pattern << " view " << EventViewName(c.view);
  }
  // The specified view's is the one a run without extra views reads.
  EXPECT_EQ(parsed.thresholds[3], std::optional<uint8_t>(40));
  // Indexing finds nothing for pattern 9 although Of gives 0 for its signed view: a row for
  // another view does not stand in for the specified one.
  EXPECT_FALSE(parsed.thresholds[9]);
}

TEST(PatternThresholds, AConsistencyColumnGivesMinimumsAndTurnsTheCheckOn) {
  const struct {
    std::string_view text;
    std::size_t pattern;
    EventView view;
    std::optional<uint8_t> threshold;
    // 0 and 100, the ends of the range, are real minimums. An empty optional stands for an empty
    // field or for a view without a row, as the specified view in the last case.
    std::optional<int> minimum;
  } cases[] = {
      // A plain row's minimum holds for every view; an empty field is no minimum.
      {"pattern,threshold,consistency\n3,40,25\n4,30,\n", 3, EventView::kMasked, 40, 25},
      {"pattern,threshold,consistency\n3,40,25\n4,30,\n", 3, EventView::kSigned, 40, 25},
      {"pattern,threshold,consistency\n3,40,25\n4,30,\n", 4, EventView::kSpecified, 30, {}},
      {"pattern,threshold,consistency\r\n3,40,0\r\n", 3, EventView::kSpecified, 40, 0},
      {"pattern,threshold,consistency\n3,40,100\n", 3, EventView::kSpecified, 40, 100},
      {"pattern,view,threshold,consistency\n3,masked,20,60\n3,signed,22,\n", 3, EventView::kMasked,
       20, 60},
      {"pattern,view,threshold,consistency\n3,masked,20,60\n3,signed,22,\n",
       3,
       EventView::kSigned,
       22,
       {}},
      {"pattern,view,threshold,consistency\n3,masked,20,60\n", 3, EventView::kSpecified, {}, {}},
  };
  for (const auto& c : cases) {
    const PatternThresholdsResult parsed = ParsePatternThresholds(c.text);
    ASSERT_TRUE(parsed.ok()) << parsed.error;
    // The flag belongs to the whole file, so it is set even where the pattern asked for has an
    // empty field, as pattern 4 has.
    EXPECT_TRUE(parsed.consistency) << c.text;
    EXPECT_EQ(parsed.thresholds.Of(c.pattern, c.view), c.threshold) << c.text;
    EXPECT_EQ(parsed.thresholds.MinimumConsistency(c.pattern, c.view), c.minimum) << c.text;
  }
  // Without the column nothing is checked.
  const PatternThresholdsResult plain = ParsePatternThresholds("pattern,threshold\n3,40\n");
  EXPECT_FALSE(plain.consistency);
  EXPECT_FALSE(plain.thresholds.MinimumConsistency(3, EventView::kSpecified));

  // The last field may be empty but not missing: "4,30," is accepted above, while "3,40" under the
  // same header is refused for its number of fields. The column is known only once and only at the
  // end of the header; elsewhere the header itself is refused.
  const struct {
    std::string_view text;
    std::string_view error;
  } bad[] = {
      {"pattern,threshold,consistency\n3,40,101\n",
       "line 2: the minimum consistency must be empty or a number from 0 to 100"},
      {"pattern,threshold,consistency\n3,40,25\n\n4,40,-5\n",
       "line 4: the minimum consistency must be empty or a number from 0 to 100"},
      {"pattern,threshold,consistency\n3,40,2.5\n",
       "line 2: the minimum consistency must be empty or a number from 0 to 100"},
      {"pattern,threshold,consistency\n3,40\n",
       "line 2: give a pattern, a threshold and a minimum consistency (or nothing), as 3,40,25"},
      {"pattern,view,threshold,consistency\n3,masked,40\n",
       "line 2: give a pattern, a view, a threshold and a minimum consistency (or nothing), as "
       "3,masked,40,25"},
      {"pattern,view,threshold,consistency\n3,masked,55,10\n",
       "line 2: the threshold must be a number from 0 to 54"},
      {"pattern,consistency,threshold\n3,10,40\n",
       "line 1: the header must be pattern,threshold or pattern,view,threshold"},
      {"pattern,threshold,consistency,consistency\n3,40,1,1\n",
       "line 1: the header must be pattern,threshold or pattern,view,threshold"},
  };
  for (const auto& c : bad) {
    const PatternThresholdsResult parsed = ParsePatternThresholds(c.text);
    EXPECT_EQ(parsed.error, c.error) << c.text;
  }
}

TEST(PatternThresholds, BadRowsAreRefusedWithTheirLineNumber) {
  const struct {
    std::string_view text;
    std::string_view error;
  } cases[] = {
      {"", "line 1: the header must be pattern,threshold or pattern,view,threshold"},
      {"\n\n", "line 1: the header must be pattern,threshold or pattern,view,threshold"},
      {"threshold,pattern\n3,40\n",
       "line 1: the header must be pattern,threshold or pattern,view,threshold"},
      {"pattern,threshold,view\n3,40,masked\n",
       "line 1: the header must be pattern,threshold or pattern,view,threshold"},
      {"pattern,threshold\n3,40\n4\n", "line 3: give a pattern and a threshold, as 3,40"},
      {"pattern,threshold\n3,40,1\n", "line 2: give a pattern and a threshold, as 3,40"},
      {"pattern,threshold\n0,40\n", "line 2: the pattern must be a number from 1 to 255"},
      {"pattern,threshold\n256,40\n", "line 2: the pattern must be a number from 1 to 255"},
      {"pattern,threshold\n\n x,40\n", "line 3: the pattern must be a number from 1 to 255"},
      {"pattern,threshold\n3,55\n", "line 2: the threshold must be a number from 0 to 54"},
      {"pattern,threshold\n3,-1\n", "line 2: the threshold must be a number from 0 to 54"},
      {"pattern,threshold\n3,4.5\n", "line 2: the threshold must be a number from 0 to 54"},
      {"pattern,threshold\n3,\n", "line 2: the threshold must be a number from 0 to 54"},
      {"pattern,threshold\n3,40\n7,10\n3,41\n", "line 4: pattern 3 is listed twice"},
      // The form with a view.
      {"pattern,view,threshold\n3,40\n",
       "line 2: give a pattern, a view and a threshold, as 3,masked,40"},
      {"pattern,view,threshold\n3,masked,40,1\n",
       "line 2: give a pattern, a view and a threshold, as 3,masked,40"},
      {"pattern,threshold\n3,masked,40\n", "line 2: give a pattern and a threshold, as 3,40"},
      {"pattern,view,threshold\n3,masked,40\n\n3,loud,40\n",
       "line 4: the view must be specified, masked or signed"},
      {"pattern,view,threshold\n3,Masked,40\n",
       "line 2: the view must be specified, masked or signed"},
      {"pattern,view,threshold\n3,,40\n", "line 2: the view must be specified, masked or signed"},
      {"pattern,view,threshold\n0,masked,40\n",
       "line 2: the pattern must be a number from 1 to 255"},
      {"pattern,view,threshold\n3,signed,55\n",
       "line 2: the threshold must be a number from 0 to 54"},
      {"pattern,view,threshold\n3,masked,40\n3,signed,40\n3,masked,41\n",
       "line 4: pattern 3 in the masked view is listed twice"},
  };
  for (const auto& c : cases) {
    // The message is compared whole, so a change to the parser's wording has to be made here as
    // well.
    EXPECT_EQ(ParsePatternThresholds(c.text).error, c.error) << c.text;
  }
}

TEST(PatternThresholds, TheCommandLineReadsTheFileAndNamesItInItsError) {
  test_support::TempDirectory directory;
  const std::string good = (directory.path() / "good.csv").string();
  const std::string bad = (directory.path() / "bad.csv").string();
  // The unnamed stream closes at the end of its statement, so the file is complete before
  // ParseHostOptions reads it.
  std::ofstream(good) << "pattern,threshold\n7,20\n";
  std::ofstream(bad) << "pattern,threshold\n7,20\n8,99\n";

  // args holds views, not copies, so each option's text needs a named string that outlives the
  // parse.
  const std::string good_option = "--event-thresholds=" + good;
  std::vector<std::string_view> args = {good_option, "--event-exclusive"};
  HostOptionsResult result = ParseHostOptions(args);
  ASSERT_TRUE(result.ok()) << result.error;
  // This must end the test on failure, since the next lines dereference the optional.
  ASSERT_TRUE(result.options.event_thresholds);
  EXPECT_EQ((*result.options.event_thresholds)[7], std::optional<uint8_t>(20));
  EXPECT_FALSE((*result.options.event_thresholds)[8]);
  EXPECT_TRUE(result.options.event_exclusive);

  const std::string bad_option = "--event-thresholds=" + bad;
  args = {bad_option};
  result = ParseHostOptions(args);
  EXPECT_EQ(result.error,
            "sonotrace: " + bad_option + ": line 3: the threshold must be a number from 0 to 54");

  // An output may not overwrite the file the thresholds come from.
  const std::string events_option = "--events=" + good;
  // The same path serves as input and output. The thresholds in it are valid, so the clash alone
  // causes the error.
  args = {good_option, events_option};
  EXPECT_EQ(ParseHostOptions(args).error, "sonotrace: " + events_option +
                                              ": is an input of the run, which the output would "
                                              "overwrite");

  // A file with minimums turns the consistency check on, which needs three turns of window.
  const std::string minimums = (directory.path() / "minimums.csv").string();
  std::ofstream(minimums) << "pattern,threshold,consistency\n7,20,30\n";
  const std::string minimums_option = "--event-thresholds=" + minimums;
  const std::string events_file = "--events=" + (directory.path() / "e.jsonl").string();
  // Neither --event-consistency nor a window is given: the column alone turns the check on, and
  // the default window is long enough for it.
  args = {minimums_option, events_file};
  result = ParseHostOptions(args);
  ASSERT_TRUE(result.ok()) << result.error;
  EXPECT_TRUE(result.options.event_consistency);
  // Three turns of 1/24 second take 0.125 second, so a window of 0.1 is too short for the check
  // that the column turned on.
  args = {minimums_option, events_file, "--event-window=0.1"};
  EXPECT_EQ(ParseHostOptions(args).error,
            "sonotrace: a consistency column in --event-thresholds needs an --event-window of at "
            "least 0.125 seconds (three turns)");

  // Nothing creates this path. Its error carries no line number, unlike that of a bad row.
  const std::string missing_option = "--event-thresholds=" + (directory.path() / "none").string();
  args = {missing_option};
  EXPECT_EQ(ParseHostOptions(args).error, "sonotrace: " + missing_option + ": no such file");
}

}  // namespace
}  // namespace sonotrace::host
