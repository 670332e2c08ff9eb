// A forwarding PC that lets a test watch a few calls or act at that moment: port writes,
// file creation, texts written through the video BIOS, and the idle rounds of the program's
// wait loops. Nothing is changed on the way.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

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

  void Out(uint16_t port, uint8_t value) override {
    if (on_out) on_out(port, value);
    ForwardingPc::Out(port, value);
  }
  void Idle() override {
    if (on_idle) on_idle();
    ForwardingPc::Idle();
  }
  platform::DosResult<uint16_t> CreateFile(std::string_view path, uint8_t attributes) override {
    if (on_create_file) on_create_file(path);
    return ForwardingPc::CreateFile(path, attributes);
  }
  void WriteString(uint8_t row, uint8_t column, uint8_t colour, std::string_view text) override {
    if (on_write_string) on_write_string(row, column, colour, text);
    ForwardingPc::WriteString(row, column, colour, text);
  }
};

}  // namespace sonotrace::test_support
