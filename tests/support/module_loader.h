// SPDX-License-Identifier: MIT
// module_loader.h - the built module loaded at run time by name, as a host
// loads it (dlopen / LoadLibraryA), with its exports resolved by name.
// The module file sits beside the test program. Test programs linked with
// the module's objects get loadedModule() from linked_module.cpp instead
// (the linked exports, over the stand-in's test build); only the loading
// programs have moduleSymbol, moduleOrdinal and programDirectory.
#pragma once
#include <string>
#include "bmp.h"

struct ModuleExports {
    LibMainFn LibMain = nullptr;
    GetBitmapValidFn GETBITMAPVALID = nullptr;
    GetBitmapInfoFn GETBITMAPINFO = nullptr;
    ReadBitmapFn READBITMAP = nullptr;
    GetWriterCapabilityFn GETWRITERCAPABILITY = nullptr;
    WriteBitmapFn WRITEBITMAP = nullptr;
    ZeroImageFn zeroimage = nullptr;
};

// Loads once per process; fails the calling test (ASSERT) when it cannot.
const ModuleExports& loadedModule();

// Whether every one of the seven exports resolved.
inline bool resolvedEveryExport(const ModuleExports& m)
{
    return m.LibMain != nullptr && m.GETBITMAPVALID != nullptr && m.GETBITMAPINFO != nullptr &&
           m.READBITMAP != nullptr && m.GETWRITERCAPABILITY != nullptr && m.WRITEBITMAP != nullptr &&
           m.zeroimage != nullptr;
}
// Any symbol by name, or null (also names that must not be exported).
void* moduleSymbol(const char* name);
// Windows only: an export by ordinal (null elsewhere or when missing).
void* moduleOrdinal(unsigned ordinal);
// The folder of the running test program, with a trailing separator.
std::string programDirectory();
