// The keys of the terminal a headless run was started in. Standard input is put in raw mode
// (no echo, no line editing; Ctrl-C still signals), read without blocking at every host poll
// and typed into the machine as BIOS key words: printable characters, Enter, Esc, Backspace,
// Tab, the arrows, Home, End, PgUp, PgDn, Ins, Del and F1 to F12 as terminals send them. The
// terminal's mode comes back when the object goes, and on a second signal that ends the
// process at once. ProgramHost says on standard error when the program waits for a key.
#pragma once

#include <termios.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/machine.h"

namespace sonotrace::host {

class TerminalKeys {
 public:
  // Null when `fd` is no terminal or its mode cannot be set.
  static std::unique_ptr<TerminalKeys> Open(int fd);
  ~TerminalKeys();
  TerminalKeys(const TerminalKeys&) = delete;
  TerminalKeys& operator=(const TerminalKeys&) = delete;

  // Types what the terminal sent.
  void Poll(platform::HostInput& input);
  // The terminal's descriptor, readable when a key came.
  int fd() const { return fd_; }

 private:
  explicit TerminalKeys(int fd) : fd_(fd) {}
  int fd_ = -1;
  std::string pending_;  // bytes of an escape sequence not complete yet
};

// Puts the terminal back as it was (async-signal-safe; for the signal handler).
void RestoreTerminalMode();

// The BIOS key words of the bytes a terminal sent, in order; `rest` keeps the start of an
// escape sequence cut off at the end (an Esc alone at the end is the Esc key).
std::vector<uint16_t> KeysOfTerminalBytes(std::string bytes, std::string& rest);

}  // namespace sonotrace::host
