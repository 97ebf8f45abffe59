// SPDX-License-Identifier: MIT
// module_loader.h - the built module loaded at run time by name, as a host
// loads it (dlopen / LoadLibraryA), with its exports resolved by name: once
// per process (loadedModule), or loaded and unloaded on demand (ModuleLoad).
// The module file sits beside the test program. Test programs linked with
// the module's objects get loadedModule() from linked_module.cpp instead
// (the linked exports, over the stand-in's test build); only the loading
// programs have ModuleLoad, moduleSymbol, moduleOrdinal and programDirectory.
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
// The module loaded for as long as the object lives, or until unload(), as a
// host loads a filter for each file it opens: each object loads the file
// anew (dlopen / LoadLibraryA) and unloads it (dlclose / FreeLibrary), apart
// from loadedModule()'s load. A failed load leaves every export null and
// says why in error(); it fails no test by itself.
class ModuleLoad {
public:
    ModuleLoad();
    ~ModuleLoad();   // unloads, when unload() has not
    ModuleLoad(const ModuleLoad&) = delete;
    ModuleLoad& operator=(const ModuleLoad&) = delete;

    bool loaded() const { return handle_ != nullptr; }
    const std::string& error() const { return error_; }
    const ModuleExports& exports() const { return exports_; }
    // Unloads now: whether the system's unload call succeeded (false when
    // nothing is loaded). The exports are null afterwards.
    bool unload();

private:
    void* handle_ = nullptr;
    std::string error_;
    ModuleExports exports_;
};

// Any symbol by name, or null (also names that must not be exported).
void* moduleSymbol(const char* name);
// Windows only: an export by ordinal (null elsewhere or when missing).
void* moduleOrdinal(unsigned ordinal);
// The folder of the running test program, with a trailing separator.
std::string programDirectory();
