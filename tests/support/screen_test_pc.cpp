#include "support/screen_test_pc.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <stdexcept>

namespace sonotrace::test_support {
namespace {

constexpr uint16_t kVgaFirstPort = 0x3C0;
constexpr uint32_t kGraphicsWindow = 0xA0000;
constexpr platform::MachineTime kPortAccessNanos = 1'000;
constexpr platform::MachineTime kIdleNanos = 1'000'000;
// BIOS keyboard ring: 16 words from 0x41E, head and tail as offsets from 0x400.
constexpr uint16_t kRingStart = 0x1E;
constexpr uint16_t kRingEnd = 0x3E;

std::filesystem::path MakeTestDirectory() {
  static std::atomic<int> counter{0};
  const std::filesystem::path path =
      std::filesystem::temp_directory_path() /
      ("screen_test_pc_" + std::to_string(::getpid()) + "_" + std::to_string(counter++));
  std::filesystem::remove_all(path);
  std::filesystem::create_directories(path);
  return path;
}

bool IsVgaPort(uint16_t port) {
  return port >= kVgaFirstPort && port < kVgaFirstPort + platform::Vga::kPortCount;
}

bool IsGraphicsWindow(uint32_t physical) {
  return physical >= kGraphicsWindow && physical < kGraphicsWindow + platform::Vga::kWindowBytes;
}

}  // namespace

ScreenTestPc::ScreenTestPc()
    : directory_(MakeTestDirectory()),
      files_(std::make_unique<platform::DosFileSystem>(directory_)) {
  WriteWord(platform::kBiosKeyboardHead, kRingStart);
  WriteWord(platform::kBiosKeyboardTail, kRingStart);
}

ScreenTestPc::~ScreenTestPc() {
  files_.reset();
  std::error_code ignored;
  std::filesystem::remove_all(directory_, ignored);
}

uint8_t ScreenTestPc::In(uint16_t port) {
  Advance(kPortAccessNanos);
  if (IsVgaPort(port)) return vga_.ReadPort(static_cast<uint16_t>(port - kVgaFirstPort));
  return 0xFF;
}

void ScreenTestPc::Out(uint16_t port, uint8_t value) {
  Advance(kPortAccessNanos);
  port_writes_.emplace_back(port, value);
  if ((port == 0x3CE || port == 0x3CF || port == 0x3C4 || port == 0x3C5) && interrupts_) {
    graphics_access_with_interrupts_ = true;
  }
  if (IsVgaPort(port)) vga_.WritePort(static_cast<uint16_t>(port - kVgaFirstPort), value);
}

void ScreenTestPc::Idle() {
  ++idles_;
  // Jump to the next retrace edge or a millisecond on, whichever comes first.
  now_ = std::min(vga_.NextRetraceEdge(), now_ + kIdleNanos);
  for (std::size_t i = 0; i < scheduled_.size();) {
    if (scheduled_[i].at_idle > idles_) {
      ++i;
      continue;
    }
    const Scheduled event = scheduled_[i];
    scheduled_.erase(scheduled_.begin() + static_cast<std::ptrdiff_t>(i));
    switch (event.kind) {
      case Scheduled::kKey:
        PressKey(event.key);
        break;
      case Scheduled::kQuit:
        quit_requested_ = true;
        break;
      case Scheduled::kClick:
        if (mouse_handler_) mouse_handler_(event.events, 1, event.x, event.y);
        break;
    }
  }
}

uint8_t ScreenTestPc::ReadByte(uint32_t physical) {
  if (IsGraphicsWindow(physical)) return vga_.ReadMemory(physical - kGraphicsWindow);
  return physical < kRamBytes ? ram_[physical] : 0xFF;
}

void ScreenTestPc::WriteByte(uint32_t physical, uint8_t value) {
  if (IsGraphicsWindow(physical)) {
    vga_.WriteMemory(physical - kGraphicsWindow, value);
  } else if (physical < kRamBytes) {
    ram_[physical] = value;
  }
}

std::span<uint8_t> ScreenTestPc::Ram(uint32_t physical, std::size_t length) {
  if (physical + length > kRamBytes) throw std::out_of_range("ScreenTestPc::Ram");
  return {ram_.data() + physical, length};
}

platform::FarPointer ScreenTestPc::GetVector(uint8_t vector) { return vectors_[vector]; }
void ScreenTestPc::SetVector(uint8_t vector, platform::FarPointer handler) {
  vectors_[vector] = handler;
}
platform::FarPointer ScreenTestPc::RegisterHandler(platform::InterruptHandler handler) {
  handlers_.push_back(std::move(handler));
  return {0xF000, static_cast<uint16_t>(handlers_.size())};
}

platform::DosStatus ScreenTestPc::MakeDirectory(std::string_view path) {
  return files_->MakeDirectory(path);
}
platform::DosStatus ScreenTestPc::RemoveDirectory(std::string_view path) {
  return files_->RemoveDirectory(path);
}
platform::DosResult<uint16_t> ScreenTestPc::CreateFile(std::string_view path, uint8_t attributes) {
  return files_->CreateFile(path, attributes);
}
platform::DosResult<uint16_t> ScreenTestPc::OpenFile(std::string_view path,
                                                     platform::DosOpenMode mode) {
  return files_->OpenFile(path, mode);
}
platform::DosResult<uint16_t> ScreenTestPc::ReadFile(uint16_t handle,
                                                     std::span<uint8_t> destination) {
  return files_->ReadFile(handle, destination);
}
platform::DosResult<uint16_t> ScreenTestPc::WriteFile(uint16_t handle,
                                                      std::span<const uint8_t> source) {
  return files_->WriteFile(handle, source);
}
platform::DosResult<uint32_t> ScreenTestPc::SeekFile(uint16_t handle, int32_t offset,
                                                     platform::DosSeekOrigin origin) {
  return files_->SeekFile(handle, offset, origin);
}
platform::DosStatus ScreenTestPc::CloseFile(uint16_t handle) { return files_->CloseFile(handle); }
platform::DosStatus ScreenTestPc::DeleteFile(std::string_view path) {
  return files_->DeleteFile(path);
}
platform::DosResult<std::string> ScreenTestPc::FindFirst(std::string_view pattern,
                                                         uint8_t attributes) {
  return files_->FindFirst(pattern, attributes);
}
platform::DosResult<std::string> ScreenTestPc::FindNext() { return files_->FindNext(); }

void ScreenTestPc::Terminate(uint8_t exit_code) {
  files_->CloseAll();
  throw platform::ProgramTermination{exit_code};
}

std::optional<uint16_t> ScreenTestPc::PeekKey() {
  const uint16_t head = ReadWord(platform::kBiosKeyboardHead);
  if (head == ReadWord(platform::kBiosKeyboardTail)) return std::nullopt;
  return ReadWord(0x400u + head);
}

std::optional<platform::RtcTime> ScreenTestPc::ReadRtcTime() {
  return platform::RtcTime{0x12, 0x34, 0x56};
}
std::optional<platform::RtcDate> ScreenTestPc::ReadRtcDate() {
  return platform::RtcDate{0x20, 0x24, 0x03, 0x07};
}

void ScreenTestPc::Wait(uint32_t microseconds) {
  waited_microseconds_ += microseconds;
  Advance(platform::MachineTime{microseconds} * platform::kNanosPerMicrosecond);
}

void ScreenTestPc::MouseShow() {
  if (mouse_hide_depth_ > 0) --mouse_hide_depth_;
  pointer_.visible = mouse_hide_depth_ == 0;
}
void ScreenTestPc::MouseHide() {
  ++mouse_hide_depth_;
  ++mouse_hides_;
  pointer_.visible = false;
}
void ScreenTestPc::MouseSetPosition(uint16_t x, uint16_t y) {
  pointer_moves_.emplace_back(x, y);
  pointer_.x = x;
  pointer_.y = y;
}
void ScreenTestPc::MouseSetGraphicsPointer(int16_t hot_x, int16_t hot_y,
                                           std::span<const uint16_t, 32> masks) {
  pointer_.hot_x = hot_x;
  pointer_.hot_y = hot_y;
  std::copy(masks.begin(), masks.end(), pointer_.masks.begin());
}
void ScreenTestPc::MouseSetEventHandler(uint16_t event_mask, platform::MouseEventHandler handler) {
  mouse_handler_ = event_mask == 0 ? nullptr : std::move(handler);
}

void ScreenTestPc::PressKey(uint16_t bios_key) {
  const uint16_t tail = ReadWord(platform::kBiosKeyboardTail);
  uint16_t next = static_cast<uint16_t>(tail + 2);
  if (next == kRingEnd) next = kRingStart;
  if (next == ReadWord(platform::kBiosKeyboardHead)) return;  // full: the BIOS beeps
  WriteWord(0x400u + tail, bios_key);
  WriteWord(platform::kBiosKeyboardTail, next);
}

void ScreenTestPc::PressKeyAfterIdles(uint16_t bios_key, int idles) {
  scheduled_.push_back({idles_ + idles, Scheduled::kKey, bios_key});
}
void ScreenTestPc::RequestQuitAfterIdles(int idles) {
  scheduled_.push_back({idles_ + idles, Scheduled::kQuit});
}
void ScreenTestPc::ClickAfterIdles(uint16_t events, uint16_t x, uint16_t y, int idles) {
  scheduled_.push_back({idles_ + idles, Scheduled::kClick, 0, events, x, y});
}

platform::Frame ScreenTestPc::Render() {
  platform::Frame frame;
  renderer_.Render(vga_, pointer_, frame);
  return frame;
}

}  // namespace sonotrace::test_support
