/*
 * Serves file calls from a DosFileSystem rooted in a private host directory, and keeps the screen
 * text and clock in members. The file, text, key and clock calls first go through InterruptPoint,
 * which may run the test's hook, and then do their work, so the hook sees the state before the
 * call. Out, SetVector, SetVideoMode, Terminate and MouseSetEventHandler skip the hook and write
 * to the CallLog.
 */
#include "support/fake_pc.h"

#include <stdlib.h>

#include <cstdio>
#include <system_error>

#include "support/call_log.h"

namespace sonotrace::test_support {
namespace {

std::filesystem::path MakeTemporaryDirectory() {
  // mkdtemp replaces the six X characters in place, so the pattern must be a writable string;
  // afterwards it holds the path of the new directory.
  std::string pattern = (std::filesystem::temp_directory_path() / "sonotrace_XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) {
    throw std::system_error(errno, std::generic_category(), "mkdtemp");
  }
  return pattern;
}

// Pads to two digits but does not cut longer values: 5 gives "05" and 0x226 gives "226".
std::string Hex(unsigned value) {
  char text[8];
  std::snprintf(text, sizeof text, "%02X", value);
  return text;
}

}  // namespace

FakePc::FakePc()
    : directory_(MakeTemporaryDirectory()),
      dos_(std::make_unique<platform::DosFileSystem>(directory_)) {}

FakePc::~FakePc() {
  // The file system goes before its directory is removed. The error_code overload reports a failed
  // removal without throwing out of the destructor.
  dos_.reset();
  std::error_code ignored;
  std::filesystem::remove_all(directory_, ignored);
}

std::string FakePc::TextAt(int row, int column, int length) const {
  std::string text;
  // Text is cut at the right edge: column 75 with length 10 returns five characters. The row must
  // be below kRows.
  for (int i = 0; i < length && column + i < kColumns; ++i) {
    text.push_back(text_[row][column + i].character);
  }
  return text;
}

uint8_t FakePc::AttributeAt(int row, int column) const { return text_[row][column].attribute; }

void FakePc::InterruptPoint() {
  // The flag matters when the hook itself turns interrupts on: that call comes back here and must
  // not start the hook again.
  if (!InterruptsEnabled() || in_interrupt_point_ || !interrupt_point) return;
  // The handler runs with interrupts off, as the processor enters it.
  in_interrupt_point_ = true;
  StubPc::DisableInterrupts();
  interrupt_point();
  StubPc::EnableInterrupts();
  in_interrupt_point_ = false;
}

void FakePc::Out(uint16_t port, uint8_t value) {
  if (logged_ports.contains(port)) CallLog().push_back("out " + Hex(port) + " " + Hex(value));
}
void FakePc::EnableInterrupts() {
  // Interrupts go on first, because InterruptPoint returns at once while they are off.
  StubPc::EnableInterrupts();
  InterruptPoint();
}
void FakePc::Idle() { InterruptPoint(); }
void FakePc::SetVector(uint8_t vector, platform::FarPointer handler) {
  // The " cli" suffix records that interrupts were off at the time of the call.
  CallLog().push_back("SetVector " + Hex(vector) + (InterruptsEnabled() ? "" : " cli"));
  StubPc::SetVector(vector, handler);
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
  // The exit code is logged in decimal, unlike the hexadecimal values of the other entries.
  CallLog().push_back("Terminate " + std::to_string(exit_code));
  dos_->CloseAll();
  throw platform::ProgramTermination{exit_code};
}

void FakePc::SetVideoMode(uint8_t mode) {
  CallLog().push_back("SetVideoMode " + Hex(mode));
  video_mode = mode;
  // Each cell returns to a space with attribute 7.
  text_ = {};
}
void FakePc::WriteString(uint8_t row, uint8_t column, uint8_t colour, std::string_view text) {
  InterruptPoint();
  for (std::size_t i = 0; i < text.size() && column + i < kColumns && row < kRows; ++i) {
    text_[row][column + i] = {text[i], colour};
  }
}
std::optional<uint16_t> FakePc::PeekKey() {
  InterruptPoint();
  return StubPc::PeekKey();
}
std::optional<platform::RtcTime> FakePc::ReadRtcTime() {
  InterruptPoint();
  ++rtc_reads;
  // Time and date readings share this counter: with 2 set, a time and then a date reading both
  // come back empty, and the third reading succeeds.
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
void FakePc::MouseSetEventHandler(uint16_t event_mask, platform::MouseEventHandler) {
  CallLog().push_back("MouseSetEventHandler " + Hex(event_mask));
}

}  // namespace sonotrace::test_support
