// The host reads the event script's file; the platform parses its text.
#include "host/cli/script_file.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "support/test_machine.h"

namespace sonotrace::host {
namespace {

using platform::ScriptError;

TEST(ScriptFile, UnreadableFileAndBadLineNameTheFile) {
  test_support::TempDirectory dir;
  EXPECT_THROW(LoadEventScript(dir.path() / "missing.txt"), ScriptError);
  std::ofstream(dir.path() / "bad.txt") << "1 key Esc\n2 jump\n";
  try {
    LoadEventScript(dir.path() / "bad.txt");
    ADD_FAILURE();
  } catch (const ScriptError& error) {
    EXPECT_NE(std::string(error.what()).find("bad.txt: line 2:"), std::string::npos);
  }
}

}  // namespace
}  // namespace sonotrace::host
