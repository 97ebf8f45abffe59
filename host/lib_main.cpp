// lib_main.cpp - the two exports that touch nothing: LibMain and
// GETWRITERCAPABILITY. Neither keeps state; no other export depends on them.
// They read no record and no file; every argument value is taken: LibMain
// answers 1 for any instance, the capability query 0 for any unknown kind,
// and its second argument is never read.
#include "bmp.h"

extern "C" BMP_API int32_t BMP_CDECL LibMain(HINSTANCE)
{
    return 1;
}

extern "C" BMP_API int32_t BMP_CDECL GETWRITERCAPABILITY(uint32_t kind, uint32_t)
{
    if (kind == 0) return 0;
    return (kind >= 1 && kind <= 3) ? 1 : 0;
}
