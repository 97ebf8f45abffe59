// module_state.h - the module's variables that live from one call to the next.
// Each thread has its own set: calls on different threads never see each
// other's values, and what a call leaves behind is there for the next call on
// the same thread. They start at 0 in every thread and are never reset; no
// lock is needed, since no other thread can reach them.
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

// constinit: zero at the start of every thread, with no initialiser to run.
extern constinit thread_local ModuleState moduleState;
