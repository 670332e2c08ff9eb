// Stand-ins for the card access and keyboard operations that the file-error exit calls
// (startup/shared_operations.h), so that engine tests can link code that reads pattern
// files. The precise timer's RestoreSystemTimer is the real one here. Remove this file
// when the real operations are linked.
#include "platform/pc.h"
#include "startup/program.h"
#include "startup/shared_operations.h"

namespace sonotrace {

void StopCard(Program&) {}
void RestoreMixer(Program&) {}
void WaitForKey(Program&) {}
void EmptyKeyboardBuffer(Program& program) {
  program.pc.WriteWord(platform::kBiosKeyboardTail,
                       program.pc.ReadWord(platform::kBiosKeyboardHead));
}

}  // namespace sonotrace
