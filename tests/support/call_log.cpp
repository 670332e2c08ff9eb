#include "support/call_log.h"

namespace sonotrace::test_support {

// Every caller shares one list, created empty on first use.
std::vector<std::string>& CallLog() {
  static std::vector<std::string> calls;
  return calls;
}

}  // namespace sonotrace::test_support
