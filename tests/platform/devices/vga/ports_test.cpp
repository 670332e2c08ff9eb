// The VGA's registers as the program reaches them through ports, and its retrace timing.
#include <gtest/gtest.h>

#include "platform/devices/vga/frame_timing.h"
#include "platform/devices/vga/vga_fixture.h"

namespace sonotrace::platform {
namespace {

using test_support::VgaFixture;

TEST(AttributeController, ReadingInputStatusResetsTheFlipFlop) {
  VgaFixture f;
  // Leave the flip-flop waiting for data, as an interrupted sequence would.
  f.vga.ReadPort(Vga::kInputStatus1);
  f.vga.WritePort(Vga::kAttributeIndexData, VgaAttributeController::kModeControl);
  EXPECT_TRUE(f.vga.attribute().expect_data());

  // The program's SetPanning: read 0x3DA, index 0x13, the value, then 0x20.
  f.vga.ReadPort(Vga::kInputStatus1);
  f.vga.WritePort(Vga::kAttributeIndexData, VgaAttributeController::kHorizontalPanning);
  f.vga.WritePort(Vga::kAttributeIndexData, 5);
  f.vga.WritePort(Vga::kAttributeIndexData, 0x20);
  EXPECT_EQ(f.vga.attribute().pixel_panning(), 5);
  EXPECT_EQ(f.vga.attribute().mode_control(), 0) << "0x13 went in as an index, not as data";
  EXPECT_TRUE(f.vga.attribute().palette_address_source());
  EXPECT_TRUE(f.vga.attribute().expect_data()) << "0x20 was an index write";

  // Without the reset, the next byte would be taken as data for index 0.
  f.vga.ReadPort(Vga::kInputStatus1);
  EXPECT_FALSE(f.vga.attribute().expect_data());
}

TEST(AttributeController, SplitScreenSetupSetsPixelPanningMode) {
  VgaFixture f;
  f.vga.ReadPort(Vga::kInputStatus1);
  f.vga.WritePort(Vga::kAttributeIndexData, 0x10);
  f.vga.WritePort(Vga::kAttributeIndexData, 0x21);
  f.vga.WritePort(Vga::kAttributeIndexData, 0x20);
  EXPECT_TRUE(f.vga.attribute().graphics_mode());
  EXPECT_TRUE(f.vga.attribute().pixel_panning_mode());
  EXPECT_EQ(f.vga.ReadPort(Vga::kAttributeIndexData), 0x20);
  f.vga.ReadPort(Vga::kInputStatus1);
  f.vga.WritePort(Vga::kAttributeIndexData, 0x30);
  EXPECT_EQ(f.vga.ReadPort(Vga::kAttributeDataRead), 0x21);
}

TEST(AttributeController, PaletteRegistersOnlyTakeWritesWhileThePaletteIsTheProcessors) {
  VgaFixture f;
  f.Attribute(0x03, 0x3F);  // index with bit 5 clear: the processor owns the palette
  f.vga.ReadPort(Vga::kInputStatus1);
  f.vga.WritePort(Vga::kAttributeIndexData, 0x23);
  f.vga.WritePort(Vga::kAttributeIndexData, 0x11);
  EXPECT_EQ(f.vga.attribute().Get(3), 0x3F);
}

TEST(AttributeController, DisplayIsBlankedOnlyWhenThePaletteSourceStaysClearAFrame) {
  VgaFixture f;
  f.vga.ReadPort(Vga::kInputStatus1);
  f.vga.WritePort(Vga::kAttributeIndexData, VgaAttributeController::kHorizontalPanning);
  EXPECT_FALSE(f.vga.DisplayBlanked()) << "a register sequence in progress";
  f.now += kNanosPerSecond / 70;
  EXPECT_TRUE(f.vga.DisplayBlanked());
  f.vga.WritePort(Vga::kAttributeIndexData, 0);
  f.vga.WritePort(Vga::kAttributeIndexData, 0x20);
  EXPECT_FALSE(f.vga.DisplayBlanked());
}

struct LineCompareCase {
  uint8_t line_compare;
  uint8_t overflow;
  uint8_t max_scan_line;
  int value;
};

TEST(Crtc, LineCompareGathersItsTenBits) {
  // clang-format off
  const LineCompareCase cases[] = {
      {0x50, 0x10, 0x00, 336},   // the comparison screen: 0x150
      {0x50, 0xEF, 0xBF, 0x50},  // neighbouring bits do not count
      {0xFF, 0x10, 0x40, 0x3FF}, // no split
      {0x00, 0x00, 0x40, 0x200},
  };
  // clang-format on
  for (const auto& c : cases) {
    VgaFixture f;
    f.Crtc(VgaCrtc::kLineCompare, c.line_compare);
    f.Crtc(VgaCrtc::kOverflow, c.overflow);
    f.Crtc(VgaCrtc::kMaxScanLine, c.max_scan_line);
    EXPECT_EQ(f.vga.crtc().line_compare(), c.value);
  }
}

TEST(Crtc, StartAddressAndOtherRegistersReadBack) {
  VgaFixture f;
  f.Crtc(VgaCrtc::kStartAddressLow, 0xB0);
  f.Crtc(VgaCrtc::kStartAddressHigh, 0x2C);
  EXPECT_EQ(f.vga.crtc().start_address(), 0x2CB0);
  f.Crtc(0x14, 0x1F);
  EXPECT_EQ(f.ReadCrtc(0x14), 0x1F);
  EXPECT_EQ(f.ReadCrtc(VgaCrtc::kStartAddressHigh), 0x2C);
}

TEST(InputStatus, RetraceBitIsSetInTheLastTwentiethOfEach70HzFrame) {
  VgaFixture f;
  const MachineTime frame = kNanosPerSecond / 70;  // 14,285,714 ns
  const MachineTime retrace = TimeOfTick(0, 19, 1400);
  f.now = retrace - 1;
  EXPECT_EQ(f.vga.ReadPort(Vga::kInputStatus1) & Vga::kStatusVerticalRetrace, 0);
  f.now = retrace;
  EXPECT_NE(f.vga.ReadPort(Vga::kInputStatus1) & Vga::kStatusVerticalRetrace, 0);
  f.now = TimeOfTick(0, 1, 70) - 1;
  EXPECT_NE(f.vga.ReadPort(Vga::kInputStatus1) & Vga::kStatusVerticalRetrace, 0);
  f.now = TimeOfTick(0, 1, 70);
  EXPECT_EQ(f.vga.ReadPort(Vga::kInputStatus1) & Vga::kStatusVerticalRetrace, 0);
  EXPECT_EQ(f.vga.NextRetraceEdge(), TimeOfTick(0, 39, 1400));
  EXPECT_LT(f.vga.NextRetraceEdge() - f.now, frame);
}

TEST(InputStatus, WaitRetraceSeesExactly70RetracesASecond) {
  // The program's WaitRetrace loop, with the clock jumping to each next edge as the
  // machine's idle wait does; over long runs the frames must not drift.
  VgaFixture f;
  int retraces = 0;
  bool in_retrace = false;
  while (f.now < 10 * kNanosPerSecond) {
    const bool now_in = (f.vga.ReadPort(Vga::kInputStatus1) & Vga::kStatusVerticalRetrace) != 0;
    if (now_in && !in_retrace) ++retraces;
    in_retrace = now_in;
    f.now = f.vga.NextRetraceEdge();
  }
  EXPECT_EQ(retraces, 700);
}

TEST(Ports, UnsupportedPortsAreLoggedAndChangeNothing) {
  VgaFixture f;
  const uint64_t generation = f.vga.generation();
  f.vga.WritePort(0x09, 0x3F);  // the colour DAC
  f.Graphics(0x0C, 0x01);       // no graphics controller register 0x0C
  EXPECT_EQ(f.vga.generation(), generation);
  ASSERT_EQ(f.log.size(), 2u);
  EXPECT_NE(f.log[0].find("0x09"), std::string::npos) << f.log[0];
}

}  // namespace
}  // namespace sonotrace::platform
