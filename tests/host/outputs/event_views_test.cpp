// --events over the extra views and speeds, through EventReport with a stand-in for the
// views' channels: a Slot's speeds make one series naming the speed that peaked, a Slot's
// views one event per sound (the higher margin over its view's threshold), the exclusive
// choice over the kept records only, and without channels the records of today.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <nlohmann/json.hpp>
#include <span>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "host/outputs/event_report.h"
#include "host/outputs/pattern_thresholds.h"
#include "host/outputs/view_channels.h"
#include "host/outputs/view_event_merge.h"
#include "program/settings.h"
#include "support/test_machine.h"

namespace sonotrace::host {
namespace {

// Plays made-up Likeness series turn by turn into an EventReport and compares the JSON records it
// writes; the last test drives ViewEventMerge directly. An EventRun holds the input of one run,
// EventLines plays it and returns the file's lines, and Records reduces these to the fields the
// table compares. FakeViews carries the channels' values: EventLines refills it before each
// ComparisonStep. The window of 2 turns is 512 samples, 1/12 second at this rate.
constexpr int kRateHz = 6144;
constexpr int64_t kBlock = 256;
constexpr int kWindowTurns = 2;

// The position of a turn's last sample, with turns counted from 0: turn 0 gives 255 and turn 2
// gives 767.
int64_t PositionOf(std::size_t turn) { return static_cast<int64_t>(turn + 1) * kBlock - 1; }

class FakeViews : public ViewLikenessSource {
 public:
  std::span<const ViewChannel> Channels() const override { return channels; }
  std::span<const uint8_t> Likeness() const override { return likeness; }

  std::vector<ViewChannel> channels;
  // Runs beside channels: entry i is channel i's Likeness on the current turn. Likeness() returns
  // a span into this vector, so a span taken before a refill must not be used after it.
  std::vector<uint8_t> likeness;
};

ViewChannel Channel(uint8_t slot, EventView view, double speed) {
  char speed_text[16];
  std::snprintf(speed_text, sizeof speed_text, "%g", speed);
  return {
      slot, view, speed,
      "slot" + std::to_string(slot) + ":" + std::string(EventViewName(view)) + "@" + speed_text};
}

struct EventRun {
  EventRun() = default;
  EventRun(std::vector<std::vector<uint8_t>> slots_in, std::vector<ViewChannel> channels_in,
           std::vector<std::vector<uint8_t>> channel_series_in, std::string thresholds_csv_in = "",
           bool exclusive_in = false)
      : slots(std::move(slots_in)),
        channels(std::move(channels_in)),
        channel_series(std::move(channel_series_in)),
        thresholds_csv(std::move(thresholds_csv_in)),
        exclusive(exclusive_in) {}

  std::vector<std::vector<uint8_t>> slots;           // the program's Likeness, a series per Slot
  std::vector<ViewChannel> channels;                 // the view source's, empty: none
  std::vector<std::vector<uint8_t>> channel_series;  // a series per channel
  std::string thresholds_csv;                        // --event-thresholds, empty: none
  bool exclusive = false;
};

// The run's --events file, line by line. Slot k compares pattern 3 + 6k; threshold 32.
// `source`: the report is given the view source (with the run's channels).
std::vector<std::string> EventLines(const EventRun& run, bool source = true) {
  test_support::TempDirectory directory;
  Settings settings;
  settings.threshold = 32;
  for (std::size_t slot = 0; slot < settings.compare_numbers.size(); ++slot) {
    // Slot 0 gets pattern 3 and Slot 1 pattern 9, so a thresholds row for 9 reaches Slot 1 and
    // leaves Slot 0 alone.
    settings.compare_numbers[slot] = static_cast<uint8_t>(3 + 6 * slot);
  }
  int64_t samples = 0;
  // The lambda captures samples by reference, so the report sees the position the loop stored
  // last. The window goes in as seconds: 512 / 6144, about 0.083.
  EventReport report([&samples] { return samples; }, kRateHz,
                     static_cast<double>(kWindowTurns * kBlock) / kRateHz, nullptr, run.exclusive);
  if (!run.thresholds_csv.empty()) {
    const PatternThresholdsResult parsed = ParsePatternThresholds(run.thresholds_csv);
    EXPECT_TRUE(parsed.ok()) << parsed.error;
    report.SetPatternThresholds(parsed.thresholds);
  }
  FakeViews views;
  views.channels = run.channels;
  if (source) report.SetViewSource(&views);
  report.Watch(&settings);
  const std::filesystem::path path = directory.path() / "events.jsonl";
  EXPECT_TRUE(report.Open(path)) << report.error();

  // The first Slot sets the number of turns, so a run needs at least one Slot; the other series
  // are indexed unchecked and must be at least as long.
  const std::size_t turns = run.slots.front().size();
  for (std::size_t turn = 0; turn < turns; ++turn) {
    samples = static_cast<int64_t>(turn + 1) * kBlock;
    std::vector<uint8_t> likeness;
    for (const auto& series : run.slots) likeness.push_back(series[turn]);
    // The refill has to come before ComparisonStep, or the step would set this turn's Slots
    // against the previous turn's channels.
    views.likeness.clear();
    for (const auto& series : run.channel_series) views.likeness.push_back(series[turn]);
    report.ComparisonStep(likeness);
  }
  EXPECT_TRUE(report.Finish()) << report.error();

  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// A record as what the cases name: Slot, view, speed, peak turn, peak Likeness.
using Record = std::tuple<int, std::string, double, std::size_t, int>;

// at() throws on a missing key, so this takes only records that name a view and a speed, those of
// a run with channels. The peak's turn is PositionOf undone: (767 + 1) / 256 - 1 = 2.
std::vector<Record> Records(const std::vector<std::string>& lines) {
  std::vector<Record> records;
  for (const std::string& line : lines) {
    const nlohmann::json json = nlohmann::json::parse(line);
    records.emplace_back(
        json.at("slot").get<int>(), json.at("view").get<std::string>(),
        json.at("speed").get<double>(),
        static_cast<std::size_t>((json.at("peak_samples").get<int64_t>() + 1) / kBlock - 1),
        json.at("peak_likeness").get<int>());
  }
  return records;
}

// A view's series takes the highest of its speeds on each turn. A peak's margin is its Likeness
// less its threshold, and within a Slot the best margin drops the peaks no further away than the
// window; only then does the exclusive choice weigh the Slots. In the first case turn 1 gives 45
// (of 40, 45 and 44) and turn 2 gives 50 from speed 0.98, hence one record at turn 2.
TEST(EventViews, SpeedsAndViewsOfASlotMakeOneEventPerSound) {
  const EventView kSpecified = EventView::kSpecified;
  const EventView kMasked = EventView::kMasked;
  const EventView kSigned = EventView::kSigned;
  const std::vector<ViewChannel> speeds = {Channel(0, kSpecified, 0.98),
                                           Channel(0, kSpecified, 1.02)};
  const std::vector<ViewChannel> masked = {Channel(0, kMasked, 1)};
  const std::vector<ViewChannel> both = {Channel(0, kMasked, 1), Channel(0, kSigned, 1)};
  // A case's channel series follow this order. Here the specified view peaks at 43 (margin 11) and
  // the masked one a turn later at 42 from speed 0.98 (margin 10), so the 43 stays.
  const std::vector<ViewChannel> masked_speeds = {
      Channel(0, kSpecified, 0.98), Channel(0, kMasked, 1), Channel(0, kMasked, 0.98)};
  const struct {
    const char* what;
    EventRun run;
    // Listed by peak turn, then Slot, as the loop below sorts. Where the masked view has its own
    // threshold of 40, its 44 has a margin of 4 and the specified 40 against 32 one of 8, so the
    // lower Likeness is expected.
    std::vector<Record> expected;
  } cases[] = {
      {"a sound heard at several speeds is one event, named by the speed that peaked",
       {{{10, 40, 30, 10, 10, 10, 10}},
        speeds,
        {{10, 45, 50, 45, 10, 10, 10}, {10, 44, 10, 10, 10, 10, 10}}},
       {{0, "specified", 0.98, 2, 50}}},
      {"a tie at the peak goes to the first speed: the program's own",
       {{{10, 50, 10, 10, 10, 10}}, speeds, {{10, 50, 10, 10, 10, 10}, {10, 50, 10, 10, 10, 10}}},
       {{0, "specified", 1, 1, 50}}},
      {"a tie at the peak of two listed speeds goes to the earlier listed",
       {{{10, 40, 10, 10, 10, 10}}, speeds, {{10, 50, 10, 10, 10, 10}, {10, 50, 10, 10, 10, 10}}},
       {{0, "specified", 0.98, 1, 50}}},
      {"two sounds further apart than the window at different speeds are two events",
       {{{10, 10, 10, 10, 10, 10, 10, 10}},
        speeds,
        {{40, 10, 10, 10, 10, 10, 10, 10}, {10, 10, 10, 10, 10, 46, 10, 10}}},
       {{0, "specified", 0.98, 0, 40}, {0, "specified", 1.02, 5, 46}}},
      {"two views peaking within the window: one event, the higher margin",
       {{{10, 40, 10, 10, 10, 10, 10}}, masked, {{10, 10, 48, 10, 10, 10, 10}}},
       {{0, "masked", 1, 2, 48}}},
      {"a margin tie goes to the earlier view",
       {{{10, 10, 45, 10, 10, 10, 10}},
        both,
        {{10, 45, 10, 10, 10, 10, 10}, {10, 10, 10, 45, 10, 10, 10}}},
       {{0, "specified", 1, 2, 45}}},
      {"views peaking further apart than the window: two events",
       {{{10, 40, 10, 10, 10, 10, 10, 10}}, masked, {{10, 10, 10, 10, 10, 45, 10, 10}}},
       {{0, "specified", 1, 1, 40}, {0, "masked", 1, 5, 45}}},
      {"greedy: the best keeps its place, what it drops no longer drops another",
       // specified 40 at 0 (margin 8), masked 44 at 2 (12), signed 50 at 4 (18): the signed
       // record drops the masked one, which is within the window of both, and the
       // specified one, four turns from the signed, stays.
       {{{40, 10, 10, 10, 10, 10, 10, 10}},
        both,
        {{10, 10, 44, 10, 10, 10, 10, 10}, {10, 10, 10, 10, 50, 10, 10, 10}}},
       {{0, "specified", 1, 0, 40}, {0, "signed", 1, 4, 50}}},
      {"the margin decides, not the Likeness: the masked view's own threshold is higher",
       {{{10, 40, 10, 10, 10, 10}},
        masked,
        {{10, 10, 44, 10, 10, 10}},
        "pattern,view,threshold\n3,masked,40\n"},
       {{0, "specified", 1, 1, 40}}},
      {"a view below its own threshold makes no event; another pattern's row does not count",
       {{{10, 10, 10, 10, 10, 10}},
        masked,
        {{10, 10, 44, 10, 10, 10}},
        "pattern,view,threshold\n3,masked,45\n9,masked,20\n"},
       {}},
      {"a row without a view holds for the extra views too",
       {{{10, 40, 10, 10, 10, 10}},
        masked,
        {{10, 10, 44, 10, 10, 10}},
        "pattern,threshold\n3,42\n"},
       {{0, "masked", 1, 2, 44}}},
      {"views with speeds: each view's highest speed, then the margin between views",
       {{{10, 40, 10, 10, 10, 10, 10}},
        masked_speeds,
        {{10, 43, 10, 10, 10, 10, 10}, {10, 10, 41, 10, 10, 10, 10}, {10, 10, 42, 10, 10, 10, 10}}},
       {{0, "specified", 0.98, 1, 43}}},
      {"the Slots' views merge each on their own: a sound in two Slots is two events",
       {{{10, 40, 10, 10, 10, 10}, {10, 10, 10, 10, 10, 10}},
        {Channel(0, kMasked, 1), Channel(1, kMasked, 1)},
        {{10, 10, 10, 10, 10, 10}, {10, 10, 45, 10, 10, 10}}},
       {{0, "specified", 1, 1, 40}, {1, "masked", 1, 2, 45}}},
      {"exclusive across Slots, on the kept records: the higher peak Likeness stays",
       {{{10, 40, 10, 10, 10, 10}, {10, 10, 10, 10, 10, 10}},
        {Channel(0, kMasked, 1), Channel(1, kMasked, 1)},
        {{10, 10, 10, 10, 10, 10}, {10, 10, 45, 10, 10, 10}},
        "",
        true},
       {{1, "masked", 1, 2, 45}}},
      {"exclusive: a record the merge dropped outranks nothing",
       // Slot 1's specified 50 (threshold 48) loses to its masked 44 (threshold 32); Slot
       // 0's 46 is higher than the kept 44 and stays, though below the dropped 50.
       {{{10, 46, 10, 10, 10, 10}, {10, 50, 10, 10, 10, 10}},
        {Channel(0, kMasked, 1), Channel(1, kMasked, 1)},
        {{10, 10, 10, 10, 10, 10}, {10, 10, 44, 10, 10, 10}},
        "pattern,view,threshold\n9,specified,48\n",
        true},
       {{0, "specified", 1, 1, 46}}},
  };
  for (const auto& c : cases) {
    std::vector<Record> got = Records(EventLines(c.run));
    // Whole vectors are compared, so order counts. No two records expected in a case share both
    // peak turn and Slot, so this sort settles their order; the order of the lines in the file is
    // not tested here.
    std::sort(got.begin(), got.end(), [](const Record& a, const Record& b) {
      return std::get<3>(a) != std::get<3>(b) ? std::get<3>(a) < std::get<3>(b)
                                              : std::get<0>(a) < std::get<0>(b);
    });
    EXPECT_EQ(got, c.expected) << c.what;
  }
}

// The signed 47 at turn 2 has a margin of 15 and the program's own 40 a turn earlier one of 8, so
// the signed record remains. Only turn 2 of its series reaches 32, so start, peak and end are all
// 3 * 256 - 1 = 767.
TEST(EventViews, ARecordNamesItsViewAndSpeedAfterItsPeakLikeness) {
  EventRun run;
  run.slots = {{10, 40, 10, 10, 10, 10}};
  run.channels = {Channel(0, EventView::kSigned, 1.02)};
  run.channel_series = {{10, 10, 47, 10, 10, 10}};
  const std::vector<std::string> lines = EventLines(run);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0],
            "{\"type\":\"event\",\"pattern\":3,\"slot\":0,\"start_samples\":767,"
            "\"peak_samples\":767,\"peak_seconds\":0.125,\"end_samples\":767,"
            "\"peak_likeness\":47,\"view\":\"signed\",\"speed\":1.02}");
}

// Without channels the records are today's, byte for byte; with channels that never rise
// above the program's own Likeness they are the same records naming the specified view at
// speed 1.
TEST(EventViews, WithoutChannelsTheRecordsAreTheSlotsAlone) {
  EventRun plain;
  // The Slots reach 54 one turn apart, at turns 8 and 9, so the exclusive pass has rival sounds to
  // choose between. Slot 1's 36 at turn 6 just clears the 35 that pattern 9 is given below.
  plain.slots = {{10, 40, 33, 40, 10, 10, 10, 10, 54, 10, 50, 10, 10},
                 {10, 10, 10, 45, 10, 10, 36, 10, 10, 54, 10, 10, 10}};
  plain.thresholds_csv = "pattern,threshold\n9,35\n";
  for (const bool exclusive : {false, true}) {
    plain.exclusive = exclusive;
    const std::vector<std::string> expected = EventLines(plain, false);
    // Without this, two empty reports would compare equal and prove nothing.
    ASSERT_FALSE(expected.empty());

    EXPECT_EQ(EventLines(plain), expected) << "exclusive " << exclusive;

    EventRun low_speeds = plain;
    low_speeds.channels = {Channel(0, EventView::kSpecified, 0.99),
                           Channel(1, EventView::kSpecified, 0.99)};
    // 5 is below the lowest value in either Slot, 10, so these channels win no turn. Slot 0's
    // length serves both series, as the Slots are equally long.
    low_speeds.channel_series = {std::vector<uint8_t>(plain.slots[0].size(), 5),
                                 std::vector<uint8_t>(plain.slots[0].size(), 5)};
    std::vector<std::string> named = EventLines(low_speeds);
    for (std::string& line : named) {
      const std::string suffix = ",\"view\":\"specified\",\"speed\":1.0}";
      // This must end the test on failure: with a line shorter than the suffix, the subtraction
      // below would wrap round.
      ASSERT_TRUE(line.ends_with(suffix)) << line;
      line = line.substr(0, line.size() - suffix.size()) + "}";
    }
    EXPECT_EQ(named, expected) << "exclusive " << exclusive;
  }
}

TEST(ViewEventMerge, GroupsAreDecidedOnceNoLaterRecordCanJoinThem) {
  const int64_t window = 2 * kBlock;
  constexpr int64_t kNothing = std::numeric_limits<int64_t>::max();
  ViewEventMerge merge(window);
  const auto record = [](uint8_t slot, EventView view, std::size_t peak_turn, int margin) {
    SoundEvent event;
    event.slot = slot;
    event.view = view;
    event.peak_samples = PositionOf(peak_turn);
    event.peak_likeness = static_cast<uint8_t>(32 + margin);
    return EventCandidate{event, margin};
  };
  // In Slot 0, turns 1 and 3 are exactly a window apart and still form one group; Slot 1's turn 2
  // lies between them but is grouped on its own.
  merge.Add(record(0, EventView::kSpecified, 1, 5));
  merge.Add(record(0, EventView::kMasked, 3, 6));
  merge.Add(record(1, EventView::kSigned, 2, 1));
  // A record still to come at turn 5 could join Slot 0's group (its last peak is at 3), not
  // Slot 1's (at 2).
  std::vector<SoundEvent> released = merge.Release(PositionOf(5), false);
  // Turn 5 is at 1535. Slot 0's last peak, 1023, plus the window of 512 reaches exactly that, so
  // its group is held; Slot 1's 767 + 512 = 1279 falls short and its record is let go.
  ASSERT_EQ(released.size(), 1u);
  EXPECT_EQ(released[0].slot, 1);
  EXPECT_EQ(merge.EarliestHeldPeak(kNothing), PositionOf(1));
  // Turn 5 joins it and keeps its place as the best; it drops turn 3, which leaves turn 1.
  merge.Add(record(0, EventView::kSigned, 5, 9));
  // Turn 8 is at 2303, past 1535 + 512 = 2047, so the group is settled. Margin 9 at turn 5 drops
  // turn 3, two turns away; turn 1 is four away and stays, although its margin of 5 is below the
  // dropped 6.
  released = merge.Release(PositionOf(8), false);
  ASSERT_EQ(released.size(), 2u);
  EXPECT_EQ(released[0].peak_samples, PositionOf(1));
  EXPECT_EQ(released[1].peak_samples, PositionOf(5));
  // With nothing held, the argument itself comes back.
  EXPECT_EQ(merge.EarliestHeldPeak(kNothing), kNothing);
}

}  // namespace
}  // namespace sonotrace::host
