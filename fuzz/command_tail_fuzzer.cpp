// The DOS command tail through ParseCommandLine. The input is the 128-byte tail area of the
// program segment prefix as it lies in memory: the length byte (any value, also one beyond
// the area) and the characters, whatever they are. A bad command line must end the program
// through EarlyExit with exit code 0; a good one must leave every Setting in its range.
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "fuzz_support.h"
#include "host/run/system_host_time.h"
#include "platform/assembled_pc.h"
#include "platform/dos/command_tail.h"
#include "program/program.h"
#include "startup/command_line.h"
#include "startup/usage_text.h"

namespace sonotrace::fuzz {
namespace {

constexpr uint8_t kTextMode = 0x03;

void CheckSettings(const Settings& s) {
  Require(s.source <= kSourceMicrophone, "signal source out of range");
  Require(s.input_volume <= 31 && s.output_volume <= 31, "volume out of range");
  Require(s.threshold <= 54, "threshold out of range");
  for (const uint8_t flag : {s.check_files, s.auto_exit, s.immediate, s.scrolling}) {
    Require(flag <= 1, "flag neither 0 nor 1");
  }
  Require(s.compare_count <= kMaxSlots, "more than 12 patterns listed");
  for (int k = 0; k < s.compare_count; ++k) {
    Require(s.compare_numbers[k] >= 1, "pattern number 0 listed");
  }
}

}  // namespace
}  // namespace sonotrace::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  using namespace sonotrace;
  platform::AssembledPcConfig config;
  config.machine.time_mode = platform::TimeMode::kVirtual;
  config.machine.host_time = &host::SystemTime();
  config.machine.dos_directory = fuzz::ScratchDirectory();
  platform::AssembledPc pc(config);
  platform::Machine& machine = pc.machine();
  const uint32_t tail_address =
      (static_cast<uint32_t>(machine.ProgramSegment()) << 4) + platform::kPspCommandTailOffset;
  const std::size_t bytes = std::min(size, platform::kPspCommandTailBytes);
  for (std::size_t i = 0; i < platform::kPspCommandTailBytes; ++i) {
    machine.WriteByte(tail_address + static_cast<uint32_t>(i), i < bytes ? data[i] : 0);
  }
  bool parsed = false;
  const int exit_code = machine.Run([&parsed](platform::Pc& cpu) {
    Program program(cpu);
    cpu.SetVideoMode(fuzz::kTextMode);
    ParseCommandLine(program);
    fuzz::CheckSettings(program.settings);
    parsed = true;
  });
  fuzz::Require(exit_code == 0, "a command line ended with another exit code than 0");
  // A bad command line shows the usage text from its row.
  const auto cells = machine.Ram(platform::AssembledPc::kTextMemory + 2 * 80 * kUsageRow,
                                 2 * kUsageLines[0].size());
  bool usage_shown = true;
  for (std::size_t i = 0; i < kUsageLines[0].size(); ++i) {
    usage_shown = usage_shown && cells[2 * i] == static_cast<uint8_t>(kUsageLines[0][i]);
  }
  fuzz::Require(parsed != usage_shown, "the usage text shown for a good command line or missing");
  return 0;
}
