#include "support/stub_pc.h"

#include <stdexcept>

namespace sonotrace::test_support {
namespace {

// The BIOS keyboard ring: offsets from 0040:0000 of its first slot and of its end.
constexpr uint32_t kBiosDataArea = 0x400;
constexpr uint16_t kKeyboardRingFirst = 0x1E;
constexpr uint16_t kKeyboardRingEnd = 0x3E;

}  // namespace

StubPc::StubPc() : ram(kRamBytes, 0) {
  // An empty ring: head and tail at its first slot, as the BIOS sets them up.
  SetRamWord(platform::kBiosKeyboardHead, kKeyboardRingFirst);
  SetRamWord(platform::kBiosKeyboardTail, kKeyboardRingFirst);
}

void StubPc::PressKey(uint16_t key) {
  const uint16_t tail = RamWord(platform::kBiosKeyboardTail);
  SetRamWord(kBiosDataArea + tail, key);
  const uint16_t next = tail + 2 == kKeyboardRingEnd ? kKeyboardRingFirst : tail + 2;
  SetRamWord(platform::kBiosKeyboardTail, next);
}

std::optional<uint16_t> StubPc::PeekKey() {
  const uint16_t head = RamWord(platform::kBiosKeyboardHead);
  if (head == RamWord(platform::kBiosKeyboardTail)) return std::nullopt;
  return RamWord(kBiosDataArea + head);
}

std::span<uint8_t> StubPc::Ram(uint32_t physical, std::size_t length) {
  if (physical + length > ram.size()) throw std::out_of_range("RAM access past 1 MiB");
  return std::span<uint8_t>(ram).subspan(physical, length);
}

platform::FarPointer StubPc::RegisterHandler(platform::InterruptHandler handler) {
  handlers_.push_back(std::move(handler));
  return {kHandlerSegment, static_cast<uint16_t>(handlers_.size() - 1)};
}

void StubPc::Interrupt(uint8_t vector) {
  const platform::FarPointer target = vectors_[vector];
  if (target.segment != kHandlerSegment || target.offset >= handlers_.size()) {
    throw std::logic_error("interrupt on a vector without a registered handler");
  }
  const bool was_enabled = interrupts_enabled_;
  interrupts_enabled_ = false;  // as the processor enters a handler
  handlers_[target.offset]();
  interrupts_enabled_ = was_enabled;  // IRET
}

}  // namespace sonotrace::test_support
