#include "platform/devices/vga/planes.h"

#include <algorithm>
#include <bit>
#include <cstddef>

#include "platform/vector_clones.h"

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
  latches_ = planes_[StoreIndex(offset)];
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
  Mark(offset);
  uint32_t& word = planes_[StoreIndex(offset)];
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

VgaPlanes::WriteRule VgaPlanes::DecodeWrite(uint8_t value) const {
  const uint32_t enabled = kSpread[sequencer_.map_mask()];
  const int write_mode = graphics_.write_mode();
  if (write_mode == 1) return WriteRule{enabled, enabled, 0};  // the latches as they are
  uint32_t mask = Everywhere(graphics_.bit_mask());
  // The diagrams' write: the data as it is, replacing, under the bit mask.
  if (write_mode == 0 && (graphics_.Get(VgaGraphicsController::kDataRotate) & 0x1F) == 0 &&
      graphics_.enable_set_reset() == 0) {
    return WriteRule{enabled, ~mask & enabled, Everywhere(value) & mask & enabled};
  }
  const uint32_t rotated = Everywhere(std::rotr(value, graphics_.rotate_count()));
  const uint32_t set_reset = kSpread[graphics_.set_reset()];
  uint32_t source = 0;
  switch (write_mode) {
    case 0: {
      const uint32_t from_set_reset = kSpread[graphics_.enable_set_reset()];
      source = (set_reset & from_set_reset) | (rotated & ~from_set_reset);
      break;
    }
    case 2:
      source = kSpread[value & 0x0F];
      break;
    default:  // 3
      mask &= rotated;
      source = set_reset;
      break;
  }
  // The operation on a latch bit L and a source bit S as L & a ^ b: S is L & 0 ^ S, S & L
  // is L & S ^ 0, S | L is L & ~S ^ S, S ^ L is L & 1 ^ S.
  uint32_t a = 0;
  uint32_t b = source;
  switch (graphics_.logical_operation()) {
    case VgaGraphicsController::LogicalOperation::kReplace:
      break;
    case VgaGraphicsController::LogicalOperation::kAnd:
      a = source;
      b = 0;
      break;
    case VgaGraphicsController::LogicalOperation::kOr:
      a = ~source;
      break;
    case VgaGraphicsController::LogicalOperation::kXor:
      a = 0xFFFFFFFF;
      break;
  }
  // Outside the bit mask the latch bit itself.
  return WriteRule{enabled, ((a & mask) | ~mask) & enabled, b & mask & enabled};
}

namespace {

// In place, on `count` different words `step` apart: each is read, then written back as
// (word & keep) ^ flip.
SONOTRACE_VECTOR_CLONES void RewriteInPlace(uint32_t* words, std::ptrdiff_t step, uint32_t count,
                                            uint32_t keep, uint32_t flip) {
  if (step == 1) {  // down a column: a loop the compiler turns into vector operations
    for (uint32_t i = 0; i < count; ++i) words[i] = (words[i] & keep) ^ flip;
    return;
  }
  if (step == 2 || step == 4) {
    // Every second or fourth word (the dotted separator, the second marks): groups of four
    // words at once, those between rewritten as they are.
    std::array<uint32_t, 4> keeps{};
    std::array<uint32_t, 4> flips{};
    for (std::size_t j = 0; j < 4; ++j) {
      const bool in_run = (j & static_cast<std::size_t>(step - 1)) == 0;
      keeps[j] = in_run ? keep : 0xFFFFFFFF;
      flips[j] = in_run ? flip : 0;
    }
    const std::size_t length =
        static_cast<std::size_t>(count - 1) * static_cast<std::size_t>(step) + 1;
    std::size_t i = 0;
    for (; i + 4 <= length; i += 4) {
      for (std::size_t j = 0; j < 4; ++j) words[i + j] = (words[i + j] & keeps[j]) ^ flips[j];
    }
    for (; i < length; i += static_cast<std::size_t>(step)) words[i] = (words[i] & keep) ^ flip;
    return;
  }
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t& word = words[static_cast<std::ptrdiff_t>(i) * step];
    word = (word & keep) ^ flip;
  }
}

// From `source` to `target`, `count` words `step` apart, where no word read is one written.
void CopyApart(const uint32_t* source, uint32_t* target, std::ptrdiff_t step, uint32_t count,
               uint32_t keep, uint32_t from_latches, uint32_t flip) {
  if (step == 1) {
    for (uint32_t i = 0; i < count; ++i) {
      target[i] = (target[i] & keep) | ((source[i] & from_latches) ^ flip);
    }
    return;
  }
  for (uint32_t i = 0; i < count; ++i) {
    const std::ptrdiff_t at = static_cast<std::ptrdiff_t>(i) * step;
    target[at] = (target[at] & keep) | ((source[at] & from_latches) ^ flip);
  }
}

}  // namespace

void VgaPlanes::ReadWriteRun(uint32_t from, uint32_t to, int32_t stride, uint32_t count,
                             uint8_t value) {
  if (count == 0) return;
  MarkRun(to, stride, count);
  const WriteRule rule = DecodeWrite(value);
  // Down (or up) a column: the stride a whole number of rows and neither column wrapping at
  // 64 KiB, so that the words are evenly spaced in one stored column and all different.
  const uint32_t first_read = from & kOffsetMask;
  const uint32_t first_written = to & kOffsetMask;
  constexpr auto kRowBytes = static_cast<int32_t>(kStoreColumns);
  if (stride != 0 && stride % kRowBytes == 0) {
    const int64_t span = int64_t{stride} * (count - 1);
    const auto inside = [](int64_t offset) { return offset >= 0 && offset <= kOffsetMask; };
    if (inside(first_read + span) && inside(first_written + span)) {
      if (first_read == first_written) {
        RewriteColumn(first_read, stride / kRowBytes, count, rule);
      } else {
        CopyColumn(first_read, first_written, stride, count, rule);
      }
      return;
    }
  }
  ReadWriteInOrder(from, to, stride, count, rule);
}

void VgaPlanes::MarkRun(uint32_t first, int32_t stride, uint32_t count) {
  const uint64_t change = ++changes_;
  for (uint32_t i = 0; i < count; ++i) {
    marks_[((first + i * static_cast<uint32_t>(stride)) & kOffsetMask) / kMarkBytes] = change;
  }
}

bool VgaPlanes::WrittenSince(uint32_t first, uint32_t bytes, uint64_t since) const {
  if (bytes == 0) return false;
  const uint32_t first_mark = (first & kOffsetMask) / kMarkBytes;
  const uint32_t last_mark =
      ((first & kOffsetMask) + std::min(bytes, kPlaneBytes) - 1) / kMarkBytes;
  for (uint32_t mark = first_mark; mark <= last_mark; ++mark) {  // past the end: wrapped
    if (marks_[mark % kMarks] > since) return true;
  }
  return false;
}

void VgaPlanes::RewriteColumn(uint32_t offset, int32_t rows, uint32_t count, WriteRule rule) {
  uint32_t* const words = planes_.data() + StoreIndex(offset);
  const std::ptrdiff_t last = std::ptrdiff_t{rows} * (count - 1);
  latches_ = words[last];  // read before its own write
  // With all words different the order is free: the lowest first.
  RewriteInPlace(words + std::min<std::ptrdiff_t>(last, 0), rows < 0 ? -rows : rows, count,
                 ~rule.enabled | rule.from_latches, rule.flip);
}

void VgaPlanes::CopyColumn(uint32_t from, uint32_t to, int32_t stride, uint32_t count,
                           WriteRule rule) {
  uint32_t* const source = planes_.data() + StoreIndex(from);
  uint32_t* const target = planes_.data() + StoreIndex(to);
  const int32_t rows = stride / static_cast<int32_t>(kStoreColumns);
  const std::ptrdiff_t last = std::ptrdiff_t{rows} * (count - 1);
  const std::ptrdiff_t extent = last < 0 ? -last : last;
  const std::ptrdiff_t distance = target - source;
  if (distance <= extent && -distance <= extent) {  // the columns' words may meet
    ReadWriteInOrder(from, to, stride, count, rule);
    return;
  }
  latches_ = source[last];
  const std::ptrdiff_t lowest = std::min<std::ptrdiff_t>(last, 0);
  CopyApart(source + lowest, target + lowest, rows < 0 ? -rows : rows, count, ~rule.enabled,
            rule.from_latches, rule.flip);
}

void VgaPlanes::ReadWriteInOrder(uint32_t from, uint32_t to, int32_t stride, uint32_t count,
                                 WriteRule rule) {
  // A read may see what the run wrote before.
  uint32_t* const words = planes_.data();
  uint32_t latches = latches_;
  for (uint32_t i = 0; i < count; ++i) {
    latches = words[StoreIndex(from + i * static_cast<uint32_t>(stride))];
    uint32_t& word = words[StoreIndex(to + i * static_cast<uint32_t>(stride))];
    word = (word & ~rule.enabled) | ((latches & rule.from_latches) ^ rule.flip);
  }
  latches_ = latches;
}

uint8_t VgaPlanes::PixelColour(uint32_t offset, int bit) const {
  const uint32_t word = planes_[StoreIndex(offset)] >> (7 - bit);
  return static_cast<uint8_t>((word & 1) | (word >> 7 & 2) | (word >> 14 & 4) | (word >> 21 & 8));
}

void VgaPlanes::Clear() {
  std::fill(planes_.begin(), planes_.end(), 0);
  std::fill(marks_.begin(), marks_.end(), ++changes_);
}

}  // namespace sonotrace::platform
