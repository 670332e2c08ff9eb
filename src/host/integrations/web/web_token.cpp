/*
 * Reads the expected token from a file, takes the given one out of a request and compares the two.
 * The server calls RequestToken and then TokenMatches for each request when it has a token.
 */
#include "host/integrations/web/web_token.h"

#include <fstream>

namespace sonotrace::host::integrations {
namespace {

// Returns a view into `text`, so the caller must keep that alive; text of blanks alone gives an
// empty view.
std::string_view Trimmed(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

// A token longer than this is not a token but the wrong file.
constexpr std::size_t kMaxTokenChars = 4096;

}  // namespace

std::optional<std::string> ReadTokenFile(const std::filesystem::path& path, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  std::string line;
  // A file of no bytes fails here; one that starts with a newline yields an empty line and is
  // refused below.
  if (!in || !std::getline(in, line)) {
    error = "--http-token-file=" + path.string() + ": cannot be read, or is empty";
    return std::nullopt;
  }
  const std::string_view token = Trimmed(line);
  if (token.empty() || token.size() > kMaxTokenChars) {
    error = "--http-token-file=" + path.string() + ": its first line holds no token";
    return std::nullopt;
  }
  for (const char c : token) {
    // The token travels in a header and in a link: printable ASCII without blanks.
    if (c <= ' ' || c > '~') {
      error = "--http-token-file=" + path.string() +
              ": the token may hold only printable ASCII characters without blanks";
      return std::nullopt;
    }
  }
  return std::string(token);
}

bool TokenMatches(std::string_view expected, std::string_view given) {
  // A length mismatch sets a bit that the loop can only add to: "abcd" against an expected "abc"
  // matches in all three bytes, yet the result stays 1.
  unsigned difference = expected.size() == given.size() ? 0u : 1u;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const unsigned char other = i < given.size() ? static_cast<unsigned char>(given[i]) : 0;
    difference |= static_cast<unsigned char>(expected[i]) ^ other;
  }
  // An empty expected token matches nothing, not even an empty given one.
  return difference == 0 && !expected.empty();
}

std::string RequestToken(std::string_view authorization, std::string_view token_parameter) {
  constexpr std::string_view kBearer = "Bearer ";
  // A header of just "Bearer " is not longer than the prefix, so the parameter is used instead.
  if (authorization.size() > kBearer.size() && authorization.starts_with(kBearer)) {
    return std::string(Trimmed(authorization.substr(kBearer.size())));
  }
  return std::string(token_parameter);
}

}  // namespace sonotrace::host::integrations
