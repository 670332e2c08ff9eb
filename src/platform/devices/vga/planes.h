// Video memory of the 16-colour modes: four 64 KiB planes behind the A0000 window, with the
// four latches that every processor read loads, combined by the graphics controller's write
// modes and masked by the sequencer's map mask. The four planes of an offset are kept
// together in one 32-bit word (plane p in byte p), so that a read loads all latches at once
// and a write combines all planes with a few word operations. The words are stored column by
// column of the 80-byte rows of the 640-pixel modes (see StoreIndex): a run down a screen
// column, which is how the diagrams draw and copy, walks consecutive words.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/devices/vga/graphics_controller.h"
#include "platform/devices/vga/sequencer.h"

namespace sonotrace::platform {

class VgaPlanes {
 public:
  static constexpr int kPlaneCount = 4;
  static constexpr uint32_t kPlaneBytes = 0x10000;
  static constexpr uint32_t kOffsetMask = kPlaneBytes - 1;
  // Where the word of an offset is stored: byte column (offset % 80) after byte column, each
  // holding its rows (offset / 80) in order. Only the speed of runs depends on the layout.
  static constexpr uint32_t kStoreColumns = 80;
  static constexpr uint32_t kStoreRows = (kPlaneBytes + kStoreColumns - 1) / kStoreColumns;
  static constexpr uint32_t StoreIndex(uint32_t offset) {
    offset &= kOffsetMask;
    return offset % kStoreColumns * kStoreRows + offset / kStoreColumns;
  }

  VgaPlanes(const VgaSequencer& sequencer, const VgaGraphicsController& graphics)
      : sequencer_(sequencer), graphics_(graphics) {}

  // A processor read of the window: loads the latches, answers by the read mode.
  uint8_t Read(uint32_t offset);
  // A processor write of the window, by the write mode, into the planes the map mask enables.
  void Write(uint32_t offset, uint8_t value);
  // For i = 0 .. count - 1: Read(from + i * stride), then Write(to + i * stride, value), with
  // the registers looked at once for the whole run. A run whose stride is a whole number of
  // rows and that does not wrap at 64 KiB works on consecutive (or evenly spaced) words.
  void ReadWriteRun(uint32_t from, uint32_t to, int32_t stride, uint32_t count, uint8_t value);

  // Direct access without the graphics controller, for the renderer and the video BIOS.
  uint8_t Byte(int plane, uint32_t offset) const {
    return static_cast<uint8_t>(planes_[StoreIndex(offset)] >> (8 * plane));
  }
  // All four planes' bytes of an offset, plane p in byte p.
  uint32_t Word(uint32_t offset) const { return planes_[StoreIndex(offset)]; }
  void SetByte(int plane, uint32_t offset, uint8_t value) {
    uint32_t& word = planes_[StoreIndex(offset)];
    const int shift = 8 * plane;
    word = (word & ~(uint32_t{0xFF} << shift)) | (uint32_t{value} << shift);
    Mark(offset);
  }
  // The colour index 0..15 of pixel `bit` (0 = leftmost) of byte `offset`.
  uint8_t PixelColour(uint32_t offset, int bit) const;
  void Clear();

  uint8_t latch(int plane) const { return static_cast<uint8_t>(latches_ >> (8 * plane)); }

  // Where the planes were written, for a renderer that redraws only what changed. Every
  // write (or run, or clear) counts as one more change, and each group of 8 offsets
  // (offset / 8: ten to a 640-pixel row) keeps the count of the last change that wrote into
  // it, so that asking "written since count c" needs no clearing and any number of readers
  // can ask. A write that stored the value already there counts as well.
  static constexpr uint32_t kMarkBytes = 8;
  static constexpr uint32_t kMarks = kPlaneBytes / kMarkBytes;
  uint64_t changes() const { return changes_; }
  // The count of the last change that wrote into group `mark` (offsets mark * 8 ..).
  uint64_t MarkOf(uint32_t mark) const { return marks_[mark % kMarks]; }
  // Whether any offset of `first` .. `first + bytes - 1` (wrapping at 64 KiB) was written
  // after the change count was `since`.
  bool WrittenSince(uint32_t first, uint32_t bytes, uint64_t since) const;

 private:
  // One more change, written at `offset`.
  void Mark(uint32_t offset) { marks_[(offset & kOffsetMask) / kMarkBytes] = ++changes_; }
  // One more change, written at `count` offsets `stride` apart from `first`.
  void MarkRun(uint32_t first, int32_t stride, uint32_t count);

  // The logical operation on the four planes' source bytes and the latches.
  uint32_t Combine(uint32_t source) const;

  // What a write of `value` makes of a word with the registers as they are. Every write
  // mode and logical operation sets each bit to 0, 1, its latch bit or the inverted latch
  // bit, so that the written word is (latches & from_latches) ^ flip, taken where `enabled`
  // (the map mask's planes) and the word's old bits elsewhere.
  struct WriteRule {
    uint32_t enabled = 0;
    uint32_t from_latches = 0;  // within `enabled`
    uint32_t flip = 0;          // within `enabled`
  };
  WriteRule DecodeWrite(uint8_t value) const;
  // The paths of a run. Down a stored column `rows` rows apart, in place; from one column
  // to another (in order when the two columns' words may meet); any run in its own order.
  // The last two out of line, so that the first stays light.
  void RewriteColumn(uint32_t offset, int32_t rows, uint32_t count, WriteRule rule);
  [[gnu::noinline]] void CopyColumn(uint32_t from, uint32_t to, int32_t stride, uint32_t count,
                                    WriteRule rule);
  [[gnu::noinline]] void ReadWriteInOrder(uint32_t from, uint32_t to, int32_t stride,
                                          uint32_t count, WriteRule rule);

  const VgaSequencer& sequencer_;
  const VgaGraphicsController& graphics_;
  std::vector<uint32_t> planes_ = std::vector<uint32_t>(kStoreColumns * kStoreRows);
  uint32_t latches_ = 0;
  uint64_t changes_ = 0;
  std::vector<uint64_t> marks_ = std::vector<uint64_t>(kMarks);
};

}  // namespace sonotrace::platform
