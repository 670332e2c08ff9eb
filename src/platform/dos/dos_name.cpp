/*
 * Checks 8.3 names and brings names and search patterns into one fixed 11-byte form, so that
 * matching is a plain byte comparison. ToFcbName and ParseSearchPattern both fill that form
 * through FillField, and MatchesPattern compares the results. ToFcbName checks nothing itself: a
 * name must have passed IsValidDosName first, or parts that are too long are silently cut. No
 * state is kept between calls.
 */
#include "platform/dos/dos_name.h"

#include <cstddef>
#include <string_view>

namespace sonotrace::platform {
namespace {

constexpr std::size_t kBaseChars = 8;
constexpr std::size_t kExtensionChars = 3;
// Punctuation that DOS allows in names besides letters, digits and bytes from 0x80.
constexpr std::string_view kNamePunctuation = "!#$%&'()-@^_`{}~";

bool IsNameChar(char c) {
  // Where char is signed, bytes from 0x80 are negative and would fail the test below without this
  // cast.
  const auto byte = static_cast<unsigned char>(c);
  if (byte >= 0x80) return true;
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
  return kNamePunctuation.find(c) != std::string_view::npos;
}

// True for an empty part, so callers decide themselves whether a part may be empty.
bool AllNameChars(std::string_view part) {
  for (char c : part) {
    if (!IsNameChar(c)) return false;
  }
  return true;
}

// Fills one field of a directory-entry name from the characters of a name or pattern.
void FillField(std::string_view part, char* field, std::size_t width) {
  std::size_t i = 0;
  for (; i < width && i < part.size(); ++i) {
    if (part[i] == '*') {
      for (; i < width; ++i) field[i] = '?';
      return;
    }
    field[i] = DosUpperCase(part[i]);
  }
  for (; i < width; ++i) field[i] = ' ';
}

}  // namespace

char DosUpperCase(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool SameDosName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (DosUpperCase(a[i]) != DosUpperCase(b[i])) return false;
  }
  return true;
}

bool IsHiddenName(std::string_view name) { return !name.empty() && name.front() == '.'; }

bool IsValidDosName(std::string_view name) {
  if (IsHiddenName(name)) name.remove_prefix(1);
  const std::size_t dot = name.find('.');
  const std::string_view base = name.substr(0, dot);
  // The empty base also refuses "." and "..": with the hidden marker removed they leave "" and
  // ".".
  if (base.empty() || base.size() > kBaseChars || !AllNameChars(base)) return false;
  if (dot == std::string_view::npos) return true;
  const std::string_view extension = name.substr(dot + 1);
  // The dot is no name character, so a second one fails here, as in "A.B.C". A bare trailing dot
  // fails as an empty extension.
  return !extension.empty() && extension.size() <= kExtensionChars && AllNameChars(extension);
}

FcbName ToFcbName(std::string_view valid_name) {
  if (IsHiddenName(valid_name)) valid_name.remove_prefix(1);
  FcbName fcb{};
  const std::size_t dot = valid_name.find('.');
  FillField(valid_name.substr(0, dot), fcb.data(), kBaseChars);
  FillField(dot == std::string_view::npos ? std::string_view() : valid_name.substr(dot + 1),
            fcb.data() + kBaseChars, kExtensionChars);
  return fcb;
}

std::optional<FcbName> ParseSearchPattern(std::string_view pattern) {
  // No hidden marker is taken off here: ".txt" has an empty base and is refused. "a." gives the
  // same result as "a".
  const std::size_t dot = pattern.find('.');
  const std::string_view base = pattern.substr(0, dot);
  const std::string_view extension =
      dot == std::string_view::npos ? std::string_view() : pattern.substr(dot + 1);
  auto valid_part = [](std::string_view part, std::size_t width) {
    // Characters after a '*' are ignored, as DOS ignores them, but must still be legal.
    std::size_t significant = 0;
    bool star = false;
    for (char c : part) {
      if (c != '*' && c != '?' && !IsNameChar(c)) return false;
      if (star) continue;
      if (c == '*') star = true;
      // The first '*' counts as one character and what follows it as none, so "patt*xyz12" counts
      // 5 and fits the 8.
      ++significant;
    }
    return significant <= width;
  };
  if (base.empty() || !valid_part(base, kBaseChars) || !valid_part(extension, kExtensionChars)) {
    return std::nullopt;
  }
  FcbName fcb{};
  FillField(base, fcb.data(), kBaseChars);
  FillField(extension, fcb.data() + kBaseChars, kExtensionChars);
  return fcb;
}

bool MatchesPattern(const FcbName& pattern, std::string_view valid_name) {
  const FcbName name = ToFcbName(valid_name);
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] != '?' && pattern[i] != name[i]) return false;
  }
  return true;
}

}  // namespace sonotrace::platform
