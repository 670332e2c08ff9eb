// Processor reads and writes of the A0000 window through the graphics controller.
#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <functional>
#include <string>
#include <vector>

#include "platform/devices/vga/vga_fixture.h"

namespace sonotrace::platform {
namespace {

using test_support::VgaFixture;

constexpr uint32_t kOffset = 80 * 200 + 17;  // any byte; row 200, pixels 136..143

void FillByte(Vga& vga, uint32_t offset, const std::array<uint8_t, 4>& planes) {
  for (int p = 0; p < 4; ++p) vga.planes().SetByte(p, offset, planes[static_cast<std::size_t>(p)]);
}
std::array<uint8_t, 4> Planes(const Vga& vga, uint32_t offset) {
  return {vga.planes().Byte(0, offset), vga.planes().Byte(1, offset), vga.planes().Byte(2, offset),
          vga.planes().Byte(3, offset)};
}

struct WriteCase {
  const char* name;
  std::array<uint8_t, 4> before;
  uint8_t map_mask;
  uint8_t set_reset;
  uint8_t enable_set_reset;
  uint8_t data_rotate;
  uint8_t bit_mask;
  uint8_t data;
  std::array<uint8_t, 4> after;
};

// clang-format off
const WriteCase kWriteMode0Cases[] = {
    // The program's PutPixel: colour 9 into the leftmost pixel of a black byte.
    {"put pixel 9 at bit 0 on black", {0x00, 0x00, 0x00, 0x00}, 0x0F, 0x09, 0x0F, 0x00, 0x80,
     0x00, {0x80, 0x00, 0x00, 0x80}},
    // Colour 6 into pixel 3 of a white byte: only that pixel's planes 0 and 3 go dark.
    {"put pixel 6 at bit 3 on white", {0xFF, 0xFF, 0xFF, 0xFF}, 0x0F, 0x06, 0x0F, 0x00, 0x10,
     0xA5, {0xEF, 0xFF, 0xFF, 0xEF}},
    // The diagram separator: map mask 9 and data 0xFF OR colour 9 into one pixel.
    {"map mask 9 sets planes 0 and 3", {0x00, 0x0F, 0xF0, 0x00}, 0x09, 0x00, 0x00, 0x00, 0x04,
     0xFF, {0x04, 0x0F, 0xF0, 0x04}},
    // Enable set/reset on planes 0 and 1 only: planes 2 and 3 take the processor data.
    {"partial enable set/reset", {0x00, 0xFF, 0x00, 0xFF}, 0x0F, 0x01, 0x03, 0x00, 0xFF,
     0x3C, {0xFF, 0x00, 0x3C, 0x3C}},
    // Rotate by 4, then XOR with the latches.
    {"rotate and xor", {0xF0, 0x0F, 0x00, 0xFF}, 0x0F, 0x00, 0x00, 0x04 | 0x18, 0xFF,
     0x12, {0xD1, 0x2E, 0x21, 0xDE}},
    {"and with latches under the bit mask", {0xFF, 0xAA, 0x0F, 0x00}, 0x0F, 0x00, 0x00, 0x08,
     0xF0, 0x3C, {0x3F, 0x2A, 0x0F, 0x00}},
};
// clang-format on

class WriteMode0Test : public ::testing::TestWithParam<WriteCase> {};

TEST_P(WriteMode0Test, ChangesOnlyTheMaskedBitsOfTheEnabledPlanes) {
  const WriteCase& c = GetParam();
  VgaFixture f;
  FillByte(f.vga, kOffset, c.before);
  FillByte(f.vga, kOffset + 1, {0x5A, 0x5A, 0x5A, 0x5A});
  f.Sequencer(VgaSequencer::kMapMask, c.map_mask);
  f.Graphics(VgaGraphicsController::kMode, 0x00);
  f.Graphics(VgaGraphicsController::kSetReset, c.set_reset);
  f.Graphics(VgaGraphicsController::kEnableSetReset, c.enable_set_reset);
  f.Graphics(VgaGraphicsController::kDataRotate, c.data_rotate);
  f.Graphics(VgaGraphicsController::kBitMask, c.bit_mask);
  f.vga.ReadMemory(kOffset);  // loads the latches, as every such write does first
  f.vga.WriteMemory(kOffset, c.data);
  EXPECT_EQ(Planes(f.vga, kOffset), c.after);
  EXPECT_EQ(Planes(f.vga, kOffset + 1), (std::array<uint8_t, 4>{0x5A, 0x5A, 0x5A, 0x5A}));
}

INSTANTIATE_TEST_SUITE_P(Cases, WriteMode0Test, ::testing::ValuesIn(kWriteMode0Cases),
                         [](const auto& info) {
                           std::string name = info.param.name;
                           for (char& ch : name) {
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           }
                           return name;
                         });

TEST(WriteMode0, StaleLatchesLeakIntoTheMaskedOffBits) {
  // Writing without reading the byte first keeps the latches of an earlier read: the seven
  // other pixels then take that byte's colours. This is why every write reads first.
  VgaFixture f;
  FillByte(f.vga, 0, {0xFF, 0xFF, 0xFF, 0xFF});
  FillByte(f.vga, kOffset, {0x00, 0x00, 0x00, 0x00});
  f.Sequencer(VgaSequencer::kMapMask, 0x0F);
  f.Graphics(VgaGraphicsController::kEnableSetReset, 0x0F);
  f.Graphics(VgaGraphicsController::kSetReset, 0x00);
  f.Graphics(VgaGraphicsController::kBitMask, 0x01);
  f.vga.ReadMemory(0);
  f.vga.WriteMemory(kOffset, 0);
  EXPECT_EQ(Planes(f.vga, kOffset), (std::array<uint8_t, 4>{0xFE, 0xFE, 0xFE, 0xFE}));
}

TEST(WriteMode1, CopiesAllFourPlanesThroughTheLatches) {
  VgaFixture f;
  const uint32_t source = 80 * 144 + 79;
  const uint32_t target = source + 26'960;  // the diagram copy's distance
  FillByte(f.vga, source, {0x12, 0x34, 0x56, 0x78});
  FillByte(f.vga, target, {0xFF, 0xFF, 0xFF, 0xFF});
  f.Graphics(VgaGraphicsController::kMode, 0x01);
  f.Graphics(VgaGraphicsController::kBitMask, 0x00);  // no effect in write mode 1
  f.Sequencer(VgaSequencer::kMapMask, 0x0F);
  f.vga.ReadMemory(source);
  f.vga.WriteMemory(target, 0x00);  // the data byte does not matter
  EXPECT_EQ(Planes(f.vga, target), (std::array<uint8_t, 4>{0x12, 0x34, 0x56, 0x78}));

  // The map mask still selects the planes written.
  const uint32_t second = target + 80;
  FillByte(f.vga, second, {0xFF, 0xFF, 0xFF, 0xFF});
  f.Sequencer(VgaSequencer::kMapMask, 0x05);
  f.vga.ReadMemory(source);
  f.vga.WriteMemory(second, 0x00);
  EXPECT_EQ(Planes(f.vga, second), (std::array<uint8_t, 4>{0x12, 0xFF, 0x56, 0xFF}));
}

TEST(ReadMapSelect, ChoosesThePlaneARead0Returns) {
  VgaFixture f;
  FillByte(f.vga, kOffset, {0x11, 0x22, 0x44, 0x88});
  for (uint8_t plane = 0; plane < 4; ++plane) {
    f.Graphics(VgaGraphicsController::kReadMapSelect, plane);
    EXPECT_EQ(f.vga.ReadMemory(kOffset), 0x11 << plane) << "plane " << int{plane};
  }
}

TEST(ReadMapSelect, TestPixelSeesBit0OfTheColour) {
  // The program's TestPixel: plane 0, the pixel's bit.
  VgaFixture f;
  VideoBios bios(f.vga);
  bios.SetVideoMode(VideoBios::kGraphicsMode);
  bios.WritePixel(301, 120, 9);
  bios.WritePixel(302, 120, 6);
  f.Graphics(VgaGraphicsController::kReadMapSelect, 0);
  const uint32_t offset = 80 * 120 + 301 / 8;
  EXPECT_NE(f.vga.ReadMemory(offset) & (0x80 >> (301 % 8)), 0);
  EXPECT_EQ(f.vga.ReadMemory(offset) & (0x80 >> (302 % 8)), 0);
}

TEST(ReadMode1, SetsTheBitsWhoseColourMatches) {
  VgaFixture f;
  // Pixels 0..7 with colours 5, 5, 7, 0, 13, 5, 4, 5.
  FillByte(f.vga, kOffset, {0xED, 0x20, 0xEF, 0x08});
  f.Graphics(VgaGraphicsController::kMode, 0x08);
  f.Graphics(VgaGraphicsController::kColourCompare, 5);
  f.Graphics(VgaGraphicsController::kColourDontCare, 0x0F);
  EXPECT_EQ(f.vga.ReadMemory(kOffset), 0xC5);
  f.Graphics(VgaGraphicsController::kColourDontCare, 0x07);  // plane 3 ignored: 13 matches
  EXPECT_EQ(f.vga.ReadMemory(kOffset), 0xCD);
}

// The renderer trusts these marks: every row a write, run, BIOS byte or clear touched must
// say "written since", and rows outside what it touched must not (or every frame would be
// drawn whole).
constexpr uint32_t kStoredRows = 820;  // 80-byte rows of the 64 KiB, the last one short

struct MarkCase {
  const char* name;
  std::function<void(VgaFixture&)> write;
  std::vector<uint32_t> written_rows;  // must be marked
  uint32_t first_marked = 0;           // no row outside first..last may be
  uint32_t last_marked = 0;
};

TEST(PlaneMarks, EachWritePathMarksTheRowsItWroteAndNoOthers) {
  const std::vector<MarkCase> cases = {
      {"a write", [](VgaFixture& f) { f.vga.WriteMemory(479 * 80 + 79, 1); }, {479}, 479, 479},
      {"a write at the last offset",
       [](VgaFixture& f) { f.vga.WriteMemory(0xFFFF, 1); },
       {819},
       819,
       819},
      {"a byte from the video BIOS",
       [](VgaFixture& f) { f.vga.planes().SetByte(2, 160, 7); },
       {2},
       2,
       2},
      {"a run down a column",
       [](VgaFixture& f) { f.vga.ReadWriteRun(85, 85, 80, 10, 0); },
       {1, 5, 10},
       1,
       10},
      {"a run up a column",
       [](VgaFixture& f) { f.vga.ReadWriteRun(400, 400, -80, 3, 0); },
       {5, 4, 3},
       3,
       5},
      {"a copy between columns",
       [](VgaFixture& f) { f.vga.ReadWriteRun(79, 20 * 80 + 79, 80, 5, 0); },
       {20, 24},
       20,
       24},
      {"every second row",
       [](VgaFixture& f) { f.vga.ReadWriteRun(100 * 80, 100 * 80, 160, 4, 0); },
       {100, 102, 104, 106},
       100,
       106},
      {"along a row",
       [](VgaFixture& f) { f.vga.ReadWriteRun(30 * 80, 30 * 80, 1, 80, 0); },
       {30},
       30,
       30},
      {"a run that wraps at 64 KiB",
       [](VgaFixture& f) { f.vga.ReadWriteRun(0xFFF0, 0xFFF0, 80, 2, 0); },
       {819, 0},
       0,
       819},
  };
  for (const MarkCase& c : cases) {
    SCOPED_TRACE(c.name);
    VgaFixture f;
    f.Sequencer(VgaSequencer::kMapMask, 0x0F);
    const VgaPlanes& planes = f.vga.planes();
    const uint64_t before = planes.changes();
    c.write(f);
    EXPECT_GT(planes.changes(), before);
    for (const uint32_t row : c.written_rows) {
      EXPECT_TRUE(planes.WrittenSince(row * 80, 80, before)) << "row " << row;
    }
    for (uint32_t row = 0; row < kStoredRows; ++row) {
      if (row < c.first_marked || row > c.last_marked) {
        EXPECT_FALSE(planes.WrittenSince(row * 80, 80, before)) << "row " << row;
      }
    }
  }
}

TEST(PlaneMarks, ClearMarksEveryRowAndAWriteToNoPlaneMarksNone) {
  VgaFixture f;
  const VgaPlanes& planes = f.vga.planes();
  uint64_t before = planes.changes();
  f.vga.planes().Clear();
  for (uint32_t row = 0; row < kStoredRows; ++row) {
    ASSERT_TRUE(planes.WrittenSince(row * 80, 80, before)) << "row " << row;
  }
  before = planes.changes();
  f.Sequencer(VgaSequencer::kMapMask, 0x00);
  f.vga.WriteMemory(500, 0xFF);
  EXPECT_FALSE(planes.WrittenSince(0, VgaPlanes::kPlaneBytes, before));
  // A span that wraps sees rows at both ends; one that ends before a marked row does not.
  f.Sequencer(VgaSequencer::kMapMask, 0x0F);
  f.vga.WriteMemory(3, 1);
  EXPECT_TRUE(planes.WrittenSince(0xFFF0, 81, before));
  EXPECT_FALSE(planes.WrittenSince(0xFF00, 0xF0, before));
  // Marks are by groups of 8 offsets.
  EXPECT_TRUE(planes.WrittenSince(7, 1, before));  // offset 3's group: 0..7
  EXPECT_FALSE(planes.WrittenSince(8, 72, before));
  EXPECT_GT(planes.MarkOf(0), before);
  EXPECT_LE(planes.MarkOf(1), before);
}

}  // namespace
}  // namespace sonotrace::platform
