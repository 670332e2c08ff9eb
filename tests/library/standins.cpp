#include "support/standin_operations_definitions.h"
