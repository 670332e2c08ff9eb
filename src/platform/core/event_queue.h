// Events of the virtual PC's devices, run in order of (due time, sequence).
//
// A binary heap of (due, id) over slots that hold the actions: scheduling, cancelling and
// running take no allocation once the queue has seen its largest size, and the check
// whether anything is due (made at every Pc call) is one comparison.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "platform/core/time.h"

namespace sonotrace::platform {

class EventQueue {
 public:
  // The scheduling sequence in the high bits, the slot in the low ones: never 0, never
  // reused, and ordered as the events were scheduled.
  using EventId = uint64_t;
  using Action = std::function<void()>;
  // How many events may be queued at once.
  static constexpr uint32_t kMaxQueued = 1u << 24;

  // Queues `action` to run once when the machine reaches `due`. Events are never dropped
  // (more than kMaxQueued at once throws std::length_error).
  EventId Schedule(MachineTime due, Action action);
  // Removes a queued event; unknown or already-run ids are ignored.
  void Cancel(EventId id);
  // The earliest due time, if any event is queued.
  std::optional<MachineTime> NextDue() const {
    if (heap_.empty()) return std::nullopt;
    return heap_.front().due;
  }
  // The earliest due time of the events other than `id`, when `id` is the earliest one
  // (else simply the earliest): the second entry of the heap is one of the root's children.
  std::optional<MachineTime> NextDueOtherThan(EventId id) const;
  // Runs every event due at or before `now`, earliest first; events an action schedules for
  // a time at or before `now` run in the same call.
  void RunDue(MachineTime now) {
    if (!heap_.empty() && heap_.front().due <= now) RunDueFrom(now);
  }
  bool empty() const { return heap_.empty(); }

 private:
  static constexpr int kSlotBits = 24;
  static constexpr EventId kSlotMask = (EventId{1} << kSlotBits) - 1;
  static constexpr uint32_t kNoSlot = UINT32_MAX;

  struct Entry {
    MachineTime due = 0;
    EventId id = 0;
    bool Before(const Entry& other) const {
      return due < other.due || (due == other.due && id < other.id);
    }
  };
  struct Slot {
    Action action;
    EventId id = 0;                // 0 while free
    uint32_t heap_index = 0;       // where its entry is while queued
    uint32_t next_free = kNoSlot;  // the free list, while free
  };

  void RunDueFrom(MachineTime now);
  // Removes the heap entry at `index` and frees its slot; returns the slot's action.
  Action Remove(uint32_t index);
  void Place(uint32_t index, const Entry& entry);
  void SiftUp(uint32_t index, Entry entry);
  void SiftDown(uint32_t index, Entry entry);

  std::vector<Entry> heap_;
  std::vector<Slot> slots_;
  uint32_t free_slot_ = kNoSlot;
  uint64_t next_sequence_ = 1;
};

}  // namespace sonotrace::platform
