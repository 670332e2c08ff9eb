// Stand-ins for the card and keyboard operations that the file-error exit calls
// (startup/shared_operations.h) and that are not in the program yet, so that engine tests
// can link code that reads pattern files. RestoreSystemTimer and RestoreMixer are the real
// ones. Remove each definition when its real operation is linked.
#include "platform/pc.h"
#include "startup/program.h"
#include "startup/shared_operations.h"

namespace sonotrace {

void StopCard(Program&) {}
void WaitForKey(Program&) {}
void EmptyKeyboardBuffer(Program& program) {
  program.pc.WriteWord(platform::kBiosKeyboardTail,
                       program.pc.ReadWord(platform::kBiosKeyboardHead));
}

}  // namespace sonotrace
