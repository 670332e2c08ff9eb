// One ordered log of the calls a test wants to see in sequence: the FakePc's services and
// the stand-ins of operations not yet linked.
#pragma once

#include <string>
#include <vector>

namespace sonotrace::test_support {

std::vector<std::string>& CallLog();

}  // namespace sonotrace::test_support
