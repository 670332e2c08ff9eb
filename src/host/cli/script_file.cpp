/*
 * Loads an event script whole and passes its text to the platform's parser; failures reach the
 * caller as ScriptError with the path in the message.
 */
#include "host/cli/script_file.h"

#include <fstream>
#include <sstream>

namespace sonotrace::host {

std::vector<platform::ScriptEvent> LoadEventScript(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) throw platform::ScriptError("cannot read the event script " + path.string());
  std::ostringstream text;
  text << file.rdbuf();
  // An empty file gets past this test, as copying nothing fails only the text stream.
  if (file.bad()) throw platform::ScriptError("cannot read the event script " + path.string());
  try {
    return platform::ParseEventScript(text.str());
  } catch (const platform::ScriptError& error) {
    throw platform::ScriptError(path.string() + ": " + error.what());
  }
}

}  // namespace sonotrace::host
