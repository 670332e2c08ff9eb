// DOS file names: the 8.3 form, case-insensitive comparison and the wildcard patterns of
// find first. Names are code page 866 bytes; only the Latin letters have a case, as in the
// DOS name tables of a US or Russian system, and bytes from 0x80 up are name characters.
#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace sonotrace::platform {

// A name as DOS keeps it in a directory entry: 8 name and 3 extension characters, upper
// case, padded with blanks. Patterns use the same form with '?' for "any character".
using FcbName = std::array<char, 11>;

// The upper-case form DOS compares names in.
char DosUpperCase(char c);
bool SameDosName(std::string_view a, std::string_view b);

// A host entry whose name starts with "." is a hidden file to DOS; its DOS name is the rest.
bool IsHiddenName(std::string_view name);

// 1 to 8 name characters, optionally "." and 1 to 3 extension characters, after an optional
// leading "." (hidden). "." and ".." are not names.
bool IsValidDosName(std::string_view name);

// The directory-entry form of a valid name (the hidden marker left out).
FcbName ToFcbName(std::string_view valid_name);

// A find-first pattern in directory-entry form: "*" fills the rest of its field with '?',
// characters after it in the field are ignored, as DOS parses them. So "*.*" matches every
// name, "*" only names without extension, "patt???.wav" any three characters there.
// Nothing when the pattern holds a character no name may hold.
std::optional<FcbName> ParseSearchPattern(std::string_view pattern);

// Whether a valid name matches a pattern ('?' also matches the padding blanks, so "a?.*"
// finds "A.TXT" as DOS does).
bool MatchesPattern(const FcbName& pattern, std::string_view valid_name);

}  // namespace sonotrace::platform
