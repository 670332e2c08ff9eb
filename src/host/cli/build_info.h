// What `--version` names: the program's version (the project's, from CMakeLists.txt) and the
// commit it was built from ("unknown" outside a checkout, "-modified" after a commit with
// uncommitted changes). The definitions are generated at every build.
#pragma once

#include <string_view>

namespace sonotrace::host {

std::string_view BuildVersion();
std::string_view BuildCommit();

}  // namespace sonotrace::host
