#include "screens/diagrams.h"

#include <algorithm>

#include "program/interrupts_off.h"
#include "screens/comparison_screen.h"
#include "ui/vga_registers.h"

namespace sonotrace {
namespace {

constexpr uint32_t kRowBytes = vga::kBytesPerRow;
constexpr uint32_t kHalfPixels = 320;
constexpr uint32_t kNewestRight = 639;  // screen x of the newest right-half column
constexpr uint32_t kMaxLikeness = 54;
constexpr uint32_t kBandBottom = 55;          // a Likeness of 0 stands on line 56b + 55
constexpr uint32_t kSecondMarksPerBand = 14;  // every fourth line of a band
// Rows 143..480 and 481..818 hold the same picture 337 rows apart on the way out and,
// because the picture has moved on by one row meanwhile, 339 rows apart on the way back.
constexpr uint32_t kToSecondCopyBytes = 26'960;
constexpr uint32_t kToFirstCopyBytes = 27'120;

// Planes (map masks) of the diagram elements; the colours combine by OR where they meet.
constexpr uint8_t kGridPlanes = 0x09;        // light blue
constexpr uint8_t kSecondMarkPlanes = 0x01;  // blue
constexpr uint8_t kThresholdPlanes = 0x04;   // red
constexpr uint8_t kBarPlanes = 0x0A;         // light green; over red, yellow
constexpr uint8_t kAllPlanes = 0x0F;

class PlaneWriter {
 public:
  explicit PlaneWriter(platform::Pc& pc) : pc_(pc) {}

  void MapMask(uint8_t planes) {
    InterruptsOff guard(pc_);
    pc_.Out(vga::kSequencerIndex, vga::kMapMask);
    pc_.Out(vga::kSequencerData, planes);
  }
  void BitMask(uint8_t bits) {
    InterruptsOff guard(pc_);
    pc_.Out(vga::kGraphicsIndex, vga::kBitMask);
    pc_.Out(vga::kGraphicsData, bits);
  }
  void WriteMode(uint8_t mode) {
    InterruptsOff guard(pc_);
    pc_.Out(vga::kGraphicsIndex, vga::kGraphicsMode5);
    const uint8_t value = pc_.In(vga::kGraphicsData);
    pc_.Out(vga::kGraphicsData, static_cast<uint8_t>((value & ~vga::kWriteModeBits) | mode));
  }
  // Down a column: `count` bytes `stride` apart (upwards when negative), in one call, each
  // read (loading the latches, so the bit mask keeps the other pixels), then written.
  void SetColumn(uint32_t byte_address, int32_t stride, uint32_t count, uint8_t value) {
    const uint32_t physical = vga::kGraphicsWindow + byte_address;
    pc_.ReadWriteRun(physical, physical, stride, count, value);
  }
  // In write mode 1: all four planes of `count` bytes of a column to another column.
  void CopyColumn(uint32_t from, uint32_t to, uint32_t count) {
    pc_.ReadWriteRun(vga::kGraphicsWindow + from, vga::kGraphicsWindow + to, kRowBytes, count, 0);
  }

 private:
  platform::Pc& pc_;
};

uint8_t BitOf(uint32_t pixel_address) { return static_cast<uint8_t>(0x80u >> (pixel_address % 8)); }

// After the jump into the other copy, the byte columns of the newest pixels still hold
// what was drawn in the copy left behind since the last eighth-turn copy. (Column by column:
// the two columns never meet, and within one the rows keep their order.)
void CarryNewestBytes(PlaneWriter& planes, uint32_t from_row, uint32_t to_row, uint32_t lines) {
  planes.WriteMode(vga::kWriteMode1);
  for (uint32_t column : {79u, 39u}) {
    planes.CopyColumn(from_row * kRowBytes + column, to_row * kRowBytes + column, lines);
  }
  planes.WriteMode(vga::kWriteMode0);
}

}  // namespace

void AdvanceDiagrams(Program& program) {
  ComparisonState& state = program.comparison;
  PlaneWriter planes(program.pc);
  const uint32_t slots = std::min<uint32_t>(program.settings.compare_count, kMaxSlots);
  const uint32_t threshold = std::min<uint32_t>(program.settings.threshold, kMaxLikeness);

  // 1..3: move on, jumping between the copies.
  uint32_t& position = state.scroll_position;
  ++position;
  if (position == kFirstCopyEnd) {
    position = kSecondCopyStart;
    CarryNewestBytes(planes, 144, 481, 338);
  } else if (position == kSecondCopyEnd) {
    position = kFirstCopyStart;
    // All 337 lines: row 818, the bottom line's, holds pixels that no eighth-turn copy
    // carried back, and would otherwise show stale for the next 313 turns.
    CarryNewestBytes(planes, 482, 143, kDiagramLines);
  }
  SetPanning(program);

  // 4: the dotted separator just right of the newest left column; next turn that pixel is
  // the newest left column and is erased.
  const uint32_t separator = position + kHalfPixels;
  planes.BitMask(BitOf(separator));
  planes.MapMask(kGridPlanes);
  // Lines 2, 4 .. 334: a row is a whole number of bytes.
  planes.SetColumn(separator / 8 + 2 * kRowBytes, 2 * kRowBytes, 167, 0xFF);

  // 5: erase the newest column of each half; both lie in the same bit, 40 bytes apart. The
  // two halves' bytes never meet, so one half after the other leaves what row by row did
  // (the last byte read too: the left half's bottom one).
  const uint32_t newest_right = position + kNewestRight;
  const uint32_t right_byte = newest_right / 8;
  const uint32_t left_byte = right_byte - kHalfPixels / 8;
  auto right_at = [&](uint32_t y) { return right_byte + y * kRowBytes; };
  auto left_at = [&](uint32_t y) { return left_byte + y * kRowBytes; };
  planes.BitMask(BitOf(newest_right));
  planes.MapMask(kAllPlanes);
  planes.SetColumn(right_at(0), kRowBytes, kDiagramLines, 0);
  planes.SetColumn(left_at(0), kRowBytes, kDiagramLines, 0);

  // 6: grid dots on every other turn.
  if (position % 2 == 0) {
    planes.MapMask(kGridPlanes);
    // Lines 336, 280 .. 0, from the bottom up; as row by row, the last byte read is the
    // left half's top one.
    constexpr int32_t kUp = -static_cast<int32_t>(kBandLines * kRowBytes);
    constexpr uint32_t kDots = 336 / kBandLines + 1;
    planes.SetColumn(right_at(336), kUp, kDots, 0xFF);
    planes.SetColumn(left_at(336), kUp, kDots, 0xFF);
  }

  // 7: a mark every second over the bands in use.
  if (--state.second_mark_countdown == 0) {
    state.second_mark_countdown = kTurnsPerSecond;
    planes.MapMask(kSecondMarkPlanes);
    const uint32_t left_marks = kSecondMarksPerBand * std::min(slots, kSlotsPerHalf);
    planes.SetColumn(left_at(0), 4 * kRowBytes, left_marks, 0xFF);
    if (slots > kSlotsPerHalf) {
      const uint32_t right_marks = kSecondMarksPerBand * (slots - kSlotsPerHalf);
      planes.SetColumn(right_at(0), 4 * kRowBytes, right_marks, 0xFF);
    }
  }

  // 8, 9: threshold marks, then the bars over them.
  auto slot_at = [&](uint32_t slot, uint32_t line_in_band) {
    const uint32_t band = slot % kSlotsPerHalf;
    const uint32_t y = kBandLines * band + line_in_band;
    return slot < kSlotsPerHalf ? left_at(y) : right_at(y);
  };
  // The marks of a half lie one band apart: one run per half, left then right, as slot by
  // slot.
  planes.MapMask(kThresholdPlanes);
  constexpr int32_t kBandDown = static_cast<int32_t>(kBandLines * kRowBytes);
  const uint32_t threshold_line = kBandBottom - threshold;
  planes.SetColumn(left_at(threshold_line), kBandDown, std::min(slots, kSlotsPerHalf), 0xFF);
  if (slots > kSlotsPerHalf) {
    planes.SetColumn(right_at(threshold_line), kBandDown, slots - kSlotsPerHalf, 0xFF);
  }
  planes.MapMask(kBarPlanes);
  for (uint32_t slot = 0; slot < slots; ++slot) {
    const uint32_t likeness = std::min<uint32_t>(state.slot_levels[slot].likeness, kMaxLikeness);
    planes.SetColumn(slot_at(slot, kBandBottom - likeness), kRowBytes, likeness + 1, 0xFF);
  }

  // 10.
  planes.MapMask(kAllPlanes);
  planes.BitMask(0xFF);

  // 11: a byte of newest pixels is complete every eighth turn; it goes to the same place in
  // the other copy, so that the picture is there when the display jumps.
  if (position % 8 != 0) return;
  planes.WriteMode(vga::kWriteMode1);
  const uint32_t s = position / 8;
  if (position < kFirstCopyEnd) {
    // Column by column: the rows read all lie above the rows written.
    for (uint32_t column : {79u, 39u}) {
      planes.CopyColumn(s + column, s + column + kToSecondCopyBytes, kDiagramLines);
    }
  } else {
    // Rows that would land in the panel are left out; they are the first ones of a column.
    auto copy_back = [&](uint32_t column, uint32_t first_line) {
      uint32_t line = first_line;
      while (line < kDiagramLines &&
             s + column + kRowBytes * line < kPanelBytes + kToFirstCopyBytes) {
        ++line;
      }
      const uint32_t from = s + column + kRowBytes * line;
      planes.CopyColumn(from, from - kToFirstCopyBytes, kDiagramLines - line);
    };
    copy_back(79, 0);
    copy_back(39, 1);
  }
  planes.WriteMode(vga::kWriteMode0);
}

}  // namespace sonotrace
