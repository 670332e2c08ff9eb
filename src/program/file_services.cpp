/*
 * Wraps the DOS file calls so that a caller gets a usable result or does not get control back.
 * Each wrapper tests for success before it uses a returned value, relying on FileErrorExit never
 * returning.
 */
#include "program/file_services.h"

#include "program/exits.h"
#include "program/program.h"

namespace sonotrace {

uint16_t CreateFileOrExit(Program& program, std::string_view path) {
  const auto created = program.pc.CreateFile(path, platform::kAttrNormal);
  if (!created.ok()) FileErrorExit(program);
  return created.value;
}

uint16_t OpenFileOrExit(Program& program, std::string_view path, platform::DosOpenMode mode) {
  const auto opened = program.pc.OpenFile(path, mode);
  if (!opened.ok()) FileErrorExit(program);
  return opened.value;
}

void WriteFileOrExit(Program& program, uint16_t handle, std::span<const uint8_t> bytes) {
  const auto written = program.pc.WriteFile(handle, bytes);
  // DOS reports a full disk as a successful write with a smaller count, so the count is checked
  // too: 100 of 256 bytes written ends the program.
  if (!written.ok() || written.value != bytes.size()) FileErrorExit(program);
}

uint32_t SeekFileOrExit(Program& program, uint16_t handle, int32_t offset,
                        platform::DosSeekOrigin origin) {
  const auto moved = program.pc.SeekFile(handle, offset, origin);
  if (!moved.ok()) FileErrorExit(program);
  return moved.value;
}

void CloseFileOrExit(Program& program, uint16_t handle) {
  if (!program.pc.CloseFile(handle).ok()) FileErrorExit(program);
}

void DeleteFileOrExit(Program& program, std::string_view path) {
  if (!program.pc.DeleteFile(path).ok()) FileErrorExit(program);
}

}  // namespace sonotrace
