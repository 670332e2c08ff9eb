// A script of timed input events (the format is in README.md), parsed into the primitive
// host inputs it stands for: key words, mouse states and a quit request, each at a machine
// time. A line that cannot be read is an error naming the line.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/time.h"

namespace sonotrace::platform {

struct ScriptEvent {
  enum class Kind { kKey, kMouse, kQuit };
  MachineTime at = 0;
  Kind kind = Kind::kKey;
  uint16_t key = 0;  // kKey: the BIOS key word
  uint16_t x = 0;    // kMouse: position and buttons (bit 0 left, bit 1 right)
  uint16_t y = 0;
  uint16_t buttons = 0;
  friend bool operator==(const ScriptEvent&, const ScriptEvent&) = default;
};

class ScriptError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Characters of a `text` event follow each other this far apart, so that a program that
// handles one key per round and then empties the keyboard buffer sees every one.
inline constexpr MachineTime kScriptTextKeySpacing = 100'000'000;  // 0.1 s

// Parses a whole script (the host reads the file: host/script_file.h). Throws ScriptError
// ("line 3: ...") on the first bad line.
std::vector<ScriptEvent> ParseEventScript(std::string_view text);

}  // namespace sonotrace::platform
