// The renderer that redraws only the lines that changed against the plain full-frame
// renderer: after random sequences of plane writes, runs, register and mode changes and
// pointer moves, and after each edge case alone, its frame (updated in place from the last
// one) is the full-frame picture, and it reports a change exactly when the picture differs
// from the one it last gave.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "platform/devices/vga/full_frame_render.h"
#include "platform/devices/vga/render.h"
#include "platform/devices/vga/vga_fixture.h"

namespace sonotrace::platform {
namespace {

using test_support::VgaFixture;

struct LineRenderFixture : VgaFixture {
  VideoBios bios{vga};
  VgaRenderer renderer;
  MousePointer pointer;
  Frame frame;      // updated in place, render after render
  Frame last_full;  // the reference picture at the last render

  LineRenderFixture() {
    bios.SetVideoMode(VideoBios::kGraphicsMode);
    // Every byte different, so that a line drawn from the wrong offset or pixel shows.
    for (uint32_t offset = 0; offset < VgaPlanes::kPlaneBytes; ++offset) {
      for (int p = 0; p < VgaPlanes::kPlaneCount; ++p) {
        vga.planes().SetByte(p, offset,
                             static_cast<uint8_t>(offset * 7 + offset / 80 * 13 + p * 51));
      }
    }
    pointer.masks.fill(0x0FF0);
    pointer.masks[16] = 0xFFFF;
    Render();
  }
  Frame Full() const {
    Frame full;
    RenderFullFrame(vga, pointer, full);
    return full;
  }
  void Render() {
    renderer.Render(vga, pointer, frame);
    last_full = Full();
    last_graphics_shown_ = GraphicsShown();
    last_pointer_ = pointer;
  }
  void Attribute(uint8_t index, uint8_t value) { VgaFixture::Attribute(index, value); }
  void SetStart(uint16_t start) {
    Crtc(VgaCrtc::kStartAddressLow, static_cast<uint8_t>(start));
    Crtc(VgaCrtc::kStartAddressHigh, static_cast<uint8_t>(start >> 8));
  }
  void SetLineCompare(int line) {
    Crtc(VgaCrtc::kLineCompare, static_cast<uint8_t>(line));
    Crtc(VgaCrtc::kOverflow, static_cast<uint8_t>((ReadCrtc(VgaCrtc::kOverflow) & ~0x10) |
                                                  ((line >> 8 & 1) ? 0x10 : 0)));
    Crtc(VgaCrtc::kMaxScanLine, static_cast<uint8_t>((ReadCrtc(VgaCrtc::kMaxScanLine) & ~0x40) |
                                                     ((line >> 9 & 1) ? 0x40 : 0)));
  }
  // A write in write mode 0, all planes, under `bit_mask`.
  void WriteByte(uint32_t offset, uint8_t value, uint8_t bit_mask = 0xFF) {
    Sequencer(VgaSequencer::kMapMask, 0x0F);
    Graphics(VgaGraphicsController::kBitMask, bit_mask);
    vga.ReadMemory(offset);
    vga.WriteMemory(offset, value);
  }
  // Changed must tell every change of the picture, and in graphics mode with the pointer
  // as it was say no to everything else (a text screen's registers, a blink phase or the
  // pointer may claim a change that leaves the colours as they were); then the render must
  // give the full-frame picture.
  void ExpectChangedThenRenderEqual(const std::string& what) {
    Frame full = Full();
    const bool differs = full.pixels != last_full.pixels;
    const bool exact =
        GraphicsShown() && last_graphics_shown_ && SamePointer(pointer, last_pointer_);
    if (differs || exact) {
      EXPECT_EQ(renderer.Changed(vga, pointer), differs) << what;
    }
    renderer.Render(vga, pointer, frame);
    last_full = std::move(full);
    last_graphics_shown_ = GraphicsShown();
    last_pointer_ = pointer;
    EXPECT_TRUE(frame.pixels == last_full.pixels)
        << what << ": first differing pixel at " << FirstDifference(frame, last_full);
  }
  bool GraphicsShown() const { return vga.attribute().graphics_mode() && !vga.DisplayBlanked(); }
  static bool SamePointer(const MousePointer& p, const MousePointer& q) {
    return p.visible == q.visible &&
           (!p.visible || (p.x == q.x && p.y == q.y && p.hot_x == q.hot_x && p.hot_y == q.hot_y &&
                           p.masks == q.masks));
  }
  bool last_graphics_shown_ = true;
  MousePointer last_pointer_;
  static std::string FirstDifference(const Frame& a, const Frame& b) {
    for (std::size_t i = 0; i < a.pixels.size() && i < b.pixels.size(); ++i) {
      if (a.pixels[i] != b.pixels[i]) {
        return "x " + std::to_string(i % Frame::kWidth) + " y " + std::to_string(i / Frame::kWidth);
      }
    }
    return "none";
  }
};

struct EdgeCase {
  const char* name;
  std::function<void(LineRenderFixture&)> change;
  bool picture_changes;
};

const std::vector<EdgeCase>& EdgeCases() {
  static const std::vector<EdgeCase> cases = {
      {"a write on the last line", [](LineRenderFixture& f) { f.WriteByte(479 * 80 + 79, 0x5A); },
       true},
      {"a write of the value already there",
       [](LineRenderFixture& f) {
         f.Sequencer(VgaSequencer::kMapMask, 0x0F);
         f.Graphics(VgaGraphicsController::kMode, 1);  // the latches as they are
         f.vga.ReadMemory(200 * 80 + 3);
         f.vga.WriteMemory(200 * 80 + 3, 0);
         f.Graphics(VgaGraphicsController::kMode, 0);
       },
       false},
      {"a write below the shown picture", [](LineRenderFixture& f) { f.WriteByte(500 * 80, 0x11); },
       false},
      // With 82 bytes a row, byte 80 of a row is on the screen only when the row is panned
      // (row 40 starts at 3280 = 41 * 80: its 81st byte is alone in the next 80-byte row).
      {"an 81st byte written while the line is not panned",
       [](LineRenderFixture& f) {
         f.Crtc(VgaCrtc::kOffset, 41);
         f.Render();
         f.WriteByte(40 * 82 + 80, 0x33);
       },
       false},
      {"an 81st byte written while the line is panned",
       [](LineRenderFixture& f) {
         f.Crtc(VgaCrtc::kOffset, 41);
         f.Attribute(VgaAttributeController::kHorizontalPanning, 3);
         f.Render();
         f.WriteByte(40 * 82 + 80, 0x33);
       },
       true},
      {"a start-address change by one byte", [](LineRenderFixture& f) { f.SetStart(1); }, true},
      {"a start address near the end, wrapping", [](LineRenderFixture& f) { f.SetStart(0xFFF0); },
       true},
      {"a write that wraps into a line shown from a start near the end",
       [](LineRenderFixture& f) {
         f.SetStart(0xFFF0);
         f.Render();
         f.WriteByte(0x0005, 0x77);
       },
       true},
      {"a panning change",
       [](LineRenderFixture& f) { f.Attribute(VgaAttributeController::kHorizontalPanning, 5); },
       true},
      {"a palette register with no plane write", [](LineRenderFixture& f) { f.Attribute(3, 0x3F); },
       false},
      {"a split screen", [](LineRenderFixture& f) { f.SetLineCompare(336); }, true},
      {"lines below the split written, the upper part scrolled",
       [](LineRenderFixture& f) {
         f.SetLineCompare(336);
         f.SetStart(81 * 80);
         f.Render();
         f.WriteByte(5 * 80 + 20, 0x0F);  // line 342
         f.SetStart(81 * 80 + 1);
       },
       true},
      {"the lower part unpanned by the pixel panning mode",
       [](LineRenderFixture& f) {
         f.SetLineCompare(200);
         f.Attribute(VgaAttributeController::kHorizontalPanning, 2);
         f.Render();
         f.Attribute(VgaAttributeController::kModeControl, 0x21);
       },
       true},
      {"another pitch", [](LineRenderFixture& f) { f.Crtc(VgaCrtc::kOffset, 41); }, true},
      {"colour planes disabled",
       [](LineRenderFixture& f) { f.Attribute(VgaAttributeController::kColourPlaneEnable, 0x05); },
       true},
      {"the pointer shown", [](LineRenderFixture& f) { f.pointer.visible = true; }, true},
      {"the pointer moved",
       [](LineRenderFixture& f) {
         f.pointer.visible = true;
         f.pointer.x = 300;
         f.pointer.y = 470;
         f.Render();
         f.pointer.x = 10;
         f.pointer.y = 4;
         f.pointer.hot_y = 8;
       },
       true},
      {"the pointer hidden",
       [](LineRenderFixture& f) {
         f.pointer.visible = true;
         f.pointer.y = 100;
         f.Render();
         f.pointer.visible = false;
       },
       true},
      {"a run down a column",
       [](LineRenderFixture& f) {
         f.Sequencer(VgaSequencer::kMapMask, 0x0F);
         f.Graphics(VgaGraphicsController::kBitMask, 0x10);
         f.vga.ReadWriteRun(40, 40, 80, 337, 0);
       },
       true},
      {"a run up, every second row",
       [](LineRenderFixture& f) {
         f.vga.ReadWriteRun(400 * 80 + 7, 400 * 80 + 7, -160, 100, 0xFF);
       },
       true},
      {"a run that wraps at 64 KiB",
       [](LineRenderFixture& f) {
         f.SetStart(0xFF00);
         f.Render();
         f.vga.ReadWriteRun(0xFFB0, 0xFFB0, 80, 4, 0x00);
       },
       true},
      {"a column copied by write mode 1",
       [](LineRenderFixture& f) {
         f.Graphics(VgaGraphicsController::kMode, 1);
         f.vga.ReadWriteRun(481 * 80 + 79, 143 * 80 + 79, 80, 337, 0);
         f.Graphics(VgaGraphicsController::kMode, 0);
       },
       true},
      {"a pixel through the video BIOS",
       [](LineRenderFixture& f) { f.bios.WritePixel(639, 479, 14); }, true},
      {"text mode and back",
       [](LineRenderFixture& f) {
         f.bios.SetVideoMode(VideoBios::kTextMode);
         f.text_memory[0] = 'A';
         f.text_memory[1] = 0x1F;
         f.ExpectChangedThenRenderEqual("text mode");
         f.bios.SetVideoMode(VideoBios::kGraphicsMode);
         f.WriteByte(100 * 80, 0xF0);
       },
       true},
      {"blanked, then shown again",
       [](LineRenderFixture& f) {
         f.vga.ReadPort(Vga::kInputStatus1);
         f.vga.WritePort(Vga::kAttributeIndexData, 0x10);  // palette address source clear
         f.now += kNanosPerSecond;
         f.ExpectChangedThenRenderEqual("blanked");
         f.WriteByte(300 * 80, 0x0F);
         f.vga.ReadPort(Vga::kInputStatus1);
         f.vga.WritePort(Vga::kAttributeIndexData, VgaAttributeController::kPaletteAddressSource);
       },
       true},
  };
  return cases;
}

TEST(LineRender, EachEdgeCaseGivesTheFullFramePicture) {
  for (const EdgeCase& c : EdgeCases()) {
    SCOPED_TRACE(c.name);
    LineRenderFixture f;
    c.change(f);
    EXPECT_EQ(f.Full().pixels != f.last_full.pixels, c.picture_changes) << "the case's premise";
    f.ExpectChangedThenRenderEqual(c.name);
  }
}

TEST(LineRender, AFrameFilledElsewhereGetsEveryLine) {
  LineRenderFixture f;
  f.WriteByte(50 * 80, 0xAA);
  Frame fresh;  // all black, never rendered: every line must be written into it
  f.renderer.Render(f.vga, f.pointer, fresh);
  EXPECT_TRUE(fresh.pixels == f.Full().pixels);
  // The frame it updated before now lags by that write; it gets every line too.
  f.WriteByte(60 * 80, 0x55);
  f.renderer.Render(f.vga, f.pointer, f.frame);
  EXPECT_TRUE(f.frame.pixels == f.Full().pixels);
  // And a frame of another renderer whose render count happens to match is not taken for it.
  VgaRenderer other;
  Frame others;
  other.Render(f.vga, f.pointer, others);
  f.WriteByte(70 * 80, 0x0F);
  f.renderer.Render(f.vga, f.pointer, others);
  EXPECT_TRUE(others.pixels == f.Full().pixels);
}

// Random sequences of everything the program and the BIOS do to the adapter, a render
// after every few steps.
TEST(LineRender, RandomSequencesGiveTheFullFramePicture) {
  for (const uint32_t seed : {1u, 2u, 3u, 4u}) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    auto pick = [&random](uint32_t below) {
      return std::uniform_int_distribution<uint32_t>(0, below - 1)(random);
    };
    LineRenderFixture f;
    for (int step = 0; step < 120; ++step) {
      for (int action = pick(4); action >= 0; --action) {
        switch (pick(12)) {
          case 0:
          case 1:
          case 2: {  // a write with random registers
            f.Sequencer(VgaSequencer::kMapMask, static_cast<uint8_t>(pick(16)));
            f.Graphics(VgaGraphicsController::kMode, static_cast<uint8_t>(pick(4)));
            f.Graphics(VgaGraphicsController::kDataRotate, static_cast<uint8_t>(pick(32)));
            f.Graphics(VgaGraphicsController::kBitMask, static_cast<uint8_t>(pick(256)));
            const uint32_t offset = pick(2) ? pick(0x10000) : pick(480 * 80);
            f.vga.ReadMemory(pick(0x10000));
            f.vga.WriteMemory(offset, static_cast<uint8_t>(pick(256)));
            break;
          }
          case 3:
          case 4: {  // a run: down or up a column, along a row, or anywhere, also wrapping
            f.Graphics(VgaGraphicsController::kMode, static_cast<uint8_t>(pick(2)));
            const int32_t strides[] = {80, -80, 160, 320, 1, -1, 81, 0};
            const int32_t stride = strides[pick(8)];
            f.vga.ReadWriteRun(pick(0x10000), pick(2) ? pick(0x10000) : pick(480 * 80), stride,
                               pick(400), static_cast<uint8_t>(pick(256)));
            break;
          }
          case 5:
            f.SetStart(static_cast<uint16_t>(pick(3) == 0 ? pick(0x10000) : pick(200)));
            break;
          case 6:
            f.Attribute(VgaAttributeController::kHorizontalPanning, static_cast<uint8_t>(pick(8)));
            break;
          case 7:
            f.SetLineCompare(static_cast<int>(pick(3) == 0 ? 0x3FF : pick(480)));
            break;
          case 8:
            f.Attribute(VgaAttributeController::kModeControl, pick(2) ? 0x01 : 0x21);
            break;
          case 9:
            f.Attribute(VgaAttributeController::kColourPlaneEnable,
                        pick(4) ? 0x0F : static_cast<uint8_t>(pick(16)));
            break;
          case 10:
            f.pointer.visible = pick(3) != 0;
            f.pointer.x = static_cast<uint16_t>(pick(640));
            f.pointer.y = static_cast<uint16_t>(pick(480));
            f.pointer.hot_x = static_cast<int16_t>(pick(16));
            f.pointer.hot_y = static_cast<int16_t>(pick(16));
            break;
          default:
            if (pick(8) == 0) {
              f.bios.SetVideoMode(pick(2) ? VideoBios::kTextMode : VideoBios::kGraphicsMode);
            } else {
              f.bios.WritePixel(static_cast<uint16_t>(pick(640)), static_cast<uint16_t>(pick(480)),
                                static_cast<uint8_t>(pick(16)));
            }
            break;
        }
      }
      f.ExpectChangedThenRenderEqual("step " + std::to_string(step));
      if (::testing::Test::HasFailure()) return;
    }
  }
}

}  // namespace
}  // namespace sonotrace::platform
