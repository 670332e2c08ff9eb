// The processor's identification as the program tests it: whether CPUID exists (flag bit
// 21 can be toggled) and, if so, the feature flags of CPUID function 1.
#pragma once

#include <cstdint>

namespace sonotrace::platform {

struct CpuModel {
  static constexpr uint32_t kFeatureFpu = 1u << 0;
  static constexpr uint32_t kFeatureTsc = 1u << 4;
  static constexpr uint32_t kFeatureMmx = 1u << 23;

  bool has_cpuid = true;  // false: a 386, which has no CPUID
  bool has_mmx = true;

  // CPUID function 1, EDX; nothing without CPUID.
  uint32_t Features() const {
    if (!has_cpuid) return 0;
    return kFeatureFpu | kFeatureTsc | (has_mmx ? kFeatureMmx : 0);
  }
};

}  // namespace sonotrace::platform
