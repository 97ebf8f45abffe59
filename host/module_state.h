// module_state.h - the module-wide variables, shared by every export.
// They start at 0 when the module is loaded and are never reset; each keeps
// its value from one call to the next. The host calls one export at a time,
// so nothing here is locked.
#pragma once
#include <cstdint>
#include "bmp.h"

// The row loops report progress through this: (ignored, percentage) -> code.
using InternalProgress = int16_t (*)(uint32_t ignored, int16_t percent);

struct ModuleState {
    ProgressCallback hostCallback;    // set by READBITMAP / WRITEBITMAP on entry
    uint32_t hostContext;             // handed back to hostCallback
    InternalProgress internalProgress;// always progressRelay once set
    uint32_t pixelDataOffset;         // readBitmapHeader: bfOffBits as stored
    uint32_t paletteOffset;           // readBitmapHeader: 14 + stored header size
    uint16_t paletteCount;            // readBitmapHeader: low 16 bits of biClrUsed
    uint32_t hasInfoHeader;           // readBitmapHeader: 1 info header, 0 core header
    uint16_t copyWidth;               // pixel reader, writer
    uint16_t copyHeight;              // pixel reader, writer
};

extern ModuleState moduleState;
