// The event script of `--script`: the host reads the file, the platform parses its text.
#pragma once

#include <filesystem>
#include <vector>

#include "platform/script/event_script.h"

namespace sonotrace::host {

// Reads and parses a script file. Throws platform::ScriptError for an unreadable file or a
// bad line ("FILE: line 3: ...").
std::vector<platform::ScriptEvent> LoadEventScript(const std::filesystem::path& path);

}  // namespace sonotrace::host
