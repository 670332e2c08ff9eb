/*
 * Turns the program's observer calls and the decided events into records for the sinks, and those
 * records into JSON. State reads the program's settings afresh, and Publish passes the result on
 * only when it differs from the last one sent. That last copy also supplies the settings once the
 * program is gone. ComparisonStep, the busiest path, compares a small key before it builds a
 * state. Nothing here takes a lock, so the calls that change the feed must not overlap with
 * others.
 */
#include "host/integrations/listener_feed.h"

#include <time.h>

#include <cmath>
#include <cstdio>

#include "host/cli/cp866.h"
#include "host/outputs/block_position.h"
#include "host/outputs/event_report.h"
#include "program/program.h"

namespace sonotrace::host::integrations {
namespace {

// Rounds to whole milliseconds: 1000 samples at 6144 Hz are 162.76 ms, which gives 0.163. The rate
// must not be 0.
double Seconds(int64_t samples, int rate_hz) {
  return std::round(static_cast<double>(samples) * 1000.0 / static_cast<double>(rate_hz)) / 1000.0;
}

std::string SourceName(uint8_t source) {
  switch (source) {
    case kSourceCd:
      return "cd";
    case kSourceMicrophone:
      return "microphone";
    default:
      return "line";
  }
}

}  // namespace

// Only input_samples is left out. It grows as input is read, so comparing it would turn nearly
// every state into a change.
bool ListenerState::SameAs(const ListenerState& other) const {
  return listening == other.listening && source == other.source && input == other.input &&
         threshold == other.threshold && patterns == other.patterns && remarks == other.remarks &&
         lost_samples == other.lost_samples;
}

nlohmann::ordered_json ToJson(const ListenerEvent& event) {
  nlohmann::ordered_json json = EventRecord(event.event, event.rate_hz, event.with_view);
  json["remark"] = event.remark;
  json["time"] = event.time;
  json["input"] = event.input;
  return json;
}

nlohmann::ordered_json ToJson(const ListenerCoincidence& coincidence) {
  nlohmann::ordered_json json;
  json["type"] = "coincidence";
  json["slot"] = coincidence.slot;
  json["pattern"] = coincidence.pattern;
  json["likeness"] = coincidence.likeness;
  json["position_samples"] = coincidence.position_samples;
  json["seconds"] = Seconds(coincidence.position_samples, coincidence.rate_hz);
  json["remark"] = coincidence.remark;
  json["time"] = coincidence.time;
  return json;
}

nlohmann::ordered_json ToJson(const ListenerState& state) {
  nlohmann::ordered_json json;
  json["type"] = "state";
  json["listening"] = state.listening;
  json["source"] = state.source;
  json["input"] = state.input;
  json["threshold"] = state.threshold;
  json["patterns"] = state.patterns;
  json["input_samples"] = state.input_samples;
  json["lost_samples"] = state.lost_samples;
  return json;
}

std::string IsoLocalTime(std::chrono::system_clock::time_point when) {
  const auto since = when.time_since_epoch();
  const std::time_t seconds = std::chrono::duration_cast<std::chrono::seconds>(since).count();
  // Both parts are cut from the same `since`, so they belong together: 1500 ms gives 1 second and
  // 500 here.
  const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(since).count() % 1000;
  std::tm local{};
  localtime_r(&seconds, &local);
  char date[32];
  std::strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%S", &local);
  const long offset_minutes = local.tm_gmtoff / 60;
  // The sign is printed apart from the digits because the hours alone can lose it: -30 minutes
  // divided by 60 is 0. An offset of -12600 seconds becomes -210 minutes and prints as -03:30.
  const long magnitude = offset_minutes < 0 ? -offset_minutes : offset_minutes;
  char text[64];
  std::snprintf(text, sizeof text, "%s.%03d%c%02ld:%02ld", date, static_cast<int>(millis),
                offset_minutes < 0 ? '-' : '+', magnitude / 60, magnitude % 60);
  return text;
}

ListenerFeed::ListenerFeed(Sources sources, int rate_hz)
    : sources_(std::move(sources)), rate_hz_(rate_hz) {}

// Setting a program publishes nothing; the first step or main screen does that. Clearing it during
// a comparison publishes one last state, with listening false and the settings taken from `last_`,
// since `program_` is already null when State runs.
void ListenerFeed::Watch(const Program* program) {
  program_ = program;
  if (program == nullptr && listening_) {
    listening_ = false;
    last_step_key_.reset();
    Publish(State());
  }
}

std::string ListenerFeed::RemarkOf(uint8_t pattern) const {
  // Patterns count from 1 and the catalogue from 0, so pattern 1 reads remarks[0]. Pattern 0, a
  // number above kPatternCount or a missing program gives an empty remark.
  if (program_ == nullptr || pattern < 1 || pattern > kPatternCount) return "";
  const Remark& remark = program_->catalogue.remarks[pattern - 1];
  const std::string_view bytes(reinterpret_cast<const char*>(remark.chars.data()),
                               std::min<std::size_t>(remark.length, remark.chars.size()));
  return Cp866ToUtf8(bytes);
}

ListenerState ListenerFeed::State() const {
  ListenerState state;
  state.listening = listening_;
  if (sources_.samples_read) state.input_samples = sources_.samples_read();
  if (sources_.lost_samples) state.lost_samples = sources_.lost_samples();
  if (program_ != nullptr) {
    const Settings& settings = program_->settings;
    state.source = SourceName(settings.source);
    if (sources_.input_name) state.input = sources_.input_name(settings.source);
    state.threshold = settings.threshold;
    // The count is capped at the array's size, so a larger compare_count cannot read past its end.
    const std::size_t count =
        std::min<std::size_t>(settings.compare_count, settings.compare_numbers.size());
    for (std::size_t slot = 0; slot < count; ++slot) {
      state.patterns.push_back(settings.compare_numbers[slot]);
      state.remarks.push_back(RemarkOf(settings.compare_numbers[slot]));
    }
  } else {
    // Without a program the settings come from the last published state, and are still the
    // defaults if none was published.
    state.source = last_.source;
    state.input = last_.input;
    state.threshold = last_.threshold;
    state.patterns = last_.patterns;
    state.remarks = last_.remarks;
  }
  return state;
}

void ListenerFeed::Publish(ListenerState state) {
  // `published_` lets the first state through even when it equals the default `last_`; otherwise
  // the sinks would never hear of it.
  if (published_ && state.SameAs(last_)) return;
  last_ = state;
  published_ = true;
  for (ListenerSink* sink : sinks_) sink->OnState(last_);
}

void ListenerFeed::Event(const SoundEvent& event) {
  if (sinks_.empty()) return;
  ListenerEvent record;
  record.event = event;
  record.rate_hz = rate_hz_;
  record.with_view = name_views_;
  record.remark = RemarkOf(event.pattern);
  record.time = IsoLocalTime(std::chrono::system_clock::now());
  // An event may be decided after the program has ended; it then carries the input name last
  // published.
  record.input = program_ != nullptr && sources_.input_name
                     ? sources_.input_name(program_->settings.source)
                     : last_.input;
  for (ListenerSink* sink : sinks_) sink->OnEvent(record);
}

void ListenerFeed::ComparisonStep(std::span<const uint8_t> /*likeness*/) {
  if (sinks_.empty()) return;
  // A scan runs thousands of steps a second: the state is made anew only when what a step
  // can change has changed (remarks change only on the main screen, which publishes anew).
  StepKey key;
  if (program_ != nullptr) {
    const Settings& settings = program_->settings;
    // The loss count starts at 0 and is filled in below, because it comes from the sources and is
    // known without a program too.
    key = {settings.source, settings.threshold, settings.compare_count, settings.compare_numbers,
           0};
  }
  if (sources_.lost_samples) key.lost_samples = sources_.lost_samples();
  // MainScreenShown and Watch(nullptr) clear both `listening_` and the key, so the first step
  // after either gets past this line even with unchanged settings.
  if (listening_ && published_ && last_step_key_ == key) return;
  // Must be set before State(), which copies it into the record.
  listening_ = true;
  last_step_key_ = key;
  Publish(State());
}

void ListenerFeed::Coincidence(uint8_t slot, uint8_t pattern, uint8_t likeness) {
  if (sinks_.empty()) return;
  ListenerCoincidence record;
  record.slot = slot;
  record.pattern = pattern;
  record.likeness = likeness;
  record.position_samples = BlockEndPosition(sources_.samples_read ? sources_.samples_read() : 0);
  record.rate_hz = rate_hz_;
  record.remark = RemarkOf(pattern);
  record.time = IsoLocalTime(std::chrono::system_clock::now());
  for (ListenerSink* sink : sinks_) sink->OnCoincidence(record);
}

void ListenerFeed::MainScreenShown() {
  if (sinks_.empty()) return;
  listening_ = false;
  // The key holds no remarks. Dropping it makes the next step build a full state, whatever was
  // edited on this screen.
  last_step_key_.reset();
  Publish(State());
}

}  // namespace sonotrace::host::integrations
