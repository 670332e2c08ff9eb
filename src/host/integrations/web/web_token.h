// The web view's token: a run on an address other than loopback serves only requests that
// carry it, as "Authorization: Bearer TOKEN" or as "?token=TOKEN" (the link a phone opens).
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace sonotrace::host::integrations {

// The token in `path`: its first line without surrounding blanks. Nothing, with `error`
// (one line), when the file cannot be read or holds no token.
std::optional<std::string> ReadTokenFile(const std::filesystem::path& path, std::string& error);

// Whether `given` equals `expected`, in a time that depends only on the length of
// `expected`, so that answers do not tell how much of a guess was right.
bool TokenMatches(std::string_view expected, std::string_view given);

// The token a request carries: the bearer token of its Authorization header, else its
// token parameter; empty when neither is there.
std::string RequestToken(std::string_view authorization, std::string_view token_parameter);

}  // namespace sonotrace::host::integrations
