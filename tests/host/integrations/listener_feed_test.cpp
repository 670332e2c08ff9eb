/*
 * Checks the records handed to listeners, as JSON and as local time text, and when the feed hands
 * them on. The record tests fill an event by hand and read back its JSON, or format one fixed
 * instant in several time zones. The feed test drives a ListenerFeed through callbacks that read
 * local variables, so changing a variable changes what the feed sees at its next call. A recording
 * sink keeps what arrives, and the counts show which calls led to a new state.
 */
#include "host/integrations/listener_feed.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <regex>
#include <vector>

namespace sonotrace::host::integrations {
namespace {

struct RecordingSink : ListenerSink {
  std::vector<ListenerEvent> events;
  std::vector<ListenerCoincidence> coincidences;
  std::vector<ListenerState> states;
  void OnEvent(const ListenerEvent& event) override { events.push_back(event); }
  void OnCoincidence(const ListenerCoincidence& c) override { coincidences.push_back(c); }
  void OnState(const ListenerState& state) override { states.push_back(state); }
};

TEST(ListenerRecordsTest, AnEventCarriesTheEventsRecordAndWhatAListenerAdds) {
  ListenerEvent event;
  event.event = {.pattern = 7,
                 .slot = 2,
                 .start_samples = 100,
                 .peak_samples = 6144,
                 .end_samples = 7000,
                 .peak_likeness = 40};
  event.remark = "Дверь \"front\"";
  event.time = "2027-01-02T10:00:00.000+00:00";
  event.input = "door.wav";
  const nlohmann::ordered_json json = ToJson(event);
  EXPECT_EQ(json["type"], "event");
  EXPECT_EQ(json["pattern"], 7);
  EXPECT_EQ(json["slot"], 2);
  EXPECT_EQ(json["peak_samples"], 6144);
  EXPECT_DOUBLE_EQ(json["peak_seconds"].get<double>(), 1.0);
  EXPECT_EQ(json["peak_likeness"], 40);
  EXPECT_EQ(json["remark"], "Дверь \"front\"");
  EXPECT_EQ(json["time"], event.time);
  EXPECT_EQ(json["input"], "door.wav");
  // The view appears only once with_view is set, so a plain run's record stays without that key.
  EXPECT_FALSE(json.contains("view"));

  // A run with extra event views names the view and speed that heard it, as --events does.
  event.with_view = true;
  event.event.view = EventView::kMasked;
  event.event.speed = 1.02;
  const nlohmann::ordered_json viewed = ToJson(event);
  EXPECT_EQ(viewed["view"], "masked");
  EXPECT_DOUBLE_EQ(viewed["speed"].get<double>(), 1.02);
  EXPECT_EQ(viewed["remark"], event.remark);
}

TEST(ListenerRecordsTest, LocalTimeIsIsoWithTheZonesOffset) {
  const char* old = std::getenv("TZ");
  // Copied before the loop, because setenv may invalidate the text getenv pointed to; afterwards
  // the old pointer only tells whether TZ was set at all.
  const std::string saved = old ? old : "";
  struct Case {
    const char* zone;
    const char* expected;
  };
  // 2027-01-02 19:41:59.250 UTC.
  const auto when = std::chrono::system_clock::time_point(std::chrono::milliseconds(1798918919250));
  // POSIX zone strings count hours west of UTC as positive, so XST-5:30 is +05:30 and carries
  // 19:41 over to 01:11 the next day, while YST3 is -03:00.
  for (const Case& c : {Case{"UTC0", "2027-01-02T19:41:59.250+00:00"},
                        Case{"XST-5:30", "2027-01-03T01:11:59.250+05:30"},
                        Case{"YST3", "2027-01-02T16:41:59.250-03:00"}}) {
    setenv("TZ", c.zone, 1);
    tzset();
    EXPECT_EQ(IsoLocalTime(when), c.expected) << c.zone;
  }
  if (old) {
    setenv("TZ", saved.c_str(), 1);
  } else {
    unsetenv("TZ");
  }
  // Makes the C library take up the restored zone, so later tests in this process don't run in
  // YST3.
  tzset();
}

TEST(ListenerFeedTest, StateIsHandedOnOnlyWhenItChanges) {
  int64_t read = 0;
  uint64_t lost = 0;
  ListenerFeed feed({.samples_read = [&] { return read; },
                     .lost_samples = [&] { return lost; },
                     .input_name = [](uint8_t) { return std::string("in.wav"); }},
                    6144);
  RecordingSink sink;
  feed.AddSink(&sink);
  const uint8_t likeness[] = {3};
  for (int step = 0; step < 5; ++step) {
    read += 256;
    feed.ComparisonStep(likeness);
  }
  ASSERT_EQ(sink.states.size(), 1u);  // listening began; the position alone is no change
  EXPECT_TRUE(sink.states[0].listening);
  // Neither the position nor the likeness changes here, so the loss count alone must bring the
  // second state.
  lost = 10;
  feed.ComparisonStep(likeness);
  ASSERT_EQ(sink.states.size(), 2u);
  EXPECT_EQ(sink.states[1].lost_samples, 10u);
  feed.MainScreenShown();
  ASSERT_EQ(sink.states.size(), 3u);
  EXPECT_FALSE(sink.states[2].listening);

  // 6244 samples hold 24 whole blocks of 256, which end at 6144, so the last sample is 6143.
  read = 6144 + 100;
  feed.Coincidence(0, 4, 40);
  ASSERT_EQ(sink.coincidences.size(), 1u);
  EXPECT_EQ(sink.coincidences[0].position_samples, 6143);  // the last sample of a whole block
  const nlohmann::ordered_json json = ToJson(sink.coincidences[0]);
  EXPECT_EQ(json["type"], "coincidence");
  EXPECT_DOUBLE_EQ(json["seconds"].get<double>(), 1.0);
}

}  // namespace
}  // namespace sonotrace::host::integrations
