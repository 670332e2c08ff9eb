// The cost of a picture: the window asks for up to 60 a second, and the changed-check runs
// on every chance to present.
#include <benchmark/benchmark.h>

#include <vector>

#include "platform/bios/video_bios.h"
#include "platform/devices/vga/render.h"
#include "platform/devices/vga/vga.h"

namespace {

using namespace sonotrace::platform;

struct Screen {
  std::vector<uint8_t> text_memory = std::vector<uint8_t>(0x8000);
  MachineTime now = 0;
  Vga vga{[this] { return now; }, text_memory};
  VideoBios bios{vga};
  VgaRenderer renderer;
  MousePointer pointer;
  Frame frame;
};

// The comparison screen: split at line 336, panned upper part, pointer shown.
void BM_RenderSplitScreen(benchmark::State& state) {
  Screen s;
  s.bios.SetVideoMode(VideoBios::kGraphicsMode);
  for (uint16_t y = 0; y < 819; ++y) s.bios.WritePixel(static_cast<uint16_t>(y % 640), y, 9);
  s.vga.crtc().Set(VgaCrtc::kLineCompare, 0x50);
  s.vga.crtc().Set(VgaCrtc::kMaxScanLine, 0);
  s.vga.crtc().Set(VgaCrtc::kStartAddressHigh, 0x2C);
  s.pointer.visible = true;
  for (auto _ : state) {
    s.renderer.Render(s.vga, s.pointer, s.frame);
    benchmark::DoNotOptimize(s.frame.pixels.data());
  }
}
BENCHMARK(BM_RenderSplitScreen);

void BM_RenderTextScreen(benchmark::State& state) {
  Screen s;
  for (uint8_t row = 0; row < 25; ++row)
    s.bios.WriteString(row, 0, 0x1E, "Detect: Mouse = Present");
  for (auto _ : state) {
    s.renderer.Render(s.vga, s.pointer, s.frame);
    benchmark::DoNotOptimize(s.frame.pixels.data());
  }
}
BENCHMARK(BM_RenderTextScreen);

// An unchanged text screen: the check compares the shown cells.
void BM_ChangedTextScreen(benchmark::State& state) {
  Screen s;
  s.renderer.Render(s.vga, s.pointer, s.frame);
  for (auto _ : state) benchmark::DoNotOptimize(s.renderer.Changed(s.vga, s.pointer));
}
BENCHMARK(BM_ChangedTextScreen);

}  // namespace
