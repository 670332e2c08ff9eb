/*
 * Gives the fuzz targets their scratch files, a property check that aborts, and a batch run of the
 * whole program. RunBatch builds an assembled PC in virtual time, feeds it the samples through a
 * SamplesInput, runs RunProgram on it and returns the exit code with the characters left on the
 * text screen. A host poll supplies the keys, so no run waits for a user.
 */
#include "fuzz_support.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "host/run/system_host_time.h"
#include "platform/assembled_pc.h"
#include "program/program.h"
#include "startup/program_flow.h"

namespace sonotrace::fuzz {
namespace {

constexpr uint16_t kEnterKey = 0x1C0D;
constexpr std::size_t kTextScreenCells = 80 * 25;

struct Scratch {
  std::filesystem::path path;
  Scratch() {
    path =
        std::filesystem::temp_directory_path() / ("sonotrace-fuzz-" + std::to_string(::getpid()));
    // A directory left behind by an earlier process with the same process id goes first, so the
    // run starts empty.
    std::filesystem::remove_all(path);
    std::filesystem::create_directories(path);
  }
  ~Scratch() {
    // The overload with an error code reports a file system error without throwing; an exception
    // leaving a destructor would end the process.
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
};

}  // namespace

const std::filesystem::path& ScratchDirectory() {
  static const Scratch scratch;
  return scratch.path;
}

void EmptyDirectory(const std::filesystem::path& directory) {
  std::filesystem::remove_all(directory);
  std::filesystem::create_directories(directory);
}

void WriteFile(const std::filesystem::path& path, std::span<const uint8_t> bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  Require(out.good(), "the fuzz input could not be written to the scratch directory");
}

void Require(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "property violated: %s\n", what);
  // abort runs no static destructors, so the scratch directory stays on disk after a violation.
  std::abort();
}

std::size_t SamplesInput::Read(std::span<int16_t> out) {
  std::size_t n = 0;
  while (n < out.size() && position_ < samples_.size()) out[n++] = samples_[position_++];
  return n;
}

BatchResult RunBatch(const std::filesystem::path& directory, const std::string& command_tail,
                     std::vector<int16_t> input) {
  SamplesInput line(std::move(input));
  platform::AssembledPcConfig config;
  config.machine.time_mode = platform::TimeMode::kVirtual;
  config.machine.host_time = &host::SystemTime();
  // A fixed clock makes names built from it repeatable: the pattern fuzzer looks for 03151200.wav,
  // 15 March at 12:00.
  config.machine.rtc_start = platform::CivilTime{2024, 3, 15, 12, 0, 0};
  config.machine.command_tail = command_tail;
  config.machine.dos_directory = directory;
  // The three inputs share one object and so one read position.
  config.audio = {&line, &line, &line, nullptr};
  platform::AssembledPc pc(config);
  platform::Machine& machine = pc.machine();
  machine.SetHostPoll([&machine] {
    // Equal head and tail mean an empty key buffer, so at most one Enter is added per poll.
    if (machine.ReadWord(platform::kBiosKeyboardHead) ==
        machine.ReadWord(platform::kBiosKeyboardTail)) {
      machine.KeyPressed(kEnterKey);
    }
  });
  BatchResult result;
  result.exit_code = machine.Run([](platform::Pc& cpu) {
    Program program(cpu);
    RunProgram(program);
  });
  const auto cells = machine.Ram(platform::AssembledPc::kTextMemory, 2 * kTextScreenCells);
  // Each cell is a character byte and an attribute byte; the even offsets hold the characters.
  for (std::size_t i = 0; i < kTextScreenCells; ++i)
    result.screen.push_back(static_cast<char>(cells[2 * i]));
  return result;
}

}  // namespace sonotrace::fuzz
