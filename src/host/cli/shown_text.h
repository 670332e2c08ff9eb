// Text from outside (a file name, a remark, a device name) as a message may show it on a
// terminal: every control byte (C0, DEL, the C1 range) and every byte that is not part of
// valid UTF-8 is written as \xNN, so no escape sequence reaches the terminal and a message
// stays one line. Everything else, backslashes of DOS paths included, is kept.
#pragma once

#include <string>
#include <string_view>

namespace sonotrace::host {

std::string ShownText(std::string_view text);

// "sonotrace: " and the message, shown so, as one line on standard error, written at once
// (from any thread).
void SayOnStderr(std::string_view message);

}  // namespace sonotrace::host
