#include "support/watched_pc.h"

#include <cstdlib>

namespace sonotrace::test_support {

void WatchedPc::Out(uint16_t port, uint8_t value) {
  if (on_out) on_out(port, value);
  target_.Out(port, value);
}

void WatchedPc::Idle() {
  if (on_idle) on_idle();
  target_.Idle();
}

platform::DosResult<uint16_t> WatchedPc::CreateFile(std::string_view path, uint8_t attributes) {
  if (on_create_file) on_create_file(path);
  return target_.CreateFile(path, attributes);
}

void WatchedPc::WriteString(uint8_t row, uint8_t column, uint8_t colour, std::string_view text) {
  if (on_write_string) on_write_string(row, column, colour, text);
  target_.WriteString(row, column, colour, text);
}

void WatchedPc::Terminate(uint8_t exit_code) {
  target_.Terminate(exit_code);
  std::abort();  // the target's Terminate does not return either
}

}  // namespace sonotrace::test_support
