// The event detector: one record per sound from a Slot's Likeness series, checked on table
// cases and against a plain whole-series form of the same rule on random series.
#include "host/outputs/event_detector.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <ostream>
#include <random>
#include <vector>

namespace sonotrace::host {
namespace {

constexpr int64_t kBlock = 256;

// The position of turn `i` (from 0), as the reports give it: the last sample of its block.
int64_t PositionOf(std::size_t i) { return static_cast<int64_t>(i + 1) * kBlock - 1; }

}  // namespace

void PrintTo(const SoundEvent& e, std::ostream* out) {
  *out << "{pattern " << int{e.pattern} << " slot " << int{e.slot} << " start " << e.start_samples
       << " peak " << e.peak_samples << " end " << e.end_samples << " likeness "
       << int{e.peak_likeness} << " " << EventViewName(e.view) << "@" << e.speed << "}";
}

namespace {

// One Slot (pattern 7) through the detector, a threshold per turn.
std::vector<SoundEvent> Detect(const std::vector<uint8_t>& likeness,
                               const std::vector<uint8_t>& thresholds, int window_turns) {
  std::vector<SoundEvent> events;
  EventDetector detector(window_turns * kBlock,
                         [&events](const SoundEvent& event) { events.push_back(event); });
  const uint8_t pattern = 7;
  for (std::size_t i = 0; i < likeness.size(); ++i) {
    detector.Step(PositionOf(i), std::span<const uint8_t>(&likeness[i], 1),
                  std::span<const uint8_t>(&pattern, 1), thresholds[i]);
  }
  detector.Finish();
  return events;
}

// A record as turn numbers: start, peak, end, peak Likeness.
struct Turns {
  std::size_t start, peak, end;
  uint8_t likeness;
};

SoundEvent At(const Turns& t) {
  return {7, 0, PositionOf(t.start), PositionOf(t.peak), PositionOf(t.end), t.likeness};
}

struct DetectorCase {
  const char* what;
  std::vector<uint8_t> likeness;
  std::vector<uint8_t> thresholds;  // one value: the same on every turn
  int window_turns;
  std::vector<Turns> expected;
};

TEST(EventDetector, OneRecordPerSound) {
  const std::vector<DetectorCase> cases = {
      {"nothing reaches the threshold", {10, 31, 20, 31, 0}, {32}, 2, {}},
      {"one rise and fall", {10, 33, 40, 36, 32, 20, 10}, {32}, 2, {{1, 2, 4, 40}}},
      {"a periodic sound: three bursts within the window, one record at the highest",
       {10, 35, 10, 38, 10, 36, 10, 10, 10, 10},
       {32},
       4,
       {{1, 3, 5, 38}}},
      {"two sounds further apart than the window",
       {40, 10, 10, 10, 10, 10, 45, 10},
       {32},
       2,
       {{0, 0, 0, 40}, {6, 6, 6, 45}}},
      {"equal maxima: the peak is the middle of them",
       {10, 40, 33, 40, 10},
       {32},
       3,
       {{1, 2, 3, 40}}},
      {"equal maxima at the cap, shifted matches on both sides of the end",
       {10, 54, 20, 54, 20, 54, 20, 54, 10, 10, 10},
       {32},
       3,
       {{1, 4, 7, 54}}},
      {"an even count of turns between the first and last maximum: the earlier middle",
       {54, 54, 10, 10},
       {32},
       2,
       {{0, 0, 1, 54}}},
      {"a plateau longer than twice the window is cut: back-to-back sounds",
       {40, 40, 40, 40, 40, 40, 40},
       {32},
       2,
       {{0, 2, 4, 40}, {5, 5, 6, 40}}},
      {"a chain of equal spikes twice the window long, then more: two records",
       {54, 10, 54, 10, 54, 10, 54, 10, 54, 10, 54, 10, 10, 10},
       {32},
       2,
       {{0, 2, 4, 54}, {6, 8, 10, 54}}},
      {"a higher Likeness below the threshold still outranks the turn",
       {10, 40, 10, 50, 10},
       {32, 32, 32, 54, 54},
       2,
       {}},
      {"the threshold lowered mid-run counts from its own turn",
       {40, 10, 36, 37, 36, 10},
       {54, 54, 54, 35, 35, 35},
       1,
       {{3, 3, 4, 37}}},
      {"the threshold lowered within a run of maxima: the middle of those above it",
       {10, 50, 10, 50, 10, 50, 10, 10, 10},
       {54, 54, 54, 32, 32, 32, 32, 32, 32},
       2,
       {{3, 4, 5, 50}}},
      {"the threshold raised just before the peak: no record",
       {35, 36, 38, 37, 36, 10},
       {32, 32, 54, 54, 54, 54},
       5,
       {}},
      {"the threshold raised after the peak: the end is the last turn above its own threshold",
       {35, 38, 37, 36, 10},
       {32, 32, 32, 54, 54},
       5,
       {{0, 1, 2, 38}}},
      {"a peak in the last turns is written at the end of the input",
       {10, 10, 10, 33, 34},
       {32},
       3,
       {{3, 4, 4, 34}}},
      {"neighbours closer than twice the window: the second starts after the first ends",
       {40, 35, 35, 35, 41},
       {32},
       3,
       {{0, 0, 3, 40}, {4, 4, 4, 41}}},
      {"a window of zero: every turn above is its own sound",
       {33, 34, 10},
       {32},
       0,
       {{0, 0, 0, 33}, {1, 1, 1, 34}}},
  };
  for (const DetectorCase& c : cases) {
    std::vector<uint8_t> thresholds = c.thresholds;
    thresholds.resize(c.likeness.size(), c.thresholds.back());
    std::vector<SoundEvent> expected;
    for (const Turns& t : c.expected) expected.push_back(At(t));
    EXPECT_EQ(Detect(c.likeness, thresholds, c.window_turns), expected) << c.what;
  }
}

TEST(EventDetector, SlotsAreIndependentAndKeepTheirPatterns) {
  std::vector<SoundEvent> events;
  EventDetector detector(2 * kBlock, [&events](const SoundEvent& e) { events.push_back(e); });
  const std::vector<std::vector<uint8_t>> steps = {
      {10, 40, 10}, {40, 10, 10}, {10, 10, 10}, {10, 10, 10}, {10, 10, 50}};
  const std::vector<uint8_t> patterns = {3, 9, 200};
  for (std::size_t i = 0; i < steps.size(); ++i)
    detector.Step(PositionOf(i), steps[i], patterns, 32);
  detector.Finish();
  const std::vector<SoundEvent> expected = {
      {9, 1, PositionOf(0), PositionOf(0), PositionOf(0), 40},
      {3, 0, PositionOf(1), PositionOf(1), PositionOf(1), 40},
      {200, 2, PositionOf(4), PositionOf(4), PositionOf(4), 50},
  };
  EXPECT_EQ(events, expected);
}

TEST(EventDetector, ARecordWaitsUntilAStepBeyondTheWindowOfItsPeak) {
  std::vector<SoundEvent> events;
  EventDetector detector(2 * kBlock, [&events](const SoundEvent& e) { events.push_back(e); });
  const uint8_t pattern = 7;
  const std::vector<uint8_t> likeness = {10, 40, 50, 45, 10, 10};
  std::vector<std::size_t> written_after;  // the turn after which each record came
  for (std::size_t i = 0; i < likeness.size(); ++i) {
    detector.Step(PositionOf(i), std::span<const uint8_t>(&likeness[i], 1),
                  std::span<const uint8_t>(&pattern, 1), 32);
    while (written_after.size() < events.size()) written_after.push_back(i);
  }
  // The peak at turn 2 may still be outranked up to turn 4; turn 5 settles it.
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(written_after[0], 5u);
  EXPECT_EQ(events[0], (SoundEvent{7, 0, PositionOf(1), PositionOf(2), PositionOf(3), 50}));
  detector.Finish();
  EXPECT_EQ(events.size(), 1u);
}

// The rule over a whole series at once, straight from its definition (in turns).
std::vector<SoundEvent> DetectWhole(const std::vector<uint8_t>& likeness,
                                    const std::vector<uint8_t>& thresholds, int window_turns,
                                    uint8_t slot = 0) {
  const int n = static_cast<int>(likeness.size());
  const int w = window_turns;
  std::vector<int> tops;
  for (int t = 0; t < n; ++t) {
    bool top = true;
    for (int j = std::max(0, t - w); j < std::min(n, t + w + 1); ++j) {
      if (likeness[j] > likeness[t]) top = false;
    }
    if (top) tops.push_back(t);
  }
  std::vector<std::vector<int>> pieces;
  for (int t : tops) {
    if (!pieces.empty() && t - pieces.back().back() <= w && t - pieces.back().front() <= 2 * w) {
      pieces.back().push_back(t);
    } else {
      pieces.push_back({t});
    }
  }
  std::vector<SoundEvent> events;
  int last_end = -1;
  for (std::size_t p = 0; p < pieces.size(); ++p) {
    std::vector<int> reached;
    for (int t : pieces[p]) {
      if (likeness[t] >= thresholds[t]) reached.push_back(t);
    }
    if (reached.empty()) continue;
    const int first = reached.front();
    const int last = reached.back();
    const int bound = p + 1 < pieces.size() ? pieces[p + 1].front() : n;
    int start = first;
    for (int j = std::max({0, first - w, last_end + 1}); j < first; ++j) {
      if (likeness[j] >= thresholds[j]) {
        start = j;
        break;
      }
    }
    int end = last;
    for (int j = last + 1; j <= std::min(n - 1, last + w) && j < bound; ++j) {
      if (likeness[j] >= thresholds[j]) end = j;
    }
    const int peak = (first + last) / 2;
    events.push_back(
        {7, slot, PositionOf(start), PositionOf(peak), PositionOf(end), likeness[first]});
    last_end = end;
  }
  return events;
}

// Random series of few distinct levels, so that equal maxima and plateaus are common, with
// spikes to the cap now and then; a threshold that moves now and then, as with the arrow keys.
struct RandomSeries {
  std::vector<uint8_t> likeness;
  std::vector<uint8_t> thresholds;
};

RandomSeries MakeSeries(std::mt19937& random, int length) {
  RandomSeries series;
  int level = static_cast<int>(random() % 55);
  uint8_t threshold = static_cast<uint8_t>(20 + random() % 20);
  for (int i = 0; i < length; ++i) {
    level = std::clamp(level + static_cast<int>(random() % 7) - 3, 0, 54);
    const bool spike = random() % 6 == 0;
    series.likeness.push_back(spike ? 54 : static_cast<uint8_t>(level - level % 3));
    if (random() % 50 == 0) threshold = static_cast<uint8_t>(random() % 55);
    series.thresholds.push_back(threshold);
  }
  return series;
}

TEST(EventDetector, EqualsTheWholeSeriesRuleOnRandomSeries) {
  std::mt19937 random(18);
  for (int round = 0; round < 400; ++round) {
    const int length = 1 + static_cast<int>(random() % 400);
    const int window = static_cast<int>(random() % 30);
    const RandomSeries s = MakeSeries(random, length);
    ASSERT_EQ(Detect(s.likeness, s.thresholds, window),
              DetectWhole(s.likeness, s.thresholds, window))
        << "round " << round << " window " << window;
  }
}

// Exclusive over several Slots with a threshold each: the records of the whole-series rule
// that no other Slot's record within the window outranks, in the order of their peaks.
TEST(EventDetector, ExclusiveEqualsTheWholeSeriesRuleOnRandomSlots) {
  std::mt19937 random(24);
  for (int round = 0; round < 200; ++round) {
    const int length = 1 + static_cast<int>(random() % 300);
    const int window = static_cast<int>(random() % 20);
    const std::size_t slots = 1 + random() % 4;
    std::vector<RandomSeries> series;
    for (std::size_t s = 0; s < slots; ++s) series.push_back(MakeSeries(random, length));

    std::vector<SoundEvent> all;
    for (std::size_t s = 0; s < slots; ++s) {
      const std::vector<SoundEvent> mine =
          DetectWhole(series[s].likeness, series[s].thresholds, window, static_cast<uint8_t>(s));
      all.insert(all.end(), mine.begin(), mine.end());
    }
    std::vector<SoundEvent> expected;
    for (const SoundEvent& e : all) {
      const bool outranked = std::any_of(all.begin(), all.end(), [&](const SoundEvent& o) {
        return o.slot != e.slot && o.peak_likeness > e.peak_likeness &&
               std::abs(o.peak_samples - e.peak_samples) <= window * kBlock;
      });
      if (!outranked) expected.push_back(e);
    }
    std::sort(expected.begin(), expected.end(), [](const SoundEvent& a, const SoundEvent& b) {
      return a.peak_samples != b.peak_samples ? a.peak_samples < b.peak_samples : a.slot < b.slot;
    });

    std::vector<SoundEvent> got;
    EventDetector detector(
        window * kBlock, [&got](const SoundEvent& e) { got.push_back(e); }, true);
    const std::vector<uint8_t> patterns(slots, 7);
    for (int i = 0; i < length; ++i) {
      std::vector<uint8_t> likeness, thresholds;
      for (const RandomSeries& s : series) {
        likeness.push_back(s.likeness[i]);
        thresholds.push_back(s.thresholds[i]);
      }
      detector.Step(PositionOf(static_cast<std::size_t>(i)), likeness, patterns, thresholds);
    }
    detector.Finish();
    ASSERT_EQ(got, expected) << "round " << round << " window " << window;
  }
}

// The exclusive rule over a whole set of records: those no other Slot's record within the
// window outranks.
std::vector<SoundEvent> ExclusiveWhole(const std::vector<SoundEvent>& all, int window_turns) {
  std::vector<SoundEvent> kept;
  for (const SoundEvent& e : all) {
    const bool outranked = std::any_of(all.begin(), all.end(), [&](const SoundEvent& o) {
      return o.slot != e.slot && o.peak_likeness > e.peak_likeness &&
             std::abs(o.peak_samples - e.peak_samples) <= window_turns * kBlock;
    });
    if (!outranked) kept.push_back(e);
  }
  return kept;
}

bool ByPeakSlotView(const SoundEvent& a, const SoundEvent& b) {
  if (a.peak_samples != b.peak_samples) return a.peak_samples < b.peak_samples;
  if (a.slot != b.slot) return a.slot < b.slot;
  return a.view < b.view;
}

// Several Slots in up to three views, each view with a speed of its own on each turn and a
// threshold of its own: the streamed records equal the whole-series rule per series, then
// the greedy merge over each Slot's views (written out plainly), then the exclusive rule.
// A record streamed before the end came out only once no later step could change it.
TEST(EventDetector, ViewsStreamedEqualTheWholeSeriesRulesOnRandomSeries) {
  std::mt19937 random(25);
  const double speeds[] = {1.0, 0.98, 1.02};
  std::size_t streamed_early = 0;
  for (int round = 0; round < 200; ++round) {
    const int length = 1 + static_cast<int>(random() % 300);
    const int window = static_cast<int>(random() % 20);
    const std::size_t slots = 1 + random() % 3;
    const std::size_t views = 1 + random() % 3;
    const bool exclusive = random() % 2 == 0;
    std::vector<RandomSeries> series;
    std::vector<std::vector<double>> speed;  // the speed that peaks, per series and turn
    for (std::size_t s = 0; s < slots * views; ++s) {
      series.push_back(MakeSeries(random, length));
      speed.emplace_back();
      for (int i = 0; i < length; ++i) speed.back().push_back(speeds[random() % 3]);
    }

    struct Candidate {
      SoundEvent event;
      int margin;
    };
    std::vector<Candidate> candidates;
    for (std::size_t s = 0; s < series.size(); ++s) {
      const auto slot = static_cast<uint8_t>(s / views);
      for (SoundEvent e : DetectWhole(series[s].likeness, series[s].thresholds, window, slot)) {
        const auto peak_turn = static_cast<std::size_t>((e.peak_samples + 1) / kBlock - 1);
        e.view = static_cast<EventView>(s % views);
        e.speed = speed[s][peak_turn];
        candidates.push_back({e, int{e.peak_likeness} - int{series[s].thresholds[peak_turn]}});
      }
    }
    // Greedy: the best left is kept, the rest of its Slot within the window dropped.
    std::vector<SoundEvent> merged;
    while (!candidates.empty()) {
      const auto best = std::min_element(candidates.begin(), candidates.end(),
                                         [](const Candidate& a, const Candidate& b) {
                                           if (a.margin != b.margin) return a.margin > b.margin;
                                           if (a.event.view != b.event.view)
                                             return a.event.view < b.event.view;
                                           return a.event.peak_samples < b.event.peak_samples;
                                         });
      const SoundEvent kept = best->event;
      merged.push_back(kept);
      std::erase_if(candidates, [&](const Candidate& c) {
        return c.event.slot == kept.slot &&
               std::abs(c.event.peak_samples - kept.peak_samples) <= window * kBlock;
      });
    }
    std::vector<SoundEvent> expected = exclusive ? ExclusiveWhole(merged, window) : merged;
    std::sort(expected.begin(), expected.end(), ByPeakSlotView);

    std::vector<SoundEvent> got;
    std::vector<SoundEvent> early;  // streamed before the end, with the step that let them out
    int64_t now = 0;
    EventDetector detector(
        window * kBlock,
        [&](const SoundEvent& e) {
          got.push_back(e);
          if (now >= 0) {
            early.push_back(e);
            EXPECT_LT(e.peak_samples + window * kBlock, now) << "round " << round;
          }
        },
        exclusive, views > 1);
    for (int i = 0; i < length; ++i) {
      std::vector<SeriesTurn> turns;
      for (std::size_t s = 0; s < series.size(); ++s) {
        turns.push_back({static_cast<uint8_t>(s / views), static_cast<EventView>(s % views),
                         series[s].likeness[i], 7, series[s].thresholds[i], speed[s][i], true});
      }
      now = PositionOf(static_cast<std::size_t>(i));
      detector.Step(now, turns);
    }
    now = -1;
    detector.Finish();
    std::sort(got.begin(), got.end(), ByPeakSlotView);
    ASSERT_EQ(got, expected) << "round " << round << " window " << window << " views " << views
                             << " exclusive " << exclusive;
    streamed_early += early.size();
  }
  // The merge and the exclusive choice let records out during the run, not all at the end.
  EXPECT_GT(streamed_early, 0u);
}

TEST(EventDetector, ExclusiveKeepsTheHigherOfTwoSlotsAndBothOnATie) {
  std::vector<SoundEvent> events;
  EventDetector detector(
      2 * kBlock, [&events](const SoundEvent& e) { events.push_back(e); }, true);
  // Slot 1 answers slot 0's sound lower one turn later; then both reach 54 together.
  const std::vector<std::vector<uint8_t>> steps = {{10, 10}, {50, 10}, {10, 40}, {10, 10},
                                                   {10, 10}, {10, 10}, {10, 10}, {10, 10},
                                                   {54, 54}, {10, 10}, {10, 10}};
  const std::vector<uint8_t> patterns = {3, 9};
  for (std::size_t i = 0; i < steps.size(); ++i)
    detector.Step(PositionOf(i), steps[i], patterns, 32);
  detector.Finish();
  const std::vector<SoundEvent> expected = {
      {3, 0, PositionOf(1), PositionOf(1), PositionOf(1), 50},
      {3, 0, PositionOf(8), PositionOf(8), PositionOf(8), 54},
      {9, 1, PositionOf(8), PositionOf(8), PositionOf(8), 54},
  };
  EXPECT_EQ(events, expected);
}

}  // namespace
}  // namespace sonotrace::host

namespace sonotrace::host {
namespace {

TEST(EventDetector, ARecordBelowItsMinimumConsistencyIsNotMadeAndTheNextOneIsKept) {
  // Two sounds six turns apart, window 4: peaks at turns 3 and 9, whose records read the
  // consistency of turns 6 and 12. The first one's extent reaches turn 6, which bounds the
  // second one's start only when the first is made.
  std::vector<uint8_t> likeness = {10, 33, 35, 40, 34, 10, 33, 10, 34, 45, 36};
  likeness.resize(30, 10);
  const auto consistency_of_turn = [](std::size_t turn) {
    return turn == 6 ? 10 : turn == 12 ? 50 : static_cast<int>(turn);
  };
  const struct {
    int minimum;
    std::vector<std::pair<Turns, int>> expected;  // with each record's consistency
  } cases[] = {
      {kNoMinimumConsistency, {{{1, 3, 6, 40}, 10}, {{8, 9, 10, 45}, 50}}},
      {10, {{{1, 3, 6, 40}, 10}, {{8, 9, 10, 45}, 50}}},  // at the minimum is enough
      {11, {{{6, 9, 10, 45}, 50}}},                       // the dropped one bounds nothing
      {51, {}},
  };
  for (const auto& c : cases) {
    std::vector<SoundEvent> events;
    std::vector<int64_t> asked;
    EventDetector detector(4 * kBlock, [&events](const SoundEvent& e) { events.push_back(e); });
    detector.SetConsistency([&](int64_t position, uint8_t slot) {
      EXPECT_EQ(slot, 0);
      asked.push_back(position);
      return consistency_of_turn(static_cast<std::size_t>((position + 1) / kBlock - 1));
    });
    for (std::size_t i = 0; i < likeness.size(); ++i) {
      const SeriesTurn turn{
          .likeness = likeness[i], .pattern = 7, .threshold = 32, .minimum_consistency = c.minimum};
      detector.Step(PositionOf(i), std::span(&turn, 1));
    }
    detector.Finish();
    std::vector<SoundEvent> expected;
    for (const auto& [turns, consistency] : c.expected) {
      expected.push_back(At(turns));
      expected.back().consistency = consistency;
    }
    EXPECT_EQ(events, expected) << "minimum " << c.minimum;
    // Asked only where a peak three turns back could be: from the first turn at or above
    // the threshold to three turns and twice the window (8 turns) after the last (turn 10).
    std::vector<int64_t> near;
    for (std::size_t i = 1; i <= 21; ++i) near.push_back(PositionOf(i));
    EXPECT_EQ(asked, near);
  }

  // Two equal tops eight turns apart, window 8: the peak is the middle turn 5, below the
  // threshold like the turns around it, and its record still reads turn 8's value.
  {
    std::vector<uint8_t> dip(30, 10);
    dip[1] = dip[9] = 40;
    std::vector<SoundEvent> found;
    EventDetector detector(8 * kBlock, [&found](const SoundEvent& e) { found.push_back(e); });
    detector.SetConsistency([](int64_t position, uint8_t) {
      return static_cast<int>((position + 1) / kBlock - 1);  // the turn's number
    });
    for (std::size_t i = 0; i < dip.size(); ++i) {
      const SeriesTurn turn{.likeness = dip[i], .pattern = 7, .threshold = 32};
      detector.Step(PositionOf(i), std::span(&turn, 1));
    }
    detector.Finish();
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].peak_samples, PositionOf(5));
    EXPECT_EQ(found[0].consistency, std::optional<int>(8));
  }

  // The input ends two turns after the peak: the record reads the last turn's.
  std::vector<SoundEvent> events;
  EventDetector detector(4 * kBlock, [&events](const SoundEvent& e) { events.push_back(e); });
  detector.SetConsistency([](int64_t position, uint8_t) { return static_cast<int>(position); });
  const std::vector<uint8_t> ending = {10, 40, 35, 20};
  for (std::size_t i = 0; i < ending.size(); ++i) {
    const SeriesTurn turn{.likeness = ending[i], .pattern = 7, .threshold = 32};
    detector.Step(PositionOf(i), std::span(&turn, 1));
  }
  detector.Finish();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].consistency, std::optional<int>(static_cast<int>(PositionOf(3))));
}

}  // namespace
}  // namespace sonotrace::host
