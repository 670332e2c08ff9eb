/*
 * Keeps queued actions in slots and orders them through a min-heap of small (due, id) entries, so
 * restoring the order moves entries and never the actions. An entry finds its slot through the low
 * bits of its id, and the slot records the entry's heap index, which lets Cancel reach it without
 * a search. Place keeps both directions in step whenever an entry moves, and cancelling and
 * running both take events out through Remove.
 */
#include "platform/core/event_queue.h"

#include <cstddef>
#include <stdexcept>
#include <utility>

namespace sonotrace::platform {

EventQueue::EventId EventQueue::Schedule(MachineTime due, Action action) {
  uint32_t slot = free_slot_;
  if (slot != kNoSlot) {
    free_slot_ = slots_[slot].next_free;
  } else {
    if (slots_.size() >= kMaxQueued) throw std::length_error("too many queued events");
    slot = static_cast<uint32_t>(slots_.size());
    slots_.emplace_back();
  }
  // The third event, put in slot 0, gets 3 << 24 = 0x3000000; comparing ids therefore compares
  // sequences first.
  const EventId id = (next_sequence_++ << kSlotBits) | slot;
  slots_[slot].action = std::move(action);
  slots_[slot].id = id;
  heap_.emplace_back();
  SiftUp(static_cast<uint32_t>(heap_.size() - 1), Entry{due, id});
  return id;
}

void EventQueue::Cancel(EventId id) {
  const EventId slot = id & kSlotMask;
  // A reused slot carries a newer id, so a stale one fails the match; 0 is refused first because
  // free slots hold it.
  if (id == 0 || slot >= slots_.size() || slots_[slot].id != id) return;
  Remove(slots_[slot].heap_index);
}

std::optional<MachineTime> EventQueue::NextDueOtherThan(EventId id) const {
  if (heap_.empty()) return std::nullopt;
  if (heap_.front().id != id) return heap_.front().due;
  std::optional<MachineTime> next;
  for (std::size_t child = 1; child <= 2 && child < heap_.size(); ++child) {
    if (!next || heap_[child].due < *next) next = heap_[child].due;
  }
  return next;
}

void EventQueue::RunDueFrom(MachineTime now) {
  while (!heap_.empty() && heap_.front().due <= now) {
    // Out of the queue before it runs: the action may schedule and cancel (its own id is
    // then unknown).
    const Action action = Remove(0);
    // Held in a local, the action stays put even if it schedules an event that makes slots_ grow.
    action();
  }
}

EventQueue::Action EventQueue::Remove(uint32_t index) {
  const uint32_t slot = static_cast<uint32_t>(heap_[index].id & kSlotMask);
  Action action = std::move(slots_[slot].action);
  slots_[slot].action = nullptr;
  slots_[slot].id = 0;
  slots_[slot].next_free = free_slot_;
  free_slot_ = slot;
  const Entry last = heap_.back();
  heap_.pop_back();
  // If index equals the new size, the removed entry was itself the last and leaves no gap.
  if (index < heap_.size()) {
    // The last entry takes the freed place and moves whichever way restores the order.
    if (index > 0 && last.Before(heap_[(index - 1) / 2])) {
      SiftUp(index, last);
    } else {
      SiftDown(index, last);
    }
  }
  return action;
}

void EventQueue::Place(uint32_t index, const Entry& entry) {
  heap_[index] = entry;
  slots_[entry.id & kSlotMask].heap_index = index;
}

void EventQueue::SiftUp(uint32_t index, Entry entry) {
  // Later parents drop into the gap, and the entry is written once, where the gap ends.
  while (index > 0) {
    const uint32_t parent = (index - 1) / 2;
    if (!entry.Before(heap_[parent])) break;
    Place(index, heap_[parent]);
    index = parent;
  }
  Place(index, entry);
}

void EventQueue::SiftDown(uint32_t index, Entry entry) {
  const auto size = static_cast<uint32_t>(heap_.size());
  for (;;) {
    uint32_t child = 2 * index + 1;
    if (child >= size) break;
    // The earlier child must move up, or it would end below its later sibling.
    if (child + 1 < size && heap_[child + 1].Before(heap_[child])) ++child;
    if (!heap_[child].Before(entry)) break;
    Place(index, heap_[child]);
    index = child;
  }
  Place(index, entry);
}

}  // namespace sonotrace::platform
