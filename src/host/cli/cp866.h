// Code page 866, the program's character set, to and from the host's UTF-8.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace sonotrace::host {

// Every byte as the character the PC shows for it.
std::string Cp866ToUtf8(std::string_view bytes);

// Printable text in code page 866; nothing when the text is not valid UTF-8 or holds a
// character (or a control character) that the code page lacks.
std::optional<std::string> Utf8ToCp866(std::string_view text);

}  // namespace sonotrace::host
