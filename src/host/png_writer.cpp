/*
 * Turns a frame into a complete PNG in memory, then writes it to disk in one go. EncodePng unpacks
 * the pixels into rows of filter byte plus RGB, ZlibStored wraps those rows without compressing
 * them, and PutChunk frames each part with its length and CRC. The checksums differ by layer:
 * Adler-32 covers the raw rows inside the zlib stream, CRC-32 each chunk around it.
 */
#include "host/png_writer.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <memory>
#include <string_view>

namespace sonotrace::host {

namespace {

constexpr std::array<uint8_t, 8> kSignature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr uint8_t kBitDepth = 8;
constexpr uint8_t kColourTypeRgb = 2;
constexpr uint8_t kFilterNone = 0;
// zlib header: deflate with a 32 KiB window, no dictionary, the check bits making it a
// multiple of 31.
constexpr uint8_t kZlibMethod = 0x78;
// 0x7801 is 30721, or 31 * 991; changing either byte means recomputing the check bits.
constexpr uint8_t kZlibFlags = 0x01;
constexpr std::size_t kMaxStoredBlock = 65535;
constexpr uint32_t kAdlerModulus = 65521;
constexpr uint32_t kCrcPolynomial = 0xEDB88320;  // reflected CRC-32 of PNG and zlib

constexpr std::array<uint32_t, 256> MakeCrcTable() {
  std::array<uint32_t, 256> table{};
  for (uint32_t n = 0; n < 256; ++n) {
    uint32_t c = n;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? kCrcPolynomial ^ (c >> 1) : c >> 1;
    table[n] = c;
  }
  return table;
}
constexpr std::array<uint32_t, 256> kCrcTable = MakeCrcTable();

// Returns the running value without the final inversion, which PutChunk applies.
uint32_t Crc32(const uint8_t* data, std::size_t size, uint32_t crc = 0xFFFFFFFF) {
  for (std::size_t i = 0; i < size; ++i) crc = kCrcTable[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
  return crc;
}

void PutBigEndian(std::vector<uint8_t>& out, uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(value >> shift));
}

void PutChunk(std::vector<uint8_t>& out, std::string_view type, const std::vector<uint8_t>& data) {
  PutBigEndian(out, static_cast<uint32_t>(data.size()));
  // The CRC covers type and data but not the length, so it starts here.
  const std::size_t type_at = out.size();
  out.insert(out.end(), type.begin(), type.end());
  out.insert(out.end(), data.begin(), data.end());
  const uint32_t crc = Crc32(out.data() + type_at, out.size() - type_at) ^ 0xFFFFFFFF;
  PutBigEndian(out, crc);
}

std::vector<uint8_t> ZlibStored(const std::vector<uint8_t>& raw) {
  std::vector<uint8_t> out = {kZlibMethod, kZlibFlags};
  out.reserve(raw.size() + raw.size() / kMaxStoredBlock * 5 + 16);
  std::size_t at = 0;
  // Runs at least once, so empty input still yields the final block a deflate stream must end
  // with.
  do {
    const std::size_t length = std::min(kMaxStoredBlock, raw.size() - at);
    const bool last = at + length == raw.size();
    out.push_back(last ? 1 : 0);  // BFINAL, block type 0 (stored)
    out.push_back(static_cast<uint8_t>(length));
    out.push_back(static_cast<uint8_t>(length >> 8));
    // The length's one's complement, low byte first like the length itself: a full block of 65535
    // gives FF FF 00 00.
    out.push_back(static_cast<uint8_t>(~length));
    out.push_back(static_cast<uint8_t>(~length >> 8));
    out.insert(out.end(), raw.begin() + static_cast<std::ptrdiff_t>(at),
               raw.begin() + static_cast<std::ptrdiff_t>(at + length));
    at += length;
  } while (at < raw.size());
  uint32_t a = 1;
  uint32_t b = 0;
  for (const uint8_t byte : raw) {
    a = (a + byte) % kAdlerModulus;
    b = (b + a) % kAdlerModulus;
  }
  // Unlike the block lengths, the Adler-32 is big-endian. Both sums stay below 65521, so each fits
  // its 16 bits.
  PutBigEndian(out, b << 16 | a);
  return out;
}

}  // namespace

std::vector<uint8_t> EncodePng(const platform::Frame& frame) {
  const int width = platform::Frame::kWidth;
  const int height = platform::Frame::kHeight;
  std::vector<uint8_t> raw;
  raw.reserve(static_cast<std::size_t>(height) * (1 + width * 3));
  for (int y = 0; y < height; ++y) {
    raw.push_back(kFilterNone);
    for (int x = 0; x < width; ++x) {
      const uint32_t pixel = frame.at(x, y);
      // Pixels hold red in bits 16 to 23, green, then blue; the top byte is dropped.
      raw.push_back(static_cast<uint8_t>(pixel >> 16));
      raw.push_back(static_cast<uint8_t>(pixel >> 8));
      raw.push_back(static_cast<uint8_t>(pixel));
    }
  }

  std::vector<uint8_t> out(kSignature.begin(), kSignature.end());
  std::vector<uint8_t> header;
  PutBigEndian(header, static_cast<uint32_t>(width));
  PutBigEndian(header, static_cast<uint32_t>(height));
  // The zeros are deflate compression, the standard filter set and no interlacing.
  header.insert(header.end(), {kBitDepth, kColourTypeRgb, 0, 0, 0});
  PutChunk(out, "IHDR", header);
  PutChunk(out, "IDAT", ZlibStored(raw));
  PutChunk(out, "IEND", {});
  return out;
}

bool WritePng(const platform::Frame& frame, const std::string& path) {
  const std::vector<uint8_t> bytes = EncodePng(frame);
  struct Closer {
    void operator()(std::FILE* file) const { std::fclose(file); }
  };
  std::unique_ptr<std::FILE, Closer> file(std::fopen(path.c_str(), "wb"));
  if (!file) return false;
  if (std::fwrite(bytes.data(), 1, bytes.size(), file.get()) != bytes.size()) return false;
  // Buffered bytes may only reach the disk here, so the result of closing counts. release() keeps
  // Closer from closing the file a second time.
  return std::fclose(file.release()) == 0;
}

}  // namespace sonotrace::host
