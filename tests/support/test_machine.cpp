/*
 * Builds machines for tests, each with a temporary directory of its own as its DOS directory. The
 * default configuration uses virtual time and a fixed clock date; a caller's configuration keeps
 * everything but its DOS directory.
 */
#include "support/test_machine.h"

#include <unistd.h>

#include <atomic>
#include <stdexcept>
#include <system_error>

#include "host/run/system_host_time.h"

namespace sonotrace::test_support {

namespace {
std::atomic<int> directory_counter{0};
}

TempDirectory::TempDirectory() {
  const std::filesystem::path base = std::filesystem::temp_directory_path();
  for (int attempt = 0; attempt < 1000; ++attempt) {
    // The process id keeps parallel test programs apart, the counter the directories within one.
    std::filesystem::path candidate = base / ("sonotrace-test-" + std::to_string(::getpid()) + "-" +
                                              std::to_string(directory_counter.fetch_add(1)));
    // False means the directory already exists, so the next number is tried; other failures throw.
    if (std::filesystem::create_directory(candidate)) {
      path_ = std::move(candidate);
      return;
    }
  }
  throw std::runtime_error("cannot create a temporary directory");
}

TempDirectory::~TempDirectory() {
  // With an error code, a failed removal does not throw out of the destructor.
  std::error_code error;
  std::filesystem::remove_all(path_, error);
}

platform::MachineConfig TestMachineConfig() {
  platform::MachineConfig config;
  config.time_mode = platform::TimeMode::kVirtual;
  config.host_time = &host::SystemTime();
  config.rtc_start = platform::CivilTime{2024, 3, 15, 12, 0, 0};
  return config;
}

TestMachine::TestMachine() : TestMachine(TestMachineConfig()) {}

TestMachine::TestMachine(platform::MachineConfig config) {
  config.dos_directory = directory_.path();
  machine_ = std::make_unique<platform::Machine>(std::move(config));
}

void TestMachine::RunUntil(platform::MachineTime time) { machine_->RunUntil(time); }

}  // namespace sonotrace::test_support
