// This process's share of one processor core, as the web view's status shows it: the
// processor time of all its threads over the wall time between two readings.
#pragma once

#include <chrono>

namespace sonotrace::host::integrations {

class CpuShare {
 public:
  CpuShare();
  // The share in percent of one core since the last reading (or since construction); a
  // process using two cores fully reads 200.
  double Read();

 private:
  std::chrono::steady_clock::time_point last_wall_;
  double last_cpu_seconds_ = 0.0;
};

// The processor time this process has used, user and system, in seconds.
double ProcessCpuSeconds();

}  // namespace sonotrace::host::integrations
