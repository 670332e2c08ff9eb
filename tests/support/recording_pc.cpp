/*
 * A port access goes first to the attached device ranges, then to the latches; a read that finds
 * neither gives 0xFF and such a write is only logged. In and Out record the access together with
 * the interrupt flag at that moment, which is what the log queries work from. Time moves only
 * through SetTicks and Idle, which keep the count in the emulated BIOS data area where program
 * code reads it.
 */
#include "support/recording_pc.h"

namespace sonotrace::test_support {

RecordingPc::RecordingPc() {
  // The BIOS leaves every line masked but the timer, the keyboard and the cascade.
  SetLatch(0x21, 0xB8);
  SetLatch(0xA1, 0xFF);
}

// Only the address of the device is kept, so it must outlive its use here. Where ranges overlap,
// the one attached first wins.
void RecordingPc::Attach(uint16_t first, uint16_t count, platform::PortDevice& device) {
  ranges_.push_back({first, count, &device});
}

void RecordingPc::SetLatch(uint16_t port, uint8_t value) {
  for (Latch& latch : latches_) {
    if (latch.port == port) {
      latch.value = value;
      return;
    }
  }
  latches_.push_back({port, value});
}

std::vector<uint8_t> RecordingPc::WritesTo(uint16_t port) const {
  std::vector<uint8_t> values;
  for (const PortAccess& access : log_) {
    if (access.write && access.port == port) values.push_back(access.value);
  }
  return values;
}

// The range is half-open and cut off at the end of the log; an empty range gives true.
bool RecordingPc::InterruptsOffThroughout(std::size_t from, std::size_t to) const {
  for (std::size_t i = from; i < to && i < log_interrupts_.size(); ++i) {
    if (log_interrupts_[i]) return false;
  }
  return true;
}

// The count is stored low byte first: 0x00012345 becomes 45 23 01 00.
void RecordingPc::SetTicks(uint32_t ticks) {
  for (int i = 0; i < 4; ++i) {
    ram[platform::kBiosTickCount + static_cast<uint32_t>(i)] =
        static_cast<uint8_t>(ticks >> (8 * i));
  }
}

RecordingPc::Range* RecordingPc::Find(uint16_t port) {
  for (Range& range : ranges_) {
    // The sum is computed as int, so a range that reaches the top port works: 0xFFF8 + 8 is
    // 0x10000 and does not wrap to 0.
    if (port >= range.first && port < range.first + range.count) return &range;
  }
  return nullptr;
}

uint8_t RecordingPc::In(uint16_t port) {
  uint8_t value = 0xFF;
  if (Range* range = Find(port)) {
    value = range->device->ReadPort(static_cast<uint16_t>(port - range->first));
  } else {
    for (const Latch& latch : latches_) {
      if (latch.port == port) value = latch.value;
    }
  }
  log_.push_back({false, port, value});
  log_interrupts_.push_back(InterruptsEnabled());
  return value;
}

void RecordingPc::Out(uint16_t port, uint8_t value) {
  // Logged before the device sees the write, so accesses that the device causes in turn come later
  // in the log. A read is logged afterwards, once its value is known.
  log_.push_back({true, port, value});
  log_interrupts_.push_back(InterruptsEnabled());
  if (Range* range = Find(port)) {
    range->device->WritePort(static_cast<uint16_t>(port - range->first), value);
    return;
  }
  for (Latch& latch : latches_) {
    if (latch.port == port) latch.value = value;
  }
}

void RecordingPc::Idle() {
  const uint32_t ticks = ReadWord(platform::kBiosTickCount) |
                         (static_cast<uint32_t>(ReadWord(platform::kBiosTickCount + 2)) << 16);
  SetTicks(ticks + 1);
  if (on_idle) on_idle();
}

}  // namespace sonotrace::test_support
