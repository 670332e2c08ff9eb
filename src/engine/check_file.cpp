#include "engine/check_file.h"

#include <algorithm>
#include <span>

#include "program/exits.h"
#include "program/file_services.h"
#include "program/memory_map.h"
#include "program/program.h"

namespace sonotrace {
namespace {

constexpr std::size_t kMinuteOffset = 6;  // in MMDDhhmm
constexpr int kLetters = 26;

enum class Probe { kFree, kTaken };

Probe ProbeFile(Program& program, std::string_view path) {
  const auto opened = program.pc.OpenFile(path, platform::DosOpenMode::kRead);
  if (opened.ok()) {
    CloseFileOrExit(program, opened.value);
    return Probe::kTaken;
  }
  // Only a missing file is free; a missing directory, or a file that cannot be opened, would
  // make the create fail or truncate what is there.
  if (opened.error != platform::kDosFileNotFound) FileErrorExit(program);
  return Probe::kFree;
}

}  // namespace

CheckFileName CheckFileNameChoice(const CheckFileName& name, int index) {
  CheckFileName choice = name;
  if (index > 0) {
    const int letters = index - 1;
    choice.chars[kMinuteOffset] = static_cast<char>('A' + letters / kLetters);
    choice.chars[kMinuteOffset + 1] = static_cast<char>('A' + letters % kLetters);
  }
  return choice;
}

bool ChooseFreeCheckFileName(Program& program) {
  CheckFilePath& path = program.comparison.check_file.path;
  CheckFileName base;
  std::copy_n(path.chars.begin() + kCheckPathNameOffset, base.chars.size(), base.chars.begin());
  for (int index = 0; index < kCheckFileNameChoices; ++index) {
    path.Put(kCheckPathNameOffset, CheckFileNameChoice(base, index).view());
    if (ProbeFile(program, path) == Probe::kFree) return true;
  }
  path.Put(kCheckPathNameOffset, base.view());
  return false;
}

void SaveCheckFile(Program& program) {
  platform::Pc& pc = program.pc;
  CheckFileState& state = program.comparison.check_file;

  // Copy the ring in time order before any file service runs: the capture handler may run
  // at every service call and would store the newest block over the oldest.
  const bool were_enabled = pc.InterruptsEnabled();
  pc.DisableInterrupts();
  uint32_t position = program.capture.ring_write_position;
  if (position >= kInputRingBytes) position = 0;
  const std::span<const uint8_t> ring = pc.Ram(kInputRingAddress, kInputRingBytes);
  const auto oldest_end = std::copy(ring.begin() + position, ring.end(), state.ring_copy.begin());
  std::copy(ring.begin(), ring.begin() + position, oldest_end);
  if (were_enabled) pc.EnableInterrupts();

  const uint16_t handle = CreateFileOrExit(program, state.path);
  WriteFileOrExit(program, handle, BuildWavHeader());
  // Two writes, as the ring lies: from RingWritePosition to its end, then from its start.
  const std::span<const uint8_t> samples(state.ring_copy);
  WriteFileOrExit(program, handle, samples.first(kInputRingBytes - position));
  if (position != 0) WriteFileOrExit(program, handle, samples.subspan(kInputRingBytes - position));
  WriteFileOrExit(program, handle, state.info);
  CloseFileOrExit(program, handle);
}

void ClearInputRing(Program& program) {
  const std::span<uint8_t> ring = program.pc.Ram(kInputRingAddress, kInputRingBytes);
  std::fill(ring.begin(), ring.end(), uint8_t{0});
}

}  // namespace sonotrace
