// The comparison work area in conventional memory: the SignWindow (a 32-byte head that
// receives each block's slope bits, then the 2304-byte window of the last three seconds)
// followed by the twelve PatternImages. The kernels rely on the images lying right after
// the window, each 2304 bytes after the one before.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "program/memory_map.h"
#include "program/program.h"

namespace sonotrace {

inline constexpr std::size_t kHeadBytes = 32;       // 256 slope bits of one input block
inline constexpr std::size_t kWindowBytes = 2'304;  // 18432 slope bits, three seconds
inline constexpr std::size_t kSignWindowBytes = kHeadBytes + kWindowBytes;
inline constexpr std::size_t kImageBytes = 2'304;  // one PatternImage, 18432 bits
inline constexpr std::size_t kImageCount = 12;
inline constexpr int kImageBits = 18'432;
inline constexpr int kBlockSamples = 256;  // samples per input block and moves per kernel call

static_assert(kWorkAreaBytes == kSignWindowBytes + kImageCount * kImageBytes);

using WorkAreaSpan = std::span<uint8_t, kWorkAreaBytes>;

// A view of the work area; it owns nothing.
class WorkArea {
 public:
  explicit WorkArea(WorkAreaSpan bytes) : bytes_(bytes) {}

  WorkAreaSpan Bytes() const { return bytes_; }
  std::span<uint8_t, kSignWindowBytes> SignWindow() const {
    return bytes_.first<kSignWindowBytes>();
  }
  std::span<uint8_t, kHeadBytes> Head() const { return bytes_.first<kHeadBytes>(); }
  std::span<uint8_t, kWindowBytes> Window() const {
    return bytes_.subspan<kHeadBytes, kWindowBytes>();
  }
  // PatternImage k (1..12), the image of Slot k - 1.
  std::span<uint8_t, kImageBytes> Image(std::size_t k) const {
    return std::span<uint8_t, kImageBytes>(
        bytes_.subspan(kSignWindowBytes + (k - 1) * kImageBytes, kImageBytes));
  }

 private:
  WorkAreaSpan bytes_;
};

// The work area where it lies, in the PC's conventional memory.
inline WorkArea WorkAreaOf(Program& program) {
  return WorkArea(program.pc.Ram(kWorkAreaAddress, kWorkAreaBytes).first<kWorkAreaBytes>());
}

}  // namespace sonotrace
