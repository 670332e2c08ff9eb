// Signed 16-bit samples and 16-bit words as they lie in the PC's memory, little-endian.
// Buffers in conventional memory are byte spans; these read and write them without
// type punning.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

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

// Whole runs of samples between a byte buffer and native 16-bit values: a plain copy on a
// little-endian host.
inline void LoadSamples(const uint8_t* bytes, std::span<int16_t> samples) {
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(samples.data(), bytes, samples.size_bytes());
  } else {
    for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = LoadSample(bytes + 2 * i);
  }
}

inline void StoreSamples(std::span<const int16_t> samples, uint8_t* bytes) {
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(bytes, samples.data(), samples.size_bytes());
  } else {
    for (std::size_t i = 0; i < samples.size(); ++i) StoreSample(bytes + 2 * i, samples[i]);
  }
}

inline void LoadWords(const uint8_t* bytes, std::span<uint16_t> words) {
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(words.data(), bytes, words.size_bytes());
  } else {
    for (std::size_t i = 0; i < words.size(); ++i) words[i] = LoadWord(bytes + 2 * i);
  }
}

}  // namespace sonotrace
