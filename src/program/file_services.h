// The DOS file services as the program uses them: a failed operation is never retried and
// ends the program through FileErrorExit, and a write that writes fewer bytes than asked is
// a failure. Callers whose failures are ignored or mean "absent" call platform::Pc directly.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "platform/pc.h"

namespace sonotrace {

struct Program;

// Creates (or truncates) a file with normal attributes; returns its handle.
uint16_t CreateFileOrExit(Program& program, std::string_view path);
uint16_t OpenFileOrExit(Program& program, std::string_view path, platform::DosOpenMode mode);
void WriteFileOrExit(Program& program, uint16_t handle, std::span<const uint8_t> bytes);
// Returns the new position from the start of the file.
uint32_t SeekFileOrExit(Program& program, uint16_t handle, int32_t offset,
                        platform::DosSeekOrigin origin);
void CloseFileOrExit(Program& program, uint16_t handle);
void DeleteFileOrExit(Program& program, std::string_view path);

}  // namespace sonotrace
