// Stand-ins for the card access and the precise timer, which the file-error exit calls,
// until those operations are linked here; each records its call in the CallLog. The
// keyboard operations are the real ones of the screen layer.
#include "startup/program.h"
#include "startup/shared_operations.h"
#include "support/call_log.h"

namespace sonotrace {

void StopCard(Program&) { test_support::CallLog().push_back("StopCard"); }
void RestoreMixer(Program&) { test_support::CallLog().push_back("RestoreMixer"); }
void RestoreSystemTimer(Program&) { test_support::CallLog().push_back("RestoreSystemTimer"); }

}  // namespace sonotrace
