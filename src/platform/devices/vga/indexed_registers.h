// A bank of VGA registers reached through an index port and a data port.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace sonotrace::platform {

template <std::size_t kCount>
class VgaIndexedRegisters {
 public:
  static constexpr std::size_t kRegisterCount = kCount;

  void WriteIndex(uint8_t index) { index_ = index; }
  uint8_t ReadIndex() const { return index_; }
  // False when the index names no register of the bank; the write is then dropped.
  bool WriteData(uint8_t value) {
    if (index_ >= kCount) return false;
    registers_[index_] = value;
    return true;
  }
  uint8_t ReadData() const { return index_ < kCount ? registers_[index_] : 0xFF; }

  uint8_t Get(std::size_t index) const { return registers_[index]; }
  void Set(std::size_t index, uint8_t value) { registers_[index] = value; }
  void Load(const std::array<uint8_t, kCount>& values) { registers_ = values; }

 private:
  uint8_t index_ = 0;
  std::array<uint8_t, kCount> registers_{};
};

}  // namespace sonotrace::platform
