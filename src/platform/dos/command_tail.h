// The command tail as DOS keeps it in the program segment prefix at offset 0x80: a length
// byte, the characters typed after the program's name (with the space before them), and a
// carriage return.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace sonotrace::platform {

inline constexpr uint16_t kPspCommandTailOffset = 0x80;
inline constexpr std::size_t kPspCommandTailBytes = 128;
// 128 bytes less the length byte and the carriage return.
inline constexpr std::size_t kMaxCommandTailChars = 126;
inline constexpr uint8_t kCommandTailEnd = 0x0D;

using PspCommandTail = std::array<uint8_t, kPspCommandTailBytes>;

// The 128 bytes of the tail area; the bytes after the carriage return are 0. Nothing when
// the tail is longer than 126 characters or holds a carriage return (which would end it).
std::optional<PspCommandTail> EncodeCommandTail(std::string_view tail);

}  // namespace sonotrace::platform
