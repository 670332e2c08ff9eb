// A machine for tests: virtual time (exactly repeatable), a fixed wall clock, a fresh
// temporary directory as the DOS current directory (removed afterwards), and small helpers
// for running machine time forward.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "platform/machine.h"

namespace sonotrace::test_support {

// A fresh directory under the system's temporary directory, removed with its contents.
class TempDirectory {
 public:
  TempDirectory();
  ~TempDirectory();
  TempDirectory(const TempDirectory&) = delete;
  TempDirectory& operator=(const TempDirectory&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// The configuration TestMachine uses: virtual time, 2024-03-15 12:00:00 wall clock.
platform::MachineConfig TestMachineConfig();

class TestMachine {
 public:
  TestMachine();
  // `config` is used as given, except that its DOS directory becomes the temporary one.
  explicit TestMachine(platform::MachineConfig config);

  platform::Machine& machine() { return *machine_; }
  platform::Machine* operator->() { return machine_.get(); }
  const std::filesystem::path& directory() const { return directory_.path(); }

  void RunUntil(platform::MachineTime time);
  void RunFor(platform::MachineTime duration) { RunUntil(machine_->Now() + duration); }

 private:
  TempDirectory directory_;
  std::unique_ptr<platform::Machine> machine_;
};

}  // namespace sonotrace::test_support
