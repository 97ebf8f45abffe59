// SPDX-License-Identifier: MIT
// host_module.h - the module as bmphost sees it: loaded at run time by name
// (dlopen / LoadLibraryA) and its seven exports resolved by name. An export
// the module lacks stays null; the command that needs it says so.
#pragma once
#include <string>
#include "bmp.h"

struct HostModule {
    void* library = nullptr;        // dlopen handle, or the HMODULE
    std::string file;               // what was loaded
    LibMainFn libMain = nullptr;
    GetBitmapValidFn getBitmapValid = nullptr;
    GetBitmapInfoFn getBitmapInfo = nullptr;
    ReadBitmapFn readBitmap = nullptr;
    GetWriterCapabilityFn getWriterCapability = nullptr;
    WriteBitmapFn writeBitmap = nullptr;
    ZeroImageFn zeroImage = nullptr;
};

// The module's file name on this platform, BMP_MODULE_NAME of bmp.h:
// "libbmp.so.1" or "bmp.dll".
const char* moduleFileName();

// Loads the module from `path`, or when it is empty from beside the running
// program, beside the platform layer (Linux), and then by bare name through
// the system's search. On failure
// returns false and puts the reason into `why`. Calls LibMain once.
bool loadHostModule(const std::string& path, HostModule& module, std::string& why);
void unloadHostModule(HostModule& module);
