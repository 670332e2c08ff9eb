// The stub PC for port-level tests of program code: it records every port access, answers
// port reads from devices attached at port ranges (or 0xFF, as an empty bus does), and
// advances the BIOS tick count by one on every Idle. It delivers no interrupts of its own; a
// test calls the handler it wants (StubPc::Interrupt).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "platform/core/port_device.h"
#include "platform/pc.h"
#include "support/stub_pc.h"

namespace sonotrace::test_support {

struct PortAccess {
  bool write = false;
  uint16_t port = 0;
  uint8_t value = 0;
  friend bool operator==(const PortAccess&, const PortAccess&) = default;
};

class RecordingPc : public StubPc {
 public:
  RecordingPc();

  // Port accesses from `first` to `first + count - 1` go to `device` at offset port - first.
  void Attach(uint16_t first, uint16_t count, platform::PortDevice& device);
  // Ports whose reads return the last value written (latches such as the PIC masks).
  void SetLatch(uint16_t port, uint8_t value);

  const std::vector<PortAccess>& log() const { return log_; }
  void ClearLog() { log_.clear(); }
  // The values written to `port`, in order.
  std::vector<uint8_t> WritesTo(uint16_t port) const;
  // Whether the interrupt flag was clear at every access of the log from `from` on.
  bool InterruptsOffThroughout(std::size_t from, std::size_t to) const;

  void SetTicks(uint32_t ticks);
  // Runs on every Idle after the tick count has advanced (tests raise their events here).
  std::function<void()> on_idle;

  uint8_t In(uint16_t port) override;
  void Out(uint16_t port, uint8_t value) override;
  void Idle() override;

 private:
  struct Range {
    uint16_t first = 0;
    uint16_t count = 0;
    platform::PortDevice* device = nullptr;
  };
  struct Latch {
    uint16_t port = 0;
    uint8_t value = 0;
  };
  Range* Find(uint16_t port);

  std::vector<Range> ranges_;
  std::vector<Latch> latches_;
  std::vector<PortAccess> log_;
  std::vector<bool> log_interrupts_;
};

}  // namespace sonotrace::test_support
