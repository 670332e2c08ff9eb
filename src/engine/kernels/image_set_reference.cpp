// The image-set count as it reads: the whole SignWindow moved one bit at a time as 16-bit
// words with a carry, then every image's bits looked at one by one. Slow on purpose; the
// fast forms are checked against it.
#include "engine/image_set_kernel.h"
#include "engine/kernels/kernel.h"
#include "engine/sample_bytes.h"

namespace sonotrace {
namespace {

constexpr std::size_t kSignWindowWords = kSignWindowBytes / 2;

void MoveOneBit(uint8_t* sign_window) {
  unsigned carry = 0;
  for (std::size_t word = 0; word < kSignWindowWords; ++word) {
    const uint16_t value = LoadWord(sign_window + 2 * word);
    StoreWord(sign_window + 2 * word, static_cast<uint16_t>((value << 1) | carry));
    carry = value >> 15;
  }
}

uint16_t CountOne(const uint8_t* window, const uint8_t* image, const uint8_t* mask,
                  CountKind kind) {
  uint16_t count = 0;
  for (std::size_t byte = 0; byte < kImageBytes; ++byte) {
    for (int bit = 0; bit < 8; ++bit) {
      if (mask != nullptr && ((mask[byte] >> bit) & 1) == 0) continue;
      const bool differ = ((window[byte] ^ image[byte]) >> bit) & 1;
      if (differ == (kind == CountKind::kDifferences)) ++count;
    }
  }
  return count;
}

}  // namespace

void CountImageSetReference(SignWindowSpan sign_window, const ImageSet& set, CountKind kind,
                            std::span<SlotStats> stats) {
  const std::size_t images = set.count() < stats.size() ? set.count() : stats.size();
  const bool masked = set.masks.size() >= images * kImageBytes && !set.masks.empty();
  for (std::size_t i = 0; i < images; ++i) kernels::StartStats(stats[i]);
  for (int move = 0; move < kernels::kMoves; ++move) {
    MoveOneBit(sign_window.data());
    const uint8_t* window = sign_window.data() + kHeadBytes;
    for (std::size_t i = 0; i < images; ++i) {
      const uint8_t* mask = masked ? set.masks.data() + i * kImageBytes : nullptr;
      kernels::AddCount(stats[i],
                        CountOne(window, set.images.data() + i * kImageBytes, mask, kind));
    }
  }
}

}  // namespace sonotrace
