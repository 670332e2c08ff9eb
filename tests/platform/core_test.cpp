// The core pieces: the event queue's order, the port bus and conventional memory.
#include <gtest/gtest.h>

#include <random>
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
    queue.Schedule(due, [&, due] {
      ran.push_back(due);
      arm(due + 10);
    });
  };
  arm(0);
  queue.RunDue(35);
  EXPECT_EQ(ran, (std::vector<MachineTime>{0, 10, 20, 30}));
  EXPECT_EQ(queue.NextDue(), std::optional<MachineTime>(40));
}

TEST(EventQueue, ActionMayCancelALaterEvent) {
  EventQueue queue;
  int later_runs = 0;
  const EventQueue::EventId later = queue.Schedule(20, [&] { ++later_runs; });
  queue.Schedule(10, [&] { queue.Cancel(later); });
  queue.RunDue(50);
  EXPECT_EQ(later_runs, 0);
}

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
  EXPECT_EQ(bus.Read(0x22E), 0x4E);
  bus.Write(0x226, 1);
  EXPECT_EQ(card.writes, (std::vector<int>{0x0601}));
  EXPECT_EQ(bus.Read(0x230), 0xFF);
  EXPECT_EQ(bus.Read(0x21F), 0xFF);
  bus.Write(0x230, 0);
  EXPECT_EQ(log.Count("read of unmapped port 0x230"), 1u);
  EXPECT_EQ(log.Count("write to unmapped port 0x230"), 1u);
  bus.Unmap(0x220, 16);
  EXPECT_EQ(bus.Read(0x22E), 0xFF);
  EXPECT_THROW(bus.Map(0xFFF8, 16, card), std::out_of_range);
}

TEST(DebugLog, KeepsEachMessageOnceWithACount) {
  DebugLog log;
  for (int i = 0; i < 5000; ++i) log.Report("read of unmapped port " + Hex(0x240 + i % 3));
  EXPECT_EQ(log.messages().size(), 3u);
  EXPECT_EQ(log.CountContaining("unmapped"), 5000u);
  for (int i = 0; i < 2000; ++i) log.Report("distinct " + std::to_string(i));
  EXPECT_EQ(log.messages().size(), DebugLog::kMaxDistinctMessages);
  EXPECT_GT(log.overflow(), 0u);
}

class Window : public MemoryDevice {
 public:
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
  EXPECT_NO_THROW(memory.Ram(0x90000, 0x10000));
  EXPECT_THROW(memory.Ram(0x9FFFF, 2), std::out_of_range);
  EXPECT_THROW(memory.Ram(0xAFFFF, 1), std::out_of_range);
  EXPECT_NO_THROW(memory.Ram(0xB0000, 0x50000));
  EXPECT_THROW(memory.Ram(0xFFFFF, 2), std::out_of_range);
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
    cells.at(offset) = static_cast<uint8_t>(value ^ latch);
    log.push_back(offset | 0x8000'0000u);
  }
  void ReadWriteRun(uint32_t from, uint32_t to, int32_t stride, uint32_t count,
                    uint8_t value) override {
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
    run_window.log.clear();
    byte_window.log.clear();
    const uint32_t from = kWindow - 0x40 + random() % 0x180;
    const uint32_t to = random() % 2 == 0 ? from : kWindow - 0x40 + random() % 0x180;
    const int32_t stride = static_cast<int32_t>(random() % 33) - 16;
    const uint32_t count = random() % 40;
    const auto value = static_cast<uint8_t>(random());
    SCOPED_TRACE("round " + std::to_string(round));
    by_run.ReadWriteRun(from, to, stride, count, value);
    for (uint32_t i = 0; i < count; ++i) {
      by_byte.Read(from + i * static_cast<uint32_t>(stride));
      by_byte.Write(to + i * static_cast<uint32_t>(stride), value);
    }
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
  memory.ReadWriteRun(kWindow + 0xF0, kWindow + 0xFF, -16, 16, 1);  // inside, upwards
  EXPECT_EQ(window.runs, 1);
  memory.ReadWriteRun(kWindow + 0xF0, kWindow + 0xF0, 16, 2, 1);  // the second byte is RAM
  memory.ReadWriteRun(kWindow, kWindow, -1, 2, 1);                // so is this one's
  EXPECT_EQ(window.runs, 1);
}

}  // namespace
}  // namespace sonotrace::platform
