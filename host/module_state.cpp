// module_state.cpp - the one instance of the module-wide variables.
// Zero-initialised at load time, never reset; the exports and the row loops
// set and read the fields as module_state.h says. Nothing here checks input:
// each field is written only by the code that computed its value.
#include "host/module_state.h"

ModuleState moduleState = {};
