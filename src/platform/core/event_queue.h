// Events of the virtual PC's devices, run in order of (due time, sequence).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <unordered_map>

#include "platform/core/time.h"

namespace sonotrace::platform {

class EventQueue {
 public:
  using EventId = uint64_t;
  using Action = std::function<void()>;

  // Queues `action` to run once when the machine reaches `due`. Events are never dropped.
  EventId Schedule(MachineTime due, Action action);
  // Removes a queued event; unknown or already-run ids are ignored.
  void Cancel(EventId id);
  // The earliest due time, if any event is queued.
  std::optional<MachineTime> NextDue() const;
  // Runs every event due at or before `now`, earliest first; events an action schedules for
  // a time at or before `now` run in the same call.
  void RunDue(MachineTime now);
  bool empty() const { return order_.empty(); }

 private:
  struct Key {
    MachineTime due = 0;
    EventId id = 0;
    friend auto operator<=>(const Key&, const Key&) = default;
  };
  std::set<Key> order_;
  std::unordered_map<EventId, std::pair<MachineTime, Action>> actions_;
  EventId next_id_ = 1;
};

}  // namespace sonotrace::platform
