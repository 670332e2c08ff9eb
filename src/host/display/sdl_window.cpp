#include "host/display/sdl_window.h"

#include <SDL_syswm.h>
#include <poll.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "host/display/sdl_key_map.h"

namespace sonotrace::host {

namespace {

constexpr uint16_t kLeftButton = 0x01;
constexpr uint16_t kRightButton = 0x02;

uint16_t ButtonBit(uint8_t sdl_button) {
  if (sdl_button == SDL_BUTTON_LEFT) return kLeftButton;
  if (sdl_button == SDL_BUTTON_RIGHT) return kRightButton;
  return 0;
}

// The X display connection of the window, or nullptr on other video drivers.
void* XDisplayOf(SDL_Window* window) {
#if defined(SDL_VIDEO_DRIVER_X11)
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) == SDL_TRUE && info.subsystem == SDL_SYSWM_X11) {
    return info.info.x11.display;
  }
#endif
  (void)window;
  return nullptr;
}

// The descriptor the X server's events arrive on. Xlib's ConnectionNumber reads it from the
// display record (no call into the library).
int DisplayConnection(void* display) {
#if defined(SDL_VIDEO_DRIVER_X11)
  if (display != nullptr) return ConnectionNumber(static_cast<Display*>(display));
#endif
  (void)display;
  return platform::DisplayBackend::kInputUnseen;
}

// Events Xlib has read from the connection and not yet handed on (a reply that SDL waited
// for brings the events before it along). QLength reads the display record, like
// ConnectionNumber.
int QueuedXEvents(void* display) {
#if defined(SDL_VIDEO_DRIVER_X11)
  if (display != nullptr) return QLength(static_cast<Display*>(display));
#endif
  (void)display;
  return 0;
}

bool Readable(int fd) {
  pollfd entry{fd, POLLIN, 0};
  return poll(&entry, 1, 0) > 0 && (entry.revents & (POLLIN | POLLHUP | POLLERR)) != 0;
}

}  // namespace

int ScaleToFit(int requested, int width, int height) {
  int scale = requested;
  while (scale > 1 &&
         (platform::Frame::kWidth * scale > width || platform::Frame::kHeight * scale > height)) {
    --scale;
  }
  return scale;
}

std::unique_ptr<SdlWindow> SdlWindow::Open(int scale, std::string& error) {
  if (scale < 1 || scale > kMaxScale) {
    error = "scale must be 1 to " + std::to_string(kMaxScale);
    return nullptr;
  }
  auto window = std::make_unique<SdlWindow>(OpenKey(), scale);
  // Signals belong to the host's own handlers, which turn them into quit requests.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  // The window's own pixels (X11 shared memory), no OpenGL behind the software renderer.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    error = std::string("SDL video: ") + SDL_GetError();
    return nullptr;
  }
  window->video_initialised_ = true;
  // Never larger than the display: a window cut off at the screen's edge hides the panel.
  SDL_Rect usable{};
  if (SDL_GetDisplayUsableBounds(0, &usable) == 0 && usable.w > 0 && usable.h > 0) {
    scale = ScaleToFit(scale, usable.w, usable.h);
    window->scale_ = scale;
  }
  // Whole pixels only: every frame pixel becomes a scale x scale block.
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
  window->window_.reset(SDL_CreateWindow(kTitle, SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                                         platform::Frame::kWidth * scale,
                                         platform::Frame::kHeight * scale, SDL_WINDOW_SHOWN));
  if (!window->window_) {
    error = std::string("SDL window: ") + SDL_GetError();
    return nullptr;
  }
  // Characters come as text input, so that every layout types what its keys show.
  SDL_StartTextInput();
  window->x_display_ = XDisplayOf(window->window_.get());
  window->input_fd_ = DisplayConnection(window->x_display_);
  SDL_DisplayMode mode{};
  if (SDL_GetWindowDisplayMode(window->window_.get(), &mode) == 0 && mode.refresh_rate > 0) {
    window->present_interval_ =
        std::max(kMinPresentInterval, std::chrono::nanoseconds(1'000'000'000 / mode.refresh_rate));
  }
  // A black window until the first frame; the rate limit starts with that frame.
  if (SDL_GetWindowSurface(window->window_.get()) == nullptr) {
    error = std::string("SDL window surface: ") + SDL_GetError();
    return nullptr;
  }
  window->Draw(window->shown_, true);
  window->Send();
  window->shown_any_ = false;  // the first frame is not held back
  return window;
}

void SdlWindow::SetTitle(const std::string& title) {
  if (window_) SDL_SetWindowTitle(window_.get(), title.c_str());
}

SdlWindow::~SdlWindow() {
  window_.reset();
  if (!video_initialised_) return;
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  // The last SDL user also releases what SDL keeps beside its subsystems (its D-Bus link).
  if (SDL_WasInit(SDL_INIT_EVERYTHING) == 0) SDL_Quit();
}

namespace {

// A row of frame pixels, each `scale` times side by side.
void ScaleRow(const uint32_t* row, uint32_t* out, uint32_t alpha, int scale) {
  if (scale == 1) {
    for (int x = 0; x < platform::Frame::kWidth; ++x) out[x] = row[x] | alpha;
    return;
  }
  if (scale == 2) {  // the default: a pixel and its copy as one 64-bit word
    for (int x = 0; x < platform::Frame::kWidth; ++x) {
      const uint64_t two = uint64_t{row[x] | alpha} * 0x0000000100000001ull;
      std::memcpy(out + 2 * x, &two, sizeof two);
    }
    return;
  }
  for (int x = 0; x < platform::Frame::kWidth; ++x) {
    for (int copy = 0; copy < scale; ++copy) *out++ = row[x] | alpha;
  }
}

}  // namespace

void SdlWindow::Draw(const platform::Frame& frame, bool all) {
  SDL_Surface* surface = SDL_GetWindowSurface(window_.get());
  if (surface == nullptr) return;
  constexpr int kWidth = platform::Frame::kWidth;
  const int width = kWidth * scale_;
  // The frame's 0x00RRGGBB words are the surface's own where it keeps 32-bit XRGB (as X
  // windows do); other formats take a converted copy of each scaled row.
  const uint32_t format = surface->format->format;
  const bool direct = format == SDL_PIXELFORMAT_RGB888 || format == SDL_PIXELFORMAT_ARGB8888;
  const uint32_t alpha = format == SDL_PIXELFORMAT_ARGB8888 ? 0xFF000000u : 0;
  if (surface->w < width || surface->h < platform::Frame::kHeight * scale_) return;
  if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return;
  std::vector<uint32_t> converted(direct ? 0 : static_cast<std::size_t>(width));
  for (int y = 0; y < platform::Frame::kHeight; ++y) {
    const auto row_index = static_cast<std::size_t>(y);
    const uint64_t serial = frame.row_serials[row_index];
    uint64_t& kept_serial = shown_.row_serials[row_index];
    if (!all && serial != 0 && serial == kept_serial) continue;
    const uint32_t* row = frame.pixels.data() + row_index * kWidth;
    uint32_t* kept = shown_.pixels.data() + row_index * kWidth;
    kept_serial = serial;
    if (!all && std::equal(row, row + kWidth, kept)) continue;
    if (row != kept) std::copy(row, row + kWidth, kept);
    auto* first = static_cast<uint8_t*>(surface->pixels) +
                  static_cast<std::ptrdiff_t>(y * scale_) * surface->pitch;
    uint32_t* out = direct ? reinterpret_cast<uint32_t*>(first) : converted.data();
    ScaleRow(row, out, alpha, scale_);
    if (!direct) {
      SDL_ConvertPixels(width, 1, SDL_PIXELFORMAT_RGB888, converted.data(),
                        width * static_cast<int>(sizeof(uint32_t)), format, first, surface->pitch);
    }
    // The row's other copies are the first one's bytes.
    const auto row_bytes = static_cast<std::size_t>(width) * surface->format->BytesPerPixel;
    for (int copy = 1; copy < scale_; ++copy) {
      std::memcpy(first + static_cast<std::ptrdiff_t>(copy) * surface->pitch, first, row_bytes);
    }
    unsent_rows_[row_index] = true;
  }
  if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
}

void SdlWindow::Send() {
  held_back_ = false;
  shown_any_ = true;
  last_shown_ = Clock::now();
  // Rows that changed together go to the display as one band.
  std::vector<SDL_Rect> bands;
  const int width = platform::Frame::kWidth * scale_;
  for (int y = 0; y < platform::Frame::kHeight; ++y) {
    bool& unsent = unsent_rows_[static_cast<std::size_t>(y)];
    if (!unsent) continue;
    unsent = false;
    if (!bands.empty() && bands.back().y + bands.back().h == y * scale_) {
      bands.back().h += scale_;
    } else {
      bands.push_back(SDL_Rect{0, y * scale_, width, scale_});
    }
  }
  if (!bands.empty()) {
    SDL_UpdateWindowSurfaceRects(window_.get(), bands.data(), static_cast<int>(bands.size()));
  }
}

// Also after the surface was made anew (a changed size): it starts empty.
void SdlWindow::Redraw() {
  Draw(shown_, true);
  Send();
}

int64_t SdlWindow::PumpAgainInNanos() const {
  if (!held_back_) return -1;
  const auto left = present_interval_ - (Clock::now() - last_shown_);
  return std::max<int64_t>(0, std::chrono::duration_cast<std::chrono::nanoseconds>(left).count());
}

void SdlWindow::Present(const platform::Frame& frame) {
  Draw(frame, false);
  if (shown_any_ && Clock::now() - last_shown_ < present_interval_) {
    held_back_ = true;
    return;
  }
  Send();
}

void SdlWindow::ReportMouse(platform::HostInput& input, int window_x, int window_y) {
  const int x = std::clamp(window_x / scale_, 0, platform::Frame::kWidth - 1);
  const int y = std::clamp(window_y / scale_, 0, platform::Frame::kHeight - 1);
  input.MouseState(static_cast<uint16_t>(x), static_cast<uint16_t>(y), buttons_);
}

bool SdlWindow::EventsMayWait() {
  if (x_display_ == nullptr || input_fd_ < 0) return true;  // it cannot tell: always ask
  const auto now = Clock::now();
  if (now - last_event_pump_ >= kEventPumpInterval ||
      SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT) || QueuedXEvents(x_display_) > 0 ||
      Readable(input_fd_)) {
    last_event_pump_ = now;
    return true;
  }
  return false;
}

void SdlWindow::Pump(platform::HostInput& input) {
  SDL_Event event;
  // SDL's event pump reads the connection several times over even when nothing came.
  while (EventsMayWait() && SDL_PollEvent(&event)) {
    switch (event.type) {
      case SDL_QUIT:
        input.RequestQuit();
        break;
      case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_CLOSE) input.RequestQuit();
        // A window uncovered or shown again gets its picture back from the kept frame.
        if (event.window.event == SDL_WINDOWEVENT_EXPOSED ||
            event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
          Redraw();
        }
        break;
      case SDL_KEYDOWN: {
        const SDL_Scancode scancode = event.key.keysym.scancode;
        const std::optional<uint16_t> key = BiosKeyForSdl(scancode, event.key.keysym.mod);
        if (!us_positions_ && TypesText(scancode, event.key.keysym.mod)) {
          // The character follows as text input, as the host's layout has it.
          text_scan_.reset();
          if (key) text_scan_ = static_cast<uint8_t>(*key >> 8);
          break;
        }
        if (key) input.KeyPressed(*key);
        break;
      }
      case SDL_TEXTINPUT:
        if (!us_positions_) {
          for (const uint16_t word : BiosKeysForText(event.text.text, text_scan_)) {
            input.KeyPressed(word);
          }
        }
        text_scan_.reset();
        break;
      case SDL_MOUSEMOTION:
        ReportMouse(input, event.motion.x, event.motion.y);
        break;
      case SDL_MOUSEBUTTONDOWN:
        buttons_ |= ButtonBit(event.button.button);
        ReportMouse(input, event.button.x, event.button.y);
        break;
      case SDL_MOUSEBUTTONUP:
        buttons_ &= static_cast<uint16_t>(~ButtonBit(event.button.button));
        ReportMouse(input, event.button.x, event.button.y);
        break;
      default:
        break;
    }
  }
  if (held_back_ && Clock::now() - last_shown_ >= present_interval_) Send();
}

}  // namespace sonotrace::host
