/*
 * Reads keys from a terminal without blocking and without waiting for a line. Open saves the
 * terminal's mode in a file-level variable before it switches echo and line editing off; Poll
 * drains the descriptor, and KeysOfTerminalBytes turns the bytes into key words, with an
 * unfinished escape sequence carried from one poll to the next. The saved mode is shared by the
 * whole process, so one terminal can be held at a time.
 */
#include "host/display/terminal_keys.h"

#include <unistd.h>

#include <array>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/bios/key_codes.h"

namespace sonotrace::host {
namespace {

// The mode to restore; written once before raw mode is set, read by the signal handler.
struct termios saved_mode {};
// -1 means there is no mode to restore, and RestoreTerminalMode then does nothing.
volatile int saved_fd = -1;

struct Sequence {
  std::string_view bytes;  // after the Esc
  const char* key;
};
constexpr std::array<Sequence, 26> kSequences = {{
    {"[A", "Up"},    {"[B", "Down"},  {"[C", "Right"}, {"[D", "Left"},  {"[H", "Home"},
    {"[F", "End"},   {"OH", "Home"},  {"OF", "End"},   {"[2~", "Ins"},  {"[3~", "Del"},
    {"[5~", "PgUp"}, {"[6~", "PgDn"}, {"OP", "F1"},    {"OQ", "F2"},    {"OR", "F3"},
    {"OS", "F4"},    {"[15~", "F5"},  {"[17~", "F6"},  {"[18~", "F7"},  {"[19~", "F8"},
    {"[20~", "F9"},  {"[21~", "F10"}, {"[23~", "F11"}, {"[24~", "F12"}, {"[1~", "Home"},
    {"[4~", "End"},
}};

}  // namespace

// `rest` goes in as well as out: with Esc and "[" kept from one call, an "A" in the next gives Up.
std::vector<uint16_t> KeysOfTerminalBytes(std::string bytes, std::string& rest) {
  bytes = rest + bytes;
  rest.clear();
  std::vector<uint16_t> keys;
  const auto name = [&](const char* key) {
    if (const auto word = platform::BiosKeyForName(key)) keys.push_back(*word);
  };
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    if (c == 0x1B) {
      const std::string_view after = std::string_view(bytes).substr(i + 1);
      if (after.empty()) {
        name("Esc");
        continue;
      }
      bool matched = false;
      bool prefix = false;
      for (const Sequence& sequence : kSequences) {
        if (after.starts_with(sequence.bytes)) {
          name(sequence.key);
          // Leaves `i` on the sequence's last byte, and the loop's own step moves past it.
          i += sequence.bytes.size();
          matched = true;
          break;
        }
        // "[1", for example, may still become "[15~" or "[1~".
        if (sequence.bytes.starts_with(after)) prefix = true;
      }
      if (matched) continue;
      if (prefix) {  // the rest of the sequence comes with the next read
        rest = std::string(bytes.substr(i));
        break;
      }
      // No sequence fits, so the Esc counts as a key and the bytes after it are read as keys of
      // their own.
      name("Esc");
    } else if (c == '\r' || c == '\n') {
      name("Enter");
    } else if (c == 0x7F || c == 0x08) {
      name("Backspace");
    } else if (c == '\t') {
      name("Tab");
    } else if (c >= 0x20 && c < 0x7F) {
      if (const auto word = platform::BiosKeyForCharacter(static_cast<char>(c))) {
        keys.push_back(*word);
      }
    }
    // Other bytes (UTF-8 beyond ASCII, other controls) have no key here.
  }
  return keys;
}

std::unique_ptr<TerminalKeys> TerminalKeys::Open(int fd) {
  if (::isatty(fd) == 0 || ::tcgetattr(fd, &saved_mode) != 0) return nullptr;
  struct termios raw = saved_mode;
  raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
  // With both at 0 a read returns at once, with 0 when nothing waits, which ends the loop in Poll.
  raw.c_cc[VMIN] = 0;
  raw.c_cc[VTIME] = 0;
  // Set before the mode changes, so that a signal arriving in between already finds what to
  // restore.
  saved_fd = fd;
  if (::tcsetattr(fd, TCSANOW, &raw) != 0) {
    saved_fd = -1;
    return nullptr;
  }
  return std::unique_ptr<TerminalKeys>(new TerminalKeys(fd));
}

TerminalKeys::~TerminalKeys() { RestoreTerminalMode(); }

void RestoreTerminalMode() {
  const int fd = saved_fd;
  if (fd >= 0) ::tcsetattr(fd, TCSANOW, &saved_mode);
}

void TerminalKeys::Poll(platform::HostInput& input) {
  std::array<char, 64> buffer{};
  std::string bytes;
  for (;;) {
    const ssize_t got = ::read(fd_, buffer.data(), buffer.size());
    if (got <= 0) break;
    bytes.append(buffer.data(), static_cast<std::size_t>(got));
  }
  if (!bytes.empty() || !pending_.empty()) {
    for (const uint16_t key : KeysOfTerminalBytes(std::move(bytes), pending_)) {
      input.KeyPressed(key);
    }
  }
}

}  // namespace sonotrace::host
