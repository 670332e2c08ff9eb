// The definitions of the stand-ins. Included by exactly one source file of each test
// program that links the exits (tests/<name>/standins.cpp): a static library member that no
// test object names would not be linked before the program library that needs it.
#pragma once

#include "startup/program.h"
#include "startup/shared_operations.h"
#include "support/standin_operations.h"

namespace sonotrace {

namespace test_support {
std::vector<std::string>& StandinCalls() {
  static std::vector<std::string> calls;
  return calls;
}
}  // namespace test_support

void StopCard(Program&) { test_support::StandinCalls().push_back("StopCard"); }
void RestoreMixer(Program&) { test_support::StandinCalls().push_back("RestoreMixer"); }
void RestoreSystemTimer(Program&) { test_support::StandinCalls().push_back("RestoreSystemTimer"); }
void WaitForKey(Program&) { test_support::StandinCalls().push_back("WaitForKey"); }
void EmptyKeyboardBuffer(Program& program) {
  test_support::StandinCalls().push_back("EmptyKeyboardBuffer");
  program.pc.WriteWord(platform::kBiosKeyboardTail,
                       program.pc.ReadWord(platform::kBiosKeyboardHead));
}

}  // namespace sonotrace
