// The Yes/No question of the main screen: two buttons below the question in the message
// area, answered by the keys or by clicks on the buttons.
#pragma once

#include "program/program.h"

namespace sonotrace {

// Yes is selected at first. Left and Right select the other button, Enter answers the
// selected one, "y" answers yes, "n" and Esc answer no; a click on the selected button
// answers it, a click on the other selects it. The buttons are erased afterwards and nothing
// typed or clicked meanwhile reaches the menu. A host quit request answers no.
bool ConfirmDialog(Program& program);

}  // namespace sonotrace
