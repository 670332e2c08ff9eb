// The display in an SDL2 window: the 640x480 frame at an integer scale, keys as BIOS key
// words (characters as the host's layout types them, through SDL text input), the mouse in
// 640x480 coordinates, and closing the window as a quit request.
#pragma once

#include <SDL.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/display.h"

namespace sonotrace::host {

// The largest scale up to `requested` at which the 640x480 frame fits a display area of
// `width` x `height` pixels; 1 when even that does not fit.
int ScaleToFit(int requested, int width, int height);

class SdlWindow : public platform::DisplayBackend {
 public:
  static constexpr int kDefaultScale = 2;
  static constexpr int kMaxScale = 8;
  static constexpr const char* kTitle = "sonotrace";
  // At most 60 pictures a second of host time reach the screen where the display does not
  // tell its refresh rate; else at most one a refresh.
  static constexpr std::chrono::nanoseconds kMinPresentInterval{1'000'000'000 / 60};
  // Where the window can tell whether events came (X11), SDL's event pump runs only when
  // they did, or at least this often.
  static constexpr std::chrono::milliseconds kEventPumpInterval{100};

  // Opens the window (scale 1..kMaxScale, made smaller where the display's usable area is
  // too small for it), or returns nullptr with the reason in `error`.
  static std::unique_ptr<SdlWindow> Open(int scale, std::string& error);
  // Only Open makes windows; the key keeps the constructor to it.
  class OpenKey {
    friend class SdlWindow;
    OpenKey() = default;
  };
  SdlWindow(OpenKey, int scale) : scale_(scale) {}
  ~SdlWindow() override;
  SdlWindow(const SdlWindow&) = delete;
  SdlWindow& operator=(const SdlWindow&) = delete;

  // Shows the frame; one that comes sooner than the interval after the last is held back and
  // shown by a later Pump, so the newest picture always reaches the screen. Its changed rows
  // go into the window's pixels at once; only sending them to the display waits.
  void Present(const platform::Frame& frame) override;
  void Pump(platform::HostInput& input) override;
  void SetUsKeyPositions(bool on) override { us_positions_ = on; }
  void SetTitle(const std::string& title) override;
  // The X display connection, where SDL's events come from (kInputUnseen on other video
  // drivers).
  int InputDescriptor() const override { return input_fd_; }
  int64_t PresentIntervalNanos() const override { return present_interval_.count(); }
  int64_t PumpAgainInNanos() const override;

  int scale() const { return scale_; }

 private:
  struct WindowCloser {
    void operator()(SDL_Window* window) const { SDL_DestroyWindow(window); }
  };
  using Clock = std::chrono::steady_clock;

  // Writes the frame's rows that differ from the kept ones (all of them when `all`) into the
  // window's pixels, scaled, and notes them for the display. A row whose render serial is
  // the kept row's is not even compared.
  void Draw(const platform::Frame& frame, bool all);
  // Sends the rows Draw noted to the display.
  void Send();
  void Redraw();
  void ReportMouse(platform::HostInput& input, int window_x, int window_y);
  // Whether SDL may have events to hand over: some in its queue or Xlib's, the connection
  // readable, or the interval since the last full pump passed (SDL does timed work there).
  bool EventsMayWait();

  int scale_ = kDefaultScale;
  bool video_initialised_ = false;
  std::unique_ptr<SDL_Window, WindowCloser> window_;
  platform::Frame shown_;  // what the window's pixels hold
  int input_fd_ = kInputUnseen;
  void* x_display_ = nullptr;  // Xlib's Display, where the video driver is X11
  Clock::time_point last_event_pump_{};
  std::chrono::nanoseconds present_interval_ = kMinPresentInterval;
  bool shown_any_ = false;
  Clock::time_point last_shown_{};
  bool held_back_ = false;  // rows drawn but not yet sent
  std::array<bool, platform::Frame::kHeight> unsent_rows_{};
  uint16_t buttons_ = 0;
  bool us_positions_ = false;
  // The scan code of a character key whose character is still to come as text input.
  std::optional<uint8_t> text_scan_;
};

}  // namespace sonotrace::host
