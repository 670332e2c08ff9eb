#include "platform/core/event_queue.h"

#include <utility>

namespace sonotrace::platform {

EventQueue::EventId EventQueue::Schedule(MachineTime due, Action action) {
  const EventId id = next_id_++;
  order_.insert(Key{due, id});
  actions_.emplace(id, std::make_pair(due, std::move(action)));
  return id;
}

void EventQueue::Cancel(EventId id) {
  auto it = actions_.find(id);
  if (it == actions_.end()) return;
  order_.erase(Key{it->second.first, id});
  actions_.erase(it);
}

std::optional<MachineTime> EventQueue::NextDue() const {
  if (order_.empty()) return std::nullopt;
  return order_.begin()->due;
}

void EventQueue::RunDue(MachineTime now) {
  while (!order_.empty() && order_.begin()->due <= now) {
    const Key key = *order_.begin();
    order_.erase(order_.begin());
    auto it = actions_.find(key.id);
    Action action = std::move(it->second.second);
    actions_.erase(it);
    action();
  }
}

}  // namespace sonotrace::platform
