#include "platform/devices/vga/planes.h"

#include <algorithm>
#include <bit>

namespace sonotrace::platform {

namespace {

// Bit p of `four_bits` to byte p: 0xFF where set.
constexpr uint32_t Spread(uint8_t four_bits) {
  uint32_t word = 0;
  for (int plane = 0; plane < VgaPlanes::kPlaneCount; ++plane) {
    if ((four_bits >> plane & 1) != 0) word |= uint32_t{0xFF} << (8 * plane);
  }
  return word;
}

constexpr std::array<uint32_t, 16> kSpread = [] {
  std::array<uint32_t, 16> table{};
  for (uint8_t bits = 0; bits < 16; ++bits) table[bits] = Spread(bits);
  return table;
}();

// The same byte in all four planes.
constexpr uint32_t Everywhere(uint8_t byte) { return uint32_t{byte} * 0x01010101u; }

}  // namespace

uint8_t VgaPlanes::Read(uint32_t offset) {
  latches_ = planes_[offset & kOffsetMask];
  if (graphics_.read_mode() == 0) return latch(graphics_.read_map());
  // Colour compare: a bit is set where every plane that counts matches the compare colour.
  const uint32_t differs =
      (latches_ ^ kSpread[graphics_.colour_compare()]) & kSpread[graphics_.colour_dont_care()];
  return static_cast<uint8_t>(~(differs | differs >> 8 | differs >> 16 | differs >> 24));
}

uint32_t VgaPlanes::Combine(uint32_t source) const {
  switch (graphics_.logical_operation()) {
    case VgaGraphicsController::LogicalOperation::kReplace:
      return source;
    case VgaGraphicsController::LogicalOperation::kAnd:
      return source & latches_;
    case VgaGraphicsController::LogicalOperation::kOr:
      return source | latches_;
    case VgaGraphicsController::LogicalOperation::kXor:
      return source ^ latches_;
  }
  return source;
}

void VgaPlanes::Write(uint32_t offset, uint8_t value) {
  const uint32_t enabled = kSpread[sequencer_.map_mask()];
  if (enabled == 0) return;
  uint32_t& word = planes_[offset & kOffsetMask];
  const int write_mode = graphics_.write_mode();
  // The two writes the program makes by the thousand each turn (the diagrams' columns):
  // write mode 0 with the data as it is (no rotation, replace, no set/reset) under the bit
  // mask, and write mode 1. The general path below gives the same words.
  if (write_mode == 0 && (graphics_.Get(VgaGraphicsController::kDataRotate) & 0x1F) == 0 &&
      graphics_.enable_set_reset() == 0) {
    const uint32_t mask = Everywhere(graphics_.bit_mask());
    const uint32_t written = (Everywhere(value) & mask) | (latches_ & ~mask);
    word = (word & ~enabled) | (written & enabled);
    return;
  }
  if (write_mode == 1) {
    word = (word & ~enabled) | (latches_ & enabled);
    return;
  }
  const uint8_t rotated = std::rotr(value, graphics_.rotate_count());
  const uint32_t set_reset = kSpread[graphics_.set_reset()];
  uint32_t mask = Everywhere(graphics_.bit_mask());
  uint32_t result = 0;
  switch (graphics_.write_mode()) {
    case 0: {
      // Planes with set/reset enabled take its colour, the others the rotated data.
      const uint32_t from_set_reset = kSpread[graphics_.enable_set_reset()];
      result = Combine((set_reset & from_set_reset) | (Everywhere(rotated) & ~from_set_reset));
      break;
    }
    case 1:  // the latches as they are: copies all four planes of a byte at once
      result = latches_;
      mask = 0xFFFFFFFF;
      break;
    case 2:  // the data's low four bits as the colour
      result = Combine(kSpread[value & 0x0F]);
      break;
    default:  // 3: the rotated data ANDed into the bit mask, the colour from set/reset
      mask &= Everywhere(rotated);
      result = Combine(set_reset);
      break;
  }
  const uint32_t written = (result & mask) | (latches_ & ~mask);
  word = (word & ~enabled) | (written & enabled);
}

void VgaPlanes::ReadWriteRun(uint32_t from, uint32_t to, int32_t stride, uint32_t count,
                             uint8_t value) {
  if (count == 0) return;
  const uint32_t enabled = kSpread[sequencer_.map_mask()];
  const int write_mode = graphics_.write_mode();
  const auto each = [&](auto write) {
    // The latches in a local: a store to the planes could otherwise alias the member.
    uint32_t* const words = planes_.data();
    uint32_t latches = latches_;
    if (from == to) {  // drawing in place: each word is read, then written back
      for (uint32_t i = 0; i < count; ++i) {
        uint32_t& word = words[(from + i * static_cast<uint32_t>(stride)) & kOffsetMask];
        latches = word;
        word = (word & ~enabled) | (write(latches) & enabled);
      }
      latches_ = latches;
      return;
    }
    for (uint32_t i = 0; i < count; ++i) {
      latches = words[(from + i * static_cast<uint32_t>(stride)) & kOffsetMask];
      uint32_t& word = words[(to + i * static_cast<uint32_t>(stride)) & kOffsetMask];
      word = (word & ~enabled) | (write(latches) & enabled);
    }
    latches_ = latches;
  };
  if (enabled == 0) {
    // Nothing is written; the reads still load the latches, the last one stays.
    latches_ = planes_[(from + (count - 1) * static_cast<uint32_t>(stride)) & kOffsetMask];
  } else if (write_mode == 0 && (graphics_.Get(VgaGraphicsController::kDataRotate) & 0x1F) == 0 &&
             graphics_.enable_set_reset() == 0) {
    // The plain path of Write: the data under the bit mask, the latches elsewhere.
    const uint32_t mask = Everywhere(graphics_.bit_mask());
    const uint32_t data = Everywhere(value) & mask;
    each([&](uint32_t latches) { return data | (latches & ~mask); });
  } else if (write_mode == 1) {
    each([](uint32_t latches) { return latches; });
  } else {
    for (uint32_t i = 0; i < count; ++i) {
      Read(from + i * static_cast<uint32_t>(stride));
      Write(to + i * static_cast<uint32_t>(stride), value);
    }
  }
}

uint8_t VgaPlanes::PixelColour(uint32_t offset, int bit) const {
  const uint32_t word = planes_[offset & kOffsetMask] >> (7 - bit);
  return static_cast<uint8_t>((word & 1) | (word >> 7 & 2) | (word >> 14 & 4) | (word >> 21 & 8));
}

void VgaPlanes::Clear() { std::fill(planes_.begin(), planes_.end(), 0); }

}  // namespace sonotrace::platform
