// An --on-event command line split into the program's name and its arguments the way a user
// expects from a shell, but without one: blanks separate words, single quotes take
// everything up to the next single quote as it is, double quotes group words and let a
// backslash keep a double quote or a backslash, and a backslash outside quotes keeps the
// next character. Nothing is expanded: no variables, no globs, no command substitution.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sonotrace::host::integrations {

// The words of `command`; nothing with `error` set when a quote is left open, a backslash
// ends the line, or there is no word at all.
std::optional<std::vector<std::string>> SplitCommandWords(std::string_view command,
                                                          std::string& error);

}  // namespace sonotrace::host::integrations
