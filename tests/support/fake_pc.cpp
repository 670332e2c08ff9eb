#include "support/fake_pc.h"

#include <stdlib.h>

#include <cstdio>
#include <system_error>

#include "support/call_log.h"

namespace sonotrace::test_support {
namespace {

constexpr std::size_t kMemoryBytes = 0x100000;  // conventional memory and the upper area
// The BIOS keyboard ring: offsets from 0040:0000 of its first slot and of its end.
constexpr uint32_t kBiosDataArea = 0x400;
constexpr uint16_t kKeyboardRingFirst = 0x1E;
constexpr uint16_t kKeyboardRingEnd = 0x3E;

std::filesystem::path MakeTemporaryDirectory() {
  std::string pattern = (std::filesystem::temp_directory_path() / "sonotrace_XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) {
    throw std::system_error(errno, std::generic_category(), "mkdtemp");
  }
  return pattern;
}

std::string Hex(unsigned value) {
  char text[8];
  std::snprintf(text, sizeof text, "%02X", value);
  return text;
}

}  // namespace

FakePc::FakePc()
    : directory_(MakeTemporaryDirectory()),
      dos_(std::make_unique<platform::DosFileSystem>(directory_)),
      memory_(kMemoryBytes, 0) {
  // An empty BIOS keyboard ring: head and tail at its first slot, as the BIOS sets them up.
  WriteWord(platform::kBiosKeyboardHead, kKeyboardRingFirst);
  WriteWord(platform::kBiosKeyboardTail, kKeyboardRingFirst);
}

void FakePc::PressKey(uint16_t key) {
  const uint16_t tail = ReadWord(platform::kBiosKeyboardTail);
  WriteWord(kBiosDataArea + tail, key);
  const uint16_t next = tail + 2 == kKeyboardRingEnd ? kKeyboardRingFirst : tail + 2;
  WriteWord(platform::kBiosKeyboardTail, next);
}

FakePc::~FakePc() {
  dos_.reset();
  std::error_code ignored;
  std::filesystem::remove_all(directory_, ignored);
}

std::string FakePc::TextAt(int row, int column, int length) const {
  std::string text;
  for (int i = 0; i < length && column + i < kColumns; ++i) {
    text.push_back(text_[row][column + i].character);
  }
  return text;
}

uint8_t FakePc::AttributeAt(int row, int column) const { return text_[row][column].attribute; }

void FakePc::InterruptPoint() {
  if (!interrupts_enabled_ || in_interrupt_point_ || !interrupt_point) return;
  // The handler runs with interrupts off, as the processor enters it.
  in_interrupt_point_ = true;
  interrupts_enabled_ = false;
  interrupt_point();
  interrupts_enabled_ = true;
  in_interrupt_point_ = false;
}

uint8_t FakePc::In(uint16_t) { return 0xFF; }
void FakePc::Out(uint16_t port, uint8_t value) {
  if (logged_ports.contains(port)) CallLog().push_back("out " + Hex(port) + " " + Hex(value));
}
void FakePc::DisableInterrupts() { interrupts_enabled_ = false; }
void FakePc::EnableInterrupts() {
  interrupts_enabled_ = true;
  InterruptPoint();
}
bool FakePc::InterruptsEnabled() const { return interrupts_enabled_; }
void FakePc::Idle() { InterruptPoint(); }
bool FakePc::HasCpuid() { return true; }
uint32_t FakePc::CpuidFeatures() { return 1u << 23; }
uint8_t FakePc::ReadByte(uint32_t physical) { return memory_.at(physical); }
void FakePc::WriteByte(uint32_t physical, uint8_t value) { memory_.at(physical) = value; }
std::span<uint8_t> FakePc::Ram(uint32_t physical, std::size_t length) {
  return std::span<uint8_t>(memory_).subspan(physical, length);
}
uint16_t FakePc::ProgramSegment() { return 0x1000; }
platform::FarPointer FakePc::GetVector(uint8_t vector) { return vectors_[vector]; }
void FakePc::SetVector(uint8_t vector, platform::FarPointer handler) {
  CallLog().push_back("SetVector " + Hex(vector) + (interrupts_enabled_ ? "" : " cli"));
  vectors_[vector] = handler;
}
platform::FarPointer FakePc::RegisterHandler(platform::InterruptHandler handler) {
  handlers_.push_back(std::move(handler));
  return {0xF000, static_cast<uint16_t>(handlers_.size())};
}

platform::DosStatus FakePc::MakeDirectory(std::string_view path) {
  InterruptPoint();
  return dos_->MakeDirectory(path);
}
platform::DosStatus FakePc::RemoveDirectory(std::string_view path) {
  InterruptPoint();
  return dos_->RemoveDirectory(path);
}
platform::DosResult<uint16_t> FakePc::CreateFile(std::string_view path, uint8_t attributes) {
  InterruptPoint();
  return dos_->CreateFile(path, attributes);
}
platform::DosResult<uint16_t> FakePc::OpenFile(std::string_view path, platform::DosOpenMode mode) {
  InterruptPoint();
  return dos_->OpenFile(path, mode);
}
platform::DosResult<uint16_t> FakePc::ReadFile(uint16_t handle, std::span<uint8_t> destination) {
  InterruptPoint();
  return dos_->ReadFile(handle, destination);
}
platform::DosResult<uint16_t> FakePc::WriteFile(uint16_t handle, std::span<const uint8_t> source) {
  InterruptPoint();
  return dos_->WriteFile(handle, source);
}
platform::DosResult<uint32_t> FakePc::SeekFile(uint16_t handle, int32_t offset,
                                               platform::DosSeekOrigin origin) {
  InterruptPoint();
  return dos_->SeekFile(handle, offset, origin);
}
platform::DosStatus FakePc::CloseFile(uint16_t handle) {
  InterruptPoint();
  return dos_->CloseFile(handle);
}
platform::DosStatus FakePc::DeleteFile(std::string_view path) {
  InterruptPoint();
  return dos_->DeleteFile(path);
}
platform::DosResult<std::string> FakePc::FindFirst(std::string_view pattern, uint8_t attributes) {
  InterruptPoint();
  return dos_->FindFirst(pattern, attributes);
}
platform::DosResult<std::string> FakePc::FindNext() {
  InterruptPoint();
  return dos_->FindNext();
}
void FakePc::Terminate(uint8_t exit_code) {
  CallLog().push_back("Terminate " + std::to_string(exit_code));
  dos_->CloseAll();
  throw platform::ProgramTermination{exit_code};
}

void FakePc::SetVideoMode(uint8_t mode) {
  CallLog().push_back("SetVideoMode " + Hex(mode));
  video_mode = mode;
  text_ = {};
}
void FakePc::LoadGraphicsFont(std::span<const uint8_t>, uint8_t, uint8_t) {}
void FakePc::SetCursor(uint8_t, uint8_t) {}
void FakePc::WriteCharacter(uint8_t, uint8_t, uint16_t) {}
void FakePc::Teletype(uint8_t, uint8_t) {}
void FakePc::WriteString(uint8_t row, uint8_t column, uint8_t colour, std::string_view text) {
  InterruptPoint();
  for (std::size_t i = 0; i < text.size() && column + i < kColumns && row < kRows; ++i) {
    text_[row][column + i] = {text[i], colour};
  }
}
void FakePc::WritePixel(uint16_t, uint16_t, uint8_t) {}
uint8_t FakePc::ReadPixel(uint16_t, uint16_t) { return 0; }
std::optional<uint16_t> FakePc::PeekKey() {
  InterruptPoint();
  const uint16_t head = ReadWord(platform::kBiosKeyboardHead);
  if (head == ReadWord(platform::kBiosKeyboardTail)) return std::nullopt;
  return ReadWord(kBiosDataArea + head);
}
std::optional<platform::RtcTime> FakePc::ReadRtcTime() {
  InterruptPoint();
  ++rtc_reads;
  if (updating_reads > 0) {
    --updating_reads;
    return std::nullopt;
  }
  return rtc_time;
}
std::optional<platform::RtcDate> FakePc::ReadRtcDate() {
  InterruptPoint();
  ++rtc_reads;
  if (updating_reads > 0) {
    --updating_reads;
    return std::nullopt;
  }
  return rtc_date;
}
void FakePc::Wait(uint32_t) {}
uint16_t FakePc::MouseReset() { return 0xFFFF; }
void FakePc::MouseShow() { --mouse_hidden; }
void FakePc::MouseHide() { ++mouse_hidden; }
void FakePc::MouseSetPosition(uint16_t, uint16_t) {}
void FakePc::MouseSetGraphicsPointer(int16_t, int16_t, std::span<const uint16_t, 32>) {}
void FakePc::MouseSetEventHandler(uint16_t event_mask, platform::MouseEventHandler) {
  CallLog().push_back("MouseSetEventHandler " + Hex(event_mask));
}
bool FakePc::QuitRequested() { return false; }

}  // namespace sonotrace::test_support
