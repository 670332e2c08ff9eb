// A forwarding PC that lets a test watch a few calls or act at that moment: port writes,
// file creation and every DOS file call with its path, texts written through the video BIOS,
// video mode changes, and the idle rounds of the program's wait loops. Nothing is changed
// on the way.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <span>
#include <string>
#include <string_view>

#include "platform/dos/dos_file_system.h"
#include "support/forwarding_pc.h"

namespace sonotrace::test_support {

class WatchedPc : public ForwardingPc {
 public:
  using ForwardingPc::ForwardingPc;

  // Called before the call goes on.
  std::function<void(uint16_t port, uint8_t value)> on_out;
  std::function<void(std::string_view path)> on_create_file;
  std::function<void(uint8_t row, uint8_t column, uint8_t colour, std::string_view text)>
      on_write_string;
  std::function<void()> on_idle;
  std::function<void(uint8_t mode)> on_set_video_mode;
  // After every DOS file call: what it was, the path it named (the one the handle was
  // opened with for handle calls; empty for FindNext) and whether it failed (a short write
  // counts as failed).
  std::function<void(platform::DosOperation operation, std::string_view path, bool failed)>
      on_dos_call;

  void Out(uint16_t port, uint8_t value) override {
    if (on_out) on_out(port, value);
    ForwardingPc::Out(port, value);
  }
  void Idle() override {
    if (on_idle) on_idle();
    ForwardingPc::Idle();
  }
  void IdleNotEndedByTick() override {
    if (on_idle) on_idle();
    ForwardingPc::IdleNotEndedByTick();
  }
  platform::DosResult<uint16_t> CreateFile(std::string_view path, uint8_t attributes) override;
  platform::DosStatus MakeDirectory(std::string_view path) override;
  platform::DosStatus RemoveDirectory(std::string_view path) override;
  platform::DosResult<uint16_t> OpenFile(std::string_view path,
                                         platform::DosOpenMode mode) override;
  platform::DosResult<uint16_t> ReadFile(uint16_t handle, std::span<uint8_t> destination) override;
  platform::DosResult<uint16_t> WriteFile(uint16_t handle,
                                          std::span<const uint8_t> source) override;
  platform::DosResult<uint32_t> SeekFile(uint16_t handle, int32_t offset,
                                         platform::DosSeekOrigin origin) override;
  platform::DosStatus CloseFile(uint16_t handle) override;
  platform::DosStatus DeleteFile(std::string_view path) override;
  platform::DosResult<std::string> FindFirst(std::string_view pattern, uint8_t attributes) override;
  platform::DosResult<std::string> FindNext() override;
  void SetVideoMode(uint8_t mode) override {
    if (on_set_video_mode) on_set_video_mode(mode);
    ForwardingPc::SetVideoMode(mode);
  }
  void WriteString(uint8_t row, uint8_t column, uint8_t colour, std::string_view text) override {
    if (on_write_string) on_write_string(row, column, colour, text);
    ForwardingPc::WriteString(row, column, colour, text);
  }

 private:
  std::string PathOf(uint16_t handle) const;
  void Noted(platform::DosOperation operation, std::string_view path, bool failed) {
    if (on_dos_call) on_dos_call(operation, path, failed);
  }

  std::map<uint16_t, std::string> handle_paths_;
};

}  // namespace sonotrace::test_support
