#include "host/sdl_window.h"

#include <SDL_syswm.h>

#include <algorithm>

#include "host/sdl_key_map.h"

namespace sonotrace::host {

namespace {

constexpr uint16_t kLeftButton = 0x01;
constexpr uint16_t kRightButton = 0x02;

uint16_t ButtonBit(uint8_t sdl_button) {
  if (sdl_button == SDL_BUTTON_LEFT) return kLeftButton;
  if (sdl_button == SDL_BUTTON_RIGHT) return kRightButton;
  return 0;
}

// The descriptor of the X server connection the window's events arrive on. Xlib's
// ConnectionNumber reads it from the display record (no call into the library).
int DisplayConnection(SDL_Window* window) {
#if defined(SDL_VIDEO_DRIVER_X11)
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) == SDL_TRUE && info.subsystem == SDL_SYSWM_X11 &&
      info.info.x11.display != nullptr) {
    return ConnectionNumber(info.info.x11.display);
  }
#endif
  (void)window;
  return platform::DisplayBackend::kInputUnseen;
}

}  // namespace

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
  // Whole pixels only: every frame pixel becomes a scale x scale block.
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
  window->window_.reset(SDL_CreateWindow(kTitle, SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                                         platform::Frame::kWidth * scale,
                                         platform::Frame::kHeight * scale, SDL_WINDOW_SHOWN));
  if (!window->window_) {
    error = std::string("SDL window: ") + SDL_GetError();
    return nullptr;
  }
  // The software renderer: a 640x480 picture scaled by whole pixels needs no GPU, and it
  // shows exactly the frame's pixels on every host.
  window->renderer_.reset(SDL_CreateRenderer(window->window_.get(), -1, SDL_RENDERER_SOFTWARE));
  if (!window->renderer_) {
    error = std::string("SDL renderer: ") + SDL_GetError();
    return nullptr;
  }
  window->texture_.reset(SDL_CreateTexture(window->renderer_.get(), SDL_PIXELFORMAT_RGB888,
                                           SDL_TEXTUREACCESS_STREAMING, platform::Frame::kWidth,
                                           platform::Frame::kHeight));
  if (!window->texture_) {
    error = std::string("SDL texture: ") + SDL_GetError();
    return nullptr;
  }
  // Characters come as text input, so that every layout types what its keys show.
  SDL_StartTextInput();
  window->input_fd_ = DisplayConnection(window->window_.get());
  SDL_DisplayMode mode{};
  if (SDL_GetWindowDisplayMode(window->window_.get(), &mode) == 0 && mode.refresh_rate > 0) {
    window->present_interval_ =
        std::max(kMinPresentInterval, std::chrono::nanoseconds(1'000'000'000 / mode.refresh_rate));
  }
  // A black window until the first frame; the rate limit starts with that frame.
  const platform::Frame black;
  SDL_UpdateTexture(window->texture_.get(), nullptr, black.pixels.data(),
                    platform::Frame::kWidth * static_cast<int>(sizeof(uint32_t)));
  window->Redraw();
  return window;
}

SdlWindow::~SdlWindow() {
  texture_.reset();
  renderer_.reset();
  window_.reset();
  if (!video_initialised_) return;
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  // The last SDL user also releases what SDL keeps beside its subsystems (its D-Bus link).
  if (SDL_WasInit(SDL_INIT_EVERYTHING) == 0) SDL_Quit();
}

void SdlWindow::Show(const platform::Frame& frame) {
  SDL_UpdateTexture(texture_.get(), nullptr, frame.pixels.data(),
                    platform::Frame::kWidth * static_cast<int>(sizeof(uint32_t)));
  Redraw();
  shown_any_ = true;
  last_shown_ = Clock::now();
}

void SdlWindow::Redraw() {
  SDL_RenderClear(renderer_.get());
  const SDL_Rect target = {0, 0, platform::Frame::kWidth * scale_,
                           platform::Frame::kHeight * scale_};
  SDL_RenderCopy(renderer_.get(), texture_.get(), nullptr, &target);
  SDL_RenderPresent(renderer_.get());
}

int64_t SdlWindow::PumpAgainInNanos() const {
  if (!held_back_) return -1;
  const auto left = present_interval_ - (Clock::now() - last_shown_);
  return std::max<int64_t>(0, std::chrono::duration_cast<std::chrono::nanoseconds>(left).count());
}

void SdlWindow::Present(const platform::Frame& frame) {
  if (shown_any_ && Clock::now() - last_shown_ < present_interval_) {
    held_frame_ = frame;
    held_back_ = true;
    return;
  }
  held_back_ = false;
  Show(frame);
}

void SdlWindow::ReportMouse(platform::HostInput& input, int window_x, int window_y) {
  const int x = std::clamp(window_x / scale_, 0, platform::Frame::kWidth - 1);
  const int y = std::clamp(window_y / scale_, 0, platform::Frame::kHeight - 1);
  input.MouseState(static_cast<uint16_t>(x), static_cast<uint16_t>(y), buttons_);
}

void SdlWindow::Pump(platform::HostInput& input) {
  SDL_Event event;
  while (SDL_PollEvent(&event)) {
    switch (event.type) {
      case SDL_QUIT:
        input.RequestQuit();
        break;
      case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_CLOSE) input.RequestQuit();
        // A window uncovered or shown again gets its picture back from the texture.
        if (event.window.event == SDL_WINDOWEVENT_EXPOSED) Redraw();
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
  if (held_back_ && Clock::now() - last_shown_ >= present_interval_) {
    held_back_ = false;
    Show(held_frame_);
  }
}

}  // namespace sonotrace::host
