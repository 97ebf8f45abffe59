// SPDX-License-Identifier: MIT
// writer_capability_export.cpp - the export GETWRITERCAPABILITY: whether the
// module writes files of a kind. It keeps no state and reads no record or
// file: kinds 1 to 3 answer 1, every other kind 0; the second argument is
// never read.
#include "bmp.h"

extern "C" BMP_API int32_t BMP_CDECL GETWRITERCAPABILITY(uint32_t kind, uint32_t)
{
    return (kind >= 1 && kind <= 3) ? 1 : 0;
}
