// Signed 16-bit samples and 16-bit words as they lie in the PC's memory, little-endian.
// Buffers in conventional memory are byte spans; these read and write them without
// type punning.
#pragma once

#include <cstdint>

namespace sonotrace {

inline int16_t LoadSample(const uint8_t* bytes) {
  return static_cast<int16_t>(static_cast<uint16_t>(bytes[0] | (bytes[1] << 8)));
}

inline void StoreSample(uint8_t* bytes, int16_t sample) {
  const auto word = static_cast<uint16_t>(sample);
  bytes[0] = static_cast<uint8_t>(word);
  bytes[1] = static_cast<uint8_t>(word >> 8);
}

inline uint16_t LoadWord(const uint8_t* bytes) {
  return static_cast<uint16_t>(bytes[0] | (bytes[1] << 8));
}

inline void StoreWord(uint8_t* bytes, uint16_t word) {
  bytes[0] = static_cast<uint8_t>(word);
  bytes[1] = static_cast<uint8_t>(word >> 8);
}

}  // namespace sonotrace
