#include "platform/devices/vga/planes.h"

#include <algorithm>
#include <bit>

namespace sonotrace::platform {

namespace {

uint8_t Expand(bool bit) { return bit ? 0xFF : 0x00; }

}  // namespace

uint8_t VgaPlanes::Read(uint32_t offset) {
  offset &= kOffsetMask;
  for (int plane = 0; plane < kPlaneCount; ++plane) {
    latches_[static_cast<std::size_t>(plane)] = Byte(plane, offset);
  }
  if (graphics_.read_mode() == 0) return latch(graphics_.read_map());
  // Colour compare: a bit is set where every plane that counts matches the compare colour.
  uint8_t match = 0xFF;
  for (int plane = 0; plane < kPlaneCount; ++plane) {
    if ((graphics_.colour_dont_care() >> plane & 1) == 0) continue;
    match &=
        static_cast<uint8_t>(~(latch(plane) ^ Expand(graphics_.colour_compare() >> plane & 1)));
  }
  return match;
}

uint8_t VgaPlanes::Combine(int plane, uint8_t value) const {
  const uint8_t latched = latch(plane);
  switch (graphics_.logical_operation()) {
    case VgaGraphicsController::LogicalOperation::kReplace:
      return value;
    case VgaGraphicsController::LogicalOperation::kAnd:
      return value & latched;
    case VgaGraphicsController::LogicalOperation::kOr:
      return value | latched;
    case VgaGraphicsController::LogicalOperation::kXor:
      return value ^ latched;
  }
  return value;
}

void VgaPlanes::Write(uint32_t offset, uint8_t value) {
  offset &= kOffsetMask;
  const int mode = graphics_.write_mode();
  // The two writes the program makes by the thousand each turn, without the general path's
  // per-plane dispatch: write mode 0 with the data unrotated and replacing, and write mode
  // 1 (the latches as they are). The general path below gives the same bytes.
  if (mode == 1) {
    const uint8_t map_mask = sequencer_.map_mask();
    for (std::size_t plane = 0; plane < kPlaneCount; ++plane) {
      if ((map_mask >> plane & 1) != 0) planes_[plane][offset] = latches_[plane];
    }
    return;
  }
  if (mode == 0 && graphics_.rotate_count() == 0 &&
      graphics_.logical_operation() == VgaGraphicsController::LogicalOperation::kReplace) {
    const uint8_t map_mask = sequencer_.map_mask();
    const uint8_t mask = graphics_.bit_mask();
    const uint8_t set_reset = graphics_.set_reset();
    const uint8_t enable_set_reset = graphics_.enable_set_reset();
    for (std::size_t plane = 0; plane < kPlaneCount; ++plane) {
      if ((map_mask >> plane & 1) == 0) continue;
      const uint8_t source = (enable_set_reset >> plane & 1) != 0
                                 ? static_cast<uint8_t>((set_reset >> plane & 1) != 0 ? 0xFF : 0)
                                 : value;
      planes_[plane][offset] =
          static_cast<uint8_t>((source & mask) | (latches_[plane] & static_cast<uint8_t>(~mask)));
    }
    return;
  }
  const uint8_t rotated = std::rotr(value, graphics_.rotate_count());
  const uint8_t set_reset = graphics_.set_reset();
  const uint8_t enable_set_reset = graphics_.enable_set_reset();
  const int write_mode = graphics_.write_mode();
  const uint8_t map_mask = sequencer_.map_mask();
  for (int plane = 0; plane < kPlaneCount; ++plane) {
    if ((map_mask >> plane & 1) == 0) continue;
    const uint8_t latched = latch(plane);
    uint8_t mask = graphics_.bit_mask();
    uint8_t result = 0;
    switch (write_mode) {
      case 0: {
        const uint8_t source =
            (enable_set_reset >> plane & 1) ? Expand(set_reset >> plane & 1) : rotated;
        result = Combine(plane, source);
        break;
      }
      case 1:  // the latches as they are: copies all four planes of a byte at once
        result = latched;
        mask = 0xFF;
        break;
      case 2:
        result = Combine(plane, Expand(value >> plane & 1));
        break;
      default:  // 3: the rotated data ANDed into the bit mask, the colour from set/reset
        mask &= rotated;
        result = Combine(plane, Expand(set_reset >> plane & 1));
        break;
    }
    SetByte(plane, offset, static_cast<uint8_t>((result & mask) | (latched & ~mask)));
  }
}

uint8_t VgaPlanes::PixelColour(uint32_t offset, int bit) const {
  offset &= kOffsetMask;
  const int shift = 7 - bit;
  uint8_t colour = 0;
  for (int plane = 0; plane < kPlaneCount; ++plane) {
    colour |= static_cast<uint8_t>((planes_[static_cast<std::size_t>(plane)][offset] >> shift & 1)
                                   << plane);
  }
  return colour;
}

void VgaPlanes::Clear() {
  for (auto& plane : planes_) std::fill(plane.begin(), plane.end(), 0);
}

}  // namespace sonotrace::platform
