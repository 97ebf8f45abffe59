// SPDX-License-Identifier: MIT
// module_state.cpp - the module's per-thread variables.
// Zero in every thread at its start, never reset; the exports and the row
// loops set and read the fields as module_state.h says. Nothing here checks
// input: each field is written only by the code that computed its value.
#include "host/module_state.h"

constinit thread_local ModuleState moduleState = {};
