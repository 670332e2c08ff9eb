// Where the reports place a comparison step: the input position of the last sample of the
// newest complete block the card has taken, so that every output (--report, --likeness,
// --events, the listener's records) names the same position for the same step.
#pragma once

#include <cstdint>

namespace sonotrace::host {

inline constexpr int64_t kReportBlockSamples = 256;

inline constexpr int64_t BlockEndPosition(int64_t samples_read) {
  return (samples_read / kReportBlockSamples) * kReportBlockSamples - 1;
}

}  // namespace sonotrace::host
