/*
 * Measures processor use as the difference between two readings of the process's total processor
 * time. CpuShare keeps the last reading, and each Read starts a new interval, so two callers
 * sharing one object would cut each other's intervals short.
 */
#include "host/integrations/web/cpu_share.h"

#include <sys/resource.h>

namespace sonotrace::host::integrations {

double ProcessCpuSeconds() {
  rusage usage{};
  if (::getrusage(RUSAGE_SELF, &usage) != 0) return 0.0;
  const auto seconds = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
  };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

CpuShare::CpuShare()
    : last_wall_(std::chrono::steady_clock::now()), last_cpu_seconds_(ProcessCpuSeconds()) {}

double CpuShare::Read() {
  const auto now = std::chrono::steady_clock::now();
  const double cpu = ProcessCpuSeconds();
  const double wall = std::chrono::duration<double>(now - last_wall_).count();
  // 3 s of processor time over 2 s of wall time gives 150; no elapsed time gives 0 instead of a
  // division by zero.
  const double share = wall > 0.0 ? (cpu - last_cpu_seconds_) / wall * 100.0 : 0.0;
  last_wall_ = now;
  last_cpu_seconds_ = cpu;
  return share < 0.0 ? 0.0 : share;
}

}  // namespace sonotrace::host::integrations
