// The Settings: everything the command line sets and the keys change while the program runs.
#pragma once

#include <array>
#include <cstdint>

namespace sonotrace {

enum SignalSource : uint8_t { kSourceLineIn = 0, kSourceCd = 1, kSourceMicrophone = 2 };

inline constexpr int kMaxSlots = 12;

struct Settings {
  uint8_t source = kSourceLineIn;
  uint8_t input_volume = 22;   // 0..31
  uint8_t output_volume = 22;  // 0..31
  uint8_t threshold = 32;      // 0..54
  uint8_t check_files = 0;     // 0 or 1
  uint8_t auto_exit = 0;
  uint8_t immediate = 0;
  uint8_t scrolling = 1;
  uint8_t vertical_sync = 0;
  // The CompareSet: at start-up the /p list as typed; from a comparison start on, Slot k is
  // entry k.
  uint8_t compare_count = 0;
  std::array<uint8_t, kMaxSlots> compare_numbers{};
};

}  // namespace sonotrace
