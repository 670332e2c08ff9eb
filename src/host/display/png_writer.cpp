/*
 * Turns a frame into PNG bytes in memory and, through WritePng, into a file. EncodePng asks
 * PaletteOf for a sorted colour list; with one, each pixel becomes an index into it, otherwise
 * three RGB bytes. Compress hands either form to libpng, and an empty vector carries a failure up
 * to WritePng, which then opens no file.
 */
#include "host/display/png_writer.h"

#include <png.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>

namespace sonotrace::host {

namespace {

// An index is stored in one byte, 0 to 255, so a larger limit would make the cast in EncodePng
// wrap.
constexpr std::size_t kMaxPaletteColours = 256;
constexpr uint32_t kRgbBits =
    0xFFFFFF;  // a frame's pixels are 0x00RRGGBB; the top byte is not drawn

// The casts drop the higher bits: 0x00123456 gives 0x12, 0x34 and 0x56.
uint8_t Red(uint32_t pixel) { return static_cast<uint8_t>(pixel >> 16); }
uint8_t Green(uint32_t pixel) { return static_cast<uint8_t>(pixel >> 8); }
uint8_t Blue(uint32_t pixel) { return static_cast<uint8_t>(pixel); }

// The frame's colours, sorted, or nothing when it holds more than a palette can.
std::optional<std::vector<uint32_t>> PaletteOf(const std::vector<uint32_t>& pixels) {
  std::vector<uint32_t> colours;
  uint32_t previous = 0;
  bool any = false;
  for (const uint32_t value : pixels) {
    const uint32_t pixel = value & kRgbBits;
    // Screens are mostly runs of one colour: the run test keeps the search rare.
    if (any && pixel == previous) continue;
    previous = pixel;
    any = true;
    const auto at = std::lower_bound(colours.begin(), colours.end(), pixel);
    if (at != colours.end() && *at == pixel) continue;
    // Known colours were skipped above, so only the 257th distinct one gives up; exactly 256 still
    // make a palette.
    if (colours.size() == kMaxPaletteColours) return std::nullopt;
    colours.insert(at, pixel);
  }
  return colours;
}

// libpng's simplified writer reports its errors in the return value and `image.message`; it
// never jumps out of this code.
std::vector<uint8_t> Compress(png_image& image, const std::vector<uint8_t>& samples,
                              const std::vector<uint8_t>& colour_map) {
  // An upper bound, so one write is enough; the call then sets `size` to the bytes used and the
  // resize trims the rest.
  png_alloc_size_t size = PNG_IMAGE_PNG_SIZE_MAX(image);
  std::vector<uint8_t> out(size);
  const int written = png_image_write_to_memory(&image, out.data(), &size, 0, samples.data(), 0,
                                                colour_map.empty() ? nullptr : colour_map.data());
  png_image_free(&image);
  if (written == 0) return {};
  out.resize(size);
  return out;
}

}  // namespace

std::vector<uint8_t> EncodePng(const platform::Frame& frame) {
  // libpng needs the structure zeroed and its version set before any call.
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = platform::Frame::kWidth;
  image.height = platform::Frame::kHeight;

  std::vector<uint8_t> samples;
  std::vector<uint8_t> colour_map;
  if (const auto palette = PaletteOf(frame.pixels)) {
    image.format = PNG_FORMAT_RGB_COLORMAP;
    image.colormap_entries = static_cast<png_uint_32>(palette->size());
    for (const uint32_t colour : *palette) {
      colour_map.insert(colour_map.end(), {Red(colour), Green(colour), Blue(colour)});
    }
    samples.reserve(frame.pixels.size());
    for (const uint32_t pixel : frame.pixels) {
      // Masked as in PaletteOf, so the search finds an exact match and its offset is the index:
      // with the palette {0x000000, 0xAA0000}, 0xFFAA0000 gives 1.
      const auto at = std::lower_bound(palette->begin(), palette->end(), pixel & kRgbBits);
      samples.push_back(static_cast<uint8_t>(at - palette->begin()));
    }
  } else {
    image.format = PNG_FORMAT_RGB;
    samples.reserve(frame.pixels.size() * 3);
    for (const uint32_t pixel : frame.pixels) {
      samples.insert(samples.end(), {Red(pixel), Green(pixel), Blue(pixel)});
    }
  }
  return Compress(image, samples, colour_map);
}

bool WritePng(const platform::Frame& frame, const std::string& path) {
  const std::vector<uint8_t> bytes = EncodePng(frame);
  if (bytes.empty()) return false;
  struct Closer {
    void operator()(std::FILE* file) const { std::fclose(file); }
  };
  std::unique_ptr<std::FILE, Closer> file(std::fopen(path.c_str(), "wb"));
  if (!file) return false;
  if (std::fwrite(bytes.data(), 1, bytes.size(), file.get()) != bytes.size()) return false;
  // Buffered bytes may be written only at the close, so its result counts; release() keeps Closer
  // from closing the file a second time.
  return std::fclose(file.release()) == 0;
}

}  // namespace sonotrace::host
