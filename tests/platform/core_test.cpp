// The core pieces: the event queue's order, the port bus and conventional memory.
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "platform/core/event_queue.h"
#include "platform/core/physical_memory.h"
#include "platform/core/port_bus.h"

namespace sonotrace::platform {
namespace {

TEST(EventQueue, RunsByDueTimeThenBySchedulingOrder) {
  EventQueue queue;
  std::vector<std::string> ran;
  queue.Schedule(30, [&] { ran.push_back("c"); });
  queue.Schedule(10, [&] { ran.push_back("a1"); });
  queue.Schedule(10, [&] { ran.push_back("a2"); });
  queue.Schedule(20, [&] { ran.push_back("b"); });
  EXPECT_EQ(queue.NextDue(), std::optional<MachineTime>(10));
  // The limit of RunDue is inclusive: 9 lies just before the earliest event, so nothing runs,
  // while 20 takes b along with both events at 10 and leaves c at 30 queued.
  queue.RunDue(9);
  EXPECT_TRUE(ran.empty());
  queue.RunDue(20);
  EXPECT_EQ(ran, (std::vector<std::string>{"a1", "a2", "b"}));
  EXPECT_EQ(queue.NextDue(), std::optional<MachineTime>(30));
}

TEST(EventQueue, CancelledEventsNeverRunAndUnknownIdsAreIgnored) {
  EventQueue queue;
  int runs = 0;
  const EventQueue::EventId id = queue.Schedule(5, [&] { ++runs; });
  queue.Schedule(6, [&] { ++runs; });
  queue.Cancel(id);
  // Neither the repeated cancel nor the unknown id may disturb the event at 6, so exactly one of
  // the two actions runs.
  queue.Cancel(id);
  queue.Cancel(12345);
  queue.RunDue(100);
  EXPECT_EQ(runs, 1);
  EXPECT_TRUE(queue.empty());
}

TEST(EventQueue, EventsScheduledByAnActionForNowRunInTheSameCall) {
  EventQueue queue;
  std::vector<MachineTime> ran;
  // A periodic action that re-arms from its own due time.
  std::function<void(MachineTime)> arm = [&](MachineTime due) {
    // The due time is captured by value because the parameter is gone when the action runs; arm
    // itself outlives the queue's use of it.
    queue.Schedule(due, [&, due] {
      ran.push_back(due);
      arm(due + 10);
    });
  };
  arm(0);
  // Only the event at 0 is queued when the call starts. Each action adds the next one, so the
  // queue must look again after every action; 40 lies past the limit and stays.
  queue.RunDue(35);
  EXPECT_EQ(ran, (std::vector<MachineTime>{0, 10, 20, 30}));
  EXPECT_EQ(queue.NextDue(), std::optional<MachineTime>(40));
}

TEST(EventQueue, ActionMayCancelALaterEvent) {
  EventQueue queue;
  int later_runs = 0;
  const EventQueue::EventId later = queue.Schedule(20, [&] { ++later_runs; });
  // The cancel happens while RunDue(50) is under way, when the event at 20 is already due, so a
  // list of due events taken at the start would wrongly run it.
  queue.Schedule(10, [&] { queue.Cancel(later); });
  queue.RunDue(50);
  EXPECT_EQ(later_runs, 0);
}

// The queue as it was first written (an ordered set of keys and a map of actions): the
// rule the heap must keep, in every order of scheduling, cancelling and running.
class ReferenceQueue {
 public:
  using EventId = uint64_t;
  EventId Schedule(MachineTime due, std::function<void()> action) {
    const EventId id = next_id_++;
    // Ids count upwards, so ordering the pairs by due time and then id gives equal due times in
    // scheduling order.
    order_.insert({due, id});
    actions_.emplace(id, std::make_pair(due, std::move(action)));
    return id;
  }
  void Cancel(EventId id) {
    auto it = actions_.find(id);
    // Ids that have run, were cancelled or were never given out are not in the map and end here.
    // For the others the map supplies the due time, without which the key in the set could not be
    // found.
    if (it == actions_.end()) return;
    order_.erase({it->second.first, id});
    actions_.erase(it);
  }
  std::optional<MachineTime> NextDue() const {
    if (order_.empty()) return std::nullopt;
    return order_.begin()->first;
  }
  void RunDue(MachineTime now) {
    while (!order_.empty() && order_.begin()->first <= now) {
      const EventId id = order_.begin()->second;
      // Both entries are removed and the action moved out before it is called, so it can schedule
      // or cancel, even its own id, without destroying the function being run. The loop then
      // starts from the new first entry, which may be an event the action just added.
      order_.erase(order_.begin());
      auto it = actions_.find(id);
      std::function<void()> action = std::move(it->second.second);
      actions_.erase(it);
      action();
    }
  }
  bool empty() const { return order_.empty(); }

 private:
  std::set<std::pair<MachineTime, EventId>> order_;
  std::map<EventId, std::pair<MachineTime, std::function<void()>>> actions_;
  // Starting at 1 leaves 0 as an id that is never valid, which the random test passes to Cancel on
  // purpose.
  EventId next_id_ = 1;
};

// A random life of a queue: events scheduled with many equal due times (some already
// past), cancelled (queued, run, cancelled before, or never valid), and run in steps;
// actions schedule and cancel too. The trace is what ran, in order, and the next due
// time after every step.
template <class Queue>
std::vector<int64_t> RandomQueueTrace(uint32_t seed, int steps, MachineTime spread) {
  // Steps and actions draw from this one generator, so an event run out of turn also shifts the
  // later draws and the traces drift apart. The spread must be at least 1, as it is used as a
  // divisor.
  std::mt19937 rng(seed);
  Queue queue;
  std::vector<typename Queue::EventId> ids;
  std::vector<int64_t> trace;
  MachineTime now = 0;
  constexpr int64_t kStepMark = int64_t{1} << 40;
  std::function<void()> schedule = [&] {
    const auto label = static_cast<int64_t>(ids.size());
    // Due times run from now - 5 to now + spread - 6: a spread of 40 reaches from 5 back to 34
    // ahead, while a spread of 3 gives only past times.
    const MachineTime due = now - 5 + static_cast<MachineTime>(rng() % spread);
    // The label is the event's index in ids, so the trace names events by scheduling order and
    // does not depend on how a queue numbers its ids.
    ids.push_back(0);
    ids[label] = queue.Schedule(due, [&, label] {
      trace.push_back(label);
      const unsigned r = rng() % 6;
      // One action in six schedules another event, fewer than one successor each on average, so
      // the chains die out and the final drain comes to an end.
      if (r == 0) schedule();
      if (r == 1) queue.Cancel(ids[rng() % ids.size()]);
    });
  };
  for (int step = 0; step < steps; ++step) {
    const unsigned op = rng() % 10;
    if (op < 5) {
      schedule();
    } else if (op < 7) {
      // Op 5 picks any id given out so far, whether still queued or not; op 6, or an empty list,
      // cancels the invalid id 0.
      queue.Cancel(ids.empty() || op == 6 ? 0 : ids[rng() % ids.size()]);
    } else {
      // The step can be 0, and always is with a spread of 1; RunDue still has work then, because
      // events may be scheduled in the past.
      now += static_cast<MachineTime>(rng() % (spread / 2 + 1));
      queue.RunDue(now);
    }
    const std::optional<MachineTime> next = queue.NextDue();
    // The mark lifts step entries far above the labels: a next event 3 after now is recorded as
    // 2^40 + 3. An empty queue cancels the mark out and records 0.
    trace.push_back(kStepMark + (next ? *next - now : -kStepMark));
    EXPECT_EQ(queue.empty(), !next.has_value());
  }
  // The largest time drains what is left, including events added by the actions on the way, and
  // their labels end the trace.
  queue.RunDue(std::numeric_limits<MachineTime>::max());
  EXPECT_TRUE(queue.empty());
  return trace;
}

TEST(EventQueue, KeepsTheOrderOfTheReferenceQueueOnRandomSchedules) {
  struct Case {
    uint32_t seed;
    int steps;
    MachineTime spread;  // small: mostly equal due times; large: a deep heap
  };
  // With a spread of 1 every due time is -5, so case 4 tests scheduling order alone.
  for (const Case c : {Case{1, 3000, 3}, Case{2, 3000, 40}, Case{3, 5000, 100'000}, Case{4, 200, 1},
                       Case{5, 20'000, 500}}) {
    SCOPED_TRACE(c.seed);
    const std::vector<int64_t> expected =
        RandomQueueTrace<ReferenceQueue>(c.seed, c.steps, c.spread);
    EXPECT_EQ(RandomQueueTrace<EventQueue>(c.seed, c.steps, c.spread), expected);
  }
}

// Reads reveal the offset they were given, and writes are kept as offset in the high byte and
// value in the low one, so the tests can see the bus's address translation.
class Latch : public PortDevice {
 public:
  uint8_t ReadPort(uint16_t offset) override { return static_cast<uint8_t>(0x40 + offset); }
  void WritePort(uint16_t offset, uint8_t value) override { writes.push_back(offset << 8 | value); }
  std::vector<int> writes;
};

TEST(PortBus, DevicesSeeOffsetsFromTheirFirstPort) {
  DebugLog log;
  PortBus bus(log);
  Latch card;
  bus.Map(0x220, 16, card);
  // 0x22E is offset 0xE from 0x220, hence 0x40 + 0xE; the write to 0x226 below arrives as offset
  // 6.
  EXPECT_EQ(bus.Read(0x22E), 0x4E);
  bus.Write(0x226, 1);
  EXPECT_EQ(card.writes, (std::vector<int>{0x0601}));
  // The mapping covers 0x220 to 0x22F, so these are the ports right after and right before it;
  // unmapped reads give 0xFF.
  EXPECT_EQ(bus.Read(0x230), 0xFF);
  EXPECT_EQ(bus.Read(0x21F), 0xFF);
  bus.Write(0x230, 0);
  EXPECT_EQ(log.Count("read of unmapped port 0x230"), 1u);
  EXPECT_EQ(log.Count("write to unmapped port 0x230"), 1u);
  bus.Unmap(0x220, 16);
  EXPECT_EQ(bus.Read(0x22E), 0xFF);
  // Sixteen ports from 0xFFF8 would end at 0x10007, beyond the last port 0xFFFF.
  EXPECT_THROW(bus.Map(0xFFF8, 16, card), std::out_of_range);
}

TEST(DebugLog, KeepsEachMessageOnceWithACount) {
  DebugLog log;
  // The remainder yields three different texts, so 5000 reports take three entries whose counts
  // add up to 5000.
  for (int i = 0; i < 5000; ++i) log.Report("read of unmapped port " + Hex(0x240 + i % 3));
  EXPECT_EQ(log.messages().size(), 3u);
  EXPECT_EQ(log.CountContaining("unmapped"), 5000u);
  // These texts all differ and exceed the limit on distinct messages: the list stops growing and
  // the overflow counter takes over.
  for (int i = 0; i < 2000; ++i) log.Report("distinct " + std::to_string(i));
  EXPECT_EQ(log.messages().size(), DebugLog::kMaxDistinctMessages);
  EXPECT_GT(log.overflow(), 0u);
}

class Window : public MemoryDevice {
 public:
  // The value depends on the offset within the window, so offset 3 reads as 0x59; a device handed
  // the full address's offset wrongly would show it.
  uint8_t ReadMemory(uint32_t offset) override { return static_cast<uint8_t>(offset ^ 0x5A); }
  void WriteMemory(uint32_t offset, uint8_t value) override { last = offset << 8 | value; }
  uint32_t last = 0;
};

TEST(PhysicalMemory, DeviceWindowAndPlainRam) {
  PhysicalMemory memory;
  Window vga;
  memory.Map(0xA0000, 0x10000, vga);
  memory.Write(0xA0010, 0x77);
  EXPECT_EQ(vga.last, 0x1077u);
  EXPECT_EQ(memory.Read(0xA0003), 0x59);
  memory.WriteWord(0x9FFFF, 0x1234);  // straddles RAM and the window
  EXPECT_EQ(memory.Read(0x9FFFF), 0x34);
  // Words are little-endian: the low byte 0x34 stays in RAM and the high byte 0x12 reaches the
  // window at offset 0.
  EXPECT_EQ(vga.last, 0x0012u);
  memory.WriteDword(0x46C, 0x00123456);
  EXPECT_EQ(memory.ReadWord(0x46C), 0x3456);
  EXPECT_EQ(memory.Read(0x46E), 0x12);
  // Addresses wrap at 1 MiB.
  memory.Write(0x100005, 9);
  EXPECT_EQ(memory.Read(0x5), 9);
}

TEST(PhysicalMemory, RamBlocksNeverReachTheWindowOrBeyondTheMegabyte) {
  PhysicalMemory memory;
  Window vga;
  memory.Map(0xA0000, 0x10000, vga);
  EXPECT_EQ(memory.Ram(0x40000, 1024).size(), 1024u);
  memory.Ram(0x40000, 4)[2] = 0xAB;
  EXPECT_EQ(memory.Read(0x40002), 0xAB);
  // This block ends at 0x9FFFF, directly below the window; the next one is a single byte longer
  // than the RAM left and must be refused.
  EXPECT_NO_THROW(memory.Ram(0x90000, 0x10000));
  EXPECT_THROW(memory.Ram(0x9FFFF, 2), std::out_of_range);
  EXPECT_THROW(memory.Ram(0xAFFFF, 1), std::out_of_range);
  EXPECT_NO_THROW(memory.Ram(0xB0000, 0x50000));
  // Blocks do not wrap at the megabyte as single writes do: the one above ends exactly there, this
  // one passes it by a byte.
  EXPECT_THROW(memory.Ram(0xFFFFF, 2), std::out_of_range);
  // This range overlaps the mapped window in 0xAF000 to 0xAFFFF, while the next one runs past the
  // megabyte; the two errors have different exception types.
  EXPECT_THROW(memory.Map(0xAF000, 0x2000, vga), std::invalid_argument);
  EXPECT_THROW(memory.Map(0xFF000, 0x2000, vga), std::out_of_range);
}

// A window whose writes depend on the last read (as the VGA's latches do) and that logs
// every access in order.
class LatchedWindow : public MemoryDevice {
 public:
  uint8_t ReadMemory(uint32_t offset) override {
    latch = cells.at(offset);
    log.push_back(offset);
    return latch;
  }
  void WriteMemory(uint32_t offset, uint8_t value) override {
    // Mixing in the latch makes the stored byte depend on the read before it, so a run that
    // reordered its accesses would leave different cells.
    cells.at(offset) = static_cast<uint8_t>(value ^ latch);
    // The top bit marks a write; offsets stay below 0x100, so it cannot clash with one.
    log.push_back(offset | 0x8000'0000u);
  }
  void ReadWriteRun(uint32_t from, uint32_t to, int32_t stride, uint32_t count,
                    uint8_t value) override {
    // Counts the runs handed over whole, which the cells and the log alone cannot show.
    ++runs;
    MemoryDevice::ReadWriteRun(from, to, stride, count, value);
  }
  std::vector<uint8_t> cells = std::vector<uint8_t>(0x100);
  std::vector<uint32_t> log;
  uint8_t latch = 0;
  int runs = 0;
};

// Runs inside the window go to the device in one call; runs that leave it (into RAM, past
// its ends, up or down) go byte by byte. Either way the same bytes, latches and order of
// accesses as the reads and writes one by one.
TEST(PhysicalMemory, ReadWriteRunsDoWhatTheBytesOneByOneDo) {
  constexpr uint32_t kWindow = 0x1000;
  std::mt19937 random(0x5EED'0016);
  for (int round = 0; round < 2000; ++round) {
    PhysicalMemory by_run, by_byte;
    LatchedWindow run_window, byte_window;
    by_run.Map(kWindow, 0x100, run_window);
    by_byte.Map(kWindow, 0x100, byte_window);
    for (uint32_t a = kWindow - 0x100; a < kWindow + 0x200; ++a) {
      const auto value = static_cast<uint8_t>(random());
      by_run.Write(a, value);
      by_byte.Write(a, value);
    }
    // The filling above was logged too; clearing leaves only the accesses of the run to compare.
    run_window.log.clear();
    byte_window.log.clear();
    const uint32_t from = kWindow - 0x40 + random() % 0x180;
    // Half the rounds read and write the same addresses, the others use two separate places that
    // may overlap.
    const uint32_t to = random() % 2 == 0 ? from : kWindow - 0x40 + random() % 0x180;
    const int32_t stride = static_cast<int32_t>(random() % 33) - 16;
    const uint32_t count = random() % 40;
    const auto value = static_cast<uint8_t>(random());
    SCOPED_TRACE("round " + std::to_string(round));
    by_run.ReadWriteRun(from, to, stride, count, value);
    for (uint32_t i = 0; i < count; ++i) {
      // A negative stride becomes a large unsigned number and the sum wraps modulo 2^32: stride -1
      // at i = 2 adds 0xFFFFFFFE, which steps back by 2.
      by_byte.Read(from + i * static_cast<uint32_t>(stride));
      by_byte.Write(to + i * static_cast<uint32_t>(stride), value);
    }
    // Cells, latch and log are compared before the sweep below, whose own reads change the latch
    // and extend the log.
    ASSERT_EQ(run_window.cells, byte_window.cells);
    ASSERT_EQ(run_window.latch, byte_window.latch);
    ASSERT_EQ(run_window.log, byte_window.log);
    for (uint32_t a = kWindow - 0x200; a < kWindow + 0x300; ++a) {
      ASSERT_EQ(by_run.Read(a), by_byte.Read(a)) << a;
    }
  }
  PhysicalMemory memory;
  LatchedWindow window;
  memory.Map(kWindow, 0x100, window);
  // Sixteen steps of -16 take the reads from offset 0xF0 to 0 and the writes from 0xFF to 0x0F, so
  // both ends stay inside and the device gets one call.
  memory.ReadWriteRun(kWindow + 0xF0, kWindow + 0xFF, -16, 16, 1);  // inside, upwards
  EXPECT_EQ(window.runs, 1);
  memory.ReadWriteRun(kWindow + 0xF0, kWindow + 0xF0, 16, 2, 1);  // the second byte is RAM
  memory.ReadWriteRun(kWindow, kWindow, -1, 2, 1);                // so is this one's
  EXPECT_EQ(window.runs, 1);
}

}  // namespace
}  // namespace sonotrace::platform
