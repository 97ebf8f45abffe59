// module_state.cpp - the one instance of the module-wide variables.
#include "host/module_state.h"

ModuleState moduleState = {};
