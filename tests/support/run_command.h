// Running host tools from tests (xdotool, ImageMagick's import, python3 with PIL).
#pragma once

#include <string>

namespace sonotrace::test_support {

// Runs `command` through the shell; its standard output goes to `output`. Returns the exit
// status (-1 when it could not be started).
int RunCommand(const std::string& command, std::string& output);

// Quotes `text` for the shell.
std::string ShellQuote(const std::string& text);

// A python3 interpreter that can import every module of `modules` (space-separated, may be
// empty), the distribution's first (tools/setup.sh installs PIL and numpy for it), then the
// one on the PATH; empty when there is none. Looked up once per set of modules.
std::string FindPython(const std::string& modules = "");
// FindPython("PIL").
std::string FindPythonWithPil();

}  // namespace sonotrace::test_support
