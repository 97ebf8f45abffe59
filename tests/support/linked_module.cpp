// SPDX-License-Identifier: MIT
// linked_module.cpp - loadedModule() for the test programs linked with the
// module's objects (LINKED in cmake/tests.cmake): the exports are the linked
// functions themselves, so the calls reach the stand-in's test build with its
// fault hooks. Loading libbmp.so from disk would bring the stand-in as
// installed along, a second platform without the hooks, in the same process.
#include "support/module_loader.h"

const ModuleExports& loadedModule()
{
    static const ModuleExports exports = [] {
        ModuleExports e;
        e.LibMain = LibMain;
        e.GETBITMAPVALID = GETBITMAPVALID;
        e.GETBITMAPINFO = GETBITMAPINFO;
        e.READBITMAP = READBITMAP;
        e.GETWRITERCAPABILITY = GETWRITERCAPABILITY;
        e.WRITEBITMAP = WRITEBITMAP;
        e.zeroimage = zeroimage;
        return e;
    }();
    return exports;
}
