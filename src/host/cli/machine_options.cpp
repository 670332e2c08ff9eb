/*
 * Translates the parsed host options into the configuration a virtual machine starts from. It
 * takes the option values as they are, and asks the host only for its clock and, as a fallback,
 * its working directory.
 */
#include "host/cli/machine_options.h"

#include <filesystem>

#include "host/run/system_host_time.h"

namespace sonotrace::host {

platform::MachineConfig MachineConfigFromOptions(const HostOptions& options) {
  platform::MachineConfig config;
  config.host_time = &SystemTime();
  // Only k386 goes without CPUID and only kMmx has MMX; a model that is neither gets CPUID without
  // MMX.
  config.has_cpuid = options.cpu != CpuModel::k386;
  config.has_mmx = options.cpu == CpuModel::kMmx;
  config.mouse_present = options.mouse;
  config.virtual_dma_services = options.virtual_dma;
  config.capture_lookahead = options.batch;
  if (options.clock) {
    const ClockStart& c = *options.clock;
    config.rtc_start = platform::CivilTime{c.year, c.month, c.day, c.hour, c.minute, c.second};
  }
  config.command_tail = options.command_tail;
  // A working directory that has been removed has no path: "." still names it.
  std::error_code no_path;
  const std::filesystem::path working = std::filesystem::current_path(no_path);
  config.dos_directory = options.directory.value_or(no_path ? std::filesystem::path(".") : working);
  return config;
}

}  // namespace sonotrace::host
