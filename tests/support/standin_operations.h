// Test stand-ins for operations owned by the card access, the precise timer and the keyboard
// layer (declared in startup/shared_operations.h) until those land: each records its call
// in order, so tests can check the sequence of an exit. EmptyKeyboardBuffer also empties the
// BIOS ring as the real one does; WaitForKey returns at once, as if a key had been pressed.
// Remove this file and its .cpp when the real operations are linked.
#pragma once

#include <string>
#include <vector>

namespace sonotrace::test_support {

std::vector<std::string>& StandinCalls();

}  // namespace sonotrace::test_support
