// SPDX-License-Identifier: MIT
// lib_main_export.cpp - the export LibMain: the initialisation call a host
// makes once after loading the module. It keeps no state, reads nothing and
// answers 1 for any instance; no other export depends on it.
#include "bmp.h"

extern "C" BMP_API int32_t BMP_CDECL LibMain(HINSTANCE)
{
    return 1;
}
