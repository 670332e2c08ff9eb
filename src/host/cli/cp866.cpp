/*
 * Converts between code page 866 bytes and UTF-8 through one table, kCp866ToUnicode, indexed by
 * byte value. Towards UTF-8, every byte is looked up and encoded, so no input is refused. On the
 * way back, DecodeUtf8 reads one character and moves the shared position past it; printable ASCII
 * is copied as is, and other characters are searched for in the table's upper half. One malformed
 * sequence or unmatched character discards the whole result.
 */
#include "host/cli/cp866.h"

#include "program/cp866_text.h"

namespace sonotrace::host {
namespace {

// There is no four-byte form, so `c` must not exceed U+FFFF. U+0416, for example, becomes 0xD0
// 0x96.
void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

// Decodes one UTF-8 sequence at `pos`; nothing for malformed input.
std::optional<char32_t> DecodeUtf8(std::string_view text, std::size_t& pos) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(pos);
  int extra = 0;
  char32_t c = 0;
  if (lead < 0x80) {
    c = lead;
  } else if ((lead & 0xE0) == 0xC0) {
    extra = 1;
    c = lead & 0x1F;
  } else if ((lead & 0xF0) == 0xE0) {
    extra = 2;
    c = lead & 0x0F;
  } else if ((lead & 0xF8) == 0xF0) {
    extra = 3;
    c = lead & 0x07;
  } else {
    return std::nullopt;
  }
  // The last continuation byte sits at pos + extra, so that index must lie inside the text before
  // the loop reads it: a three-byte lead at 0 needs a size of at least 3.
  if (pos + static_cast<std::size_t>(extra) >= text.size() && extra > 0) return std::nullopt;
  for (int i = 1; i <= extra; ++i) {
    const unsigned char next = byte(pos + static_cast<std::size_t>(i));
    if ((next & 0xC0) != 0x80) return std::nullopt;
    c = (c << 6) | (next & 0x3F);
  }
  // The shortest form only (an overlong "\xC0\x8D" is a disguised carriage return), no
  // surrogates, nothing past U+10FFFF.
  constexpr char32_t kSmallest[] = {0, 0x80, 0x800, 0x10000};
  if (c < kSmallest[extra] || (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) return std::nullopt;
  pos += static_cast<std::size_t>(extra) + 1;
  return c;
}

}  // namespace

std::string Cp866ToUtf8(std::string_view bytes) {
  std::string out;
  for (char b : bytes) AppendUtf8(out, kCp866ToUnicode[static_cast<unsigned char>(b)]);
  return out;
}

std::optional<std::string> Utf8ToCp866(std::string_view text) {
  std::string out;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::optional<char32_t> c = DecodeUtf8(text, pos);
    if (!c) return std::nullopt;
    if (*c >= 0x20 && *c < 0x7F) {
      out.push_back(static_cast<char>(*c));
      continue;
    }
    bool found = false;
    // Bytes below 0x80 are not searched, so a control character or 0x7F cannot match its own byte.
    for (int b = 0x80; b < 256; ++b) {
      if (kCp866ToUnicode[static_cast<std::size_t>(b)] == *c) {
        out.push_back(static_cast<char>(b));
        found = true;
        break;
      }
    }
    if (!found) return std::nullopt;
  }
  return out;
}

}  // namespace sonotrace::host
