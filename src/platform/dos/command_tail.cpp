/*
 * Builds the tail area in one pass, after refusing input that cannot be stored.
 */
#include "platform/dos/command_tail.h"

namespace sonotrace::platform {

std::optional<PspCommandTail> EncodeCommandTail(std::string_view tail) {
  if (tail.size() > kMaxCommandTailChars) return std::nullopt;
  if (tail.find(static_cast<char>(kCommandTailEnd)) != std::string_view::npos) {
    return std::nullopt;
  }
  PspCommandTail bytes{};
  bytes[0] = static_cast<uint8_t>(tail.size());
  for (std::size_t i = 0; i < tail.size(); ++i) bytes[1 + i] = static_cast<uint8_t>(tail[i]);
  // At the longest tail, 126 characters, this is index 127, the array's last byte.
  bytes[1 + tail.size()] = kCommandTailEnd;
  return bytes;
}

}  // namespace sonotrace::platform
