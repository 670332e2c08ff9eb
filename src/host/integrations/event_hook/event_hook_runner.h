// --on-event: the user's command run for every event, never through a shell. Each run gets
// the event's JSON on standard input and its fields as SONOTRACE_... environment variables;
// at most `jobs` run at once and each is ended (its whole process group) after its time
// limit. Events wait in a bounded queue and a thread of its own starts the commands, so the
// comparison never waits for one; a run that fails is said on standard error with its exit
// status and the first line of its standard error.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "host/integrations/listener_feed.h"

namespace sonotrace::host::integrations {

// The variables a command gets for `record`: SONOTRACE_<KEY> for each field (strings as
// they are, numbers as JSON writes them) and SONOTRACE_EVENT, the whole record.
std::vector<std::string> EventVariables(const nlohmann::ordered_json& record);

class EventHookRunner final : public ListenerSink {
 public:
  // Events that wait for a free job; more are dropped and counted.
  static constexpr std::size_t kQueueEvents = 1024;

  struct Options {
    std::vector<std::string> command;
    int jobs = 4;
    std::chrono::milliseconds time_limit{10'000};
    std::size_t queue_events = kQueueEvents;
    // Variables of this process that a command must not see (the broker's password).
    std::vector<std::string> hidden_variables;
  };
  using Say = std::function<void(const std::string& line)>;

  explicit EventHookRunner(Options options, Say say);
  ~EventHookRunner() override;
  EventHookRunner(const EventHookRunner&) = delete;
  EventHookRunner& operator=(const EventHookRunner&) = delete;

  void OnEvent(const ListenerEvent& event) override;
  // Runs what is still queued, waits for every run to end (each within its limit) and stops.
  void Stop();

  uint64_t dropped() const;

 private:
  struct Job;
  void Work();
  void StartJob(const ListenerEvent& event, std::vector<Job>& running);
  void Finish(Job& job, int status);

  Options options_;
  Say say_;
  std::vector<std::string> environment_;  // this process's, without the hidden variables
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<ListenerEvent> queue_;
  uint64_t dropped_ = 0;
  bool drop_said_ = false;
  bool stopping_ = false;
  std::thread worker_;
};

}  // namespace sonotrace::host::integrations
