// Test stand-ins for the operations of the keyboard layer (declared in
// startup/shared_operations.h) until those are linked: each records its call in the CallLog, so
// tests can check the sequence of an exit. EmptyKeyboardBuffer also empties the BIOS ring as the
// real one does; WaitForKey returns at once, as if a key had been pressed.
//
// Included by exactly one source file of each test program that links the exits
// (tests/<name>/standins.cpp): a member of the support library that no test object names
// would be linked too late for the program library that needs it. Remove this file and
// those includes when the real operations are linked.
#pragma once

#include "platform/pc.h"
#include "startup/program.h"
#include "startup/shared_operations.h"
#include "support/call_log.h"

namespace sonotrace {

void WaitForKey(Program&) { test_support::CallLog().push_back("WaitForKey"); }
void EmptyKeyboardBuffer(Program& program) {
  test_support::CallLog().push_back("EmptyKeyboardBuffer");
  program.pc.WriteWord(platform::kBiosKeyboardTail,
                       program.pc.ReadWord(platform::kBiosKeyboardHead));
}

}  // namespace sonotrace
