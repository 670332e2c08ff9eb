// Running host tools from tests (xdotool, ImageMagick's import, python3 with PIL).
#pragma once

#include <string>

namespace sonotrace::test_support {

// Runs `command` through the shell; its standard output goes to `output`. Returns the exit
// status (-1 when it could not be started).
int RunCommand(const std::string& command, std::string& output);

// Quotes `text` for the shell.
std::string ShellQuote(const std::string& text);

// A python3 interpreter that can import PIL, or empty when there is none.
std::string FindPythonWithPil();

}  // namespace sonotrace::test_support
