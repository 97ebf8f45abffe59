// SPDX-License-Identifier: MIT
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

// Who sets each field, who reads it, and the values it can hold.
struct ModuleState {
    // Set by READBITMAP and WRITEBITMAP on entry, read by progressRelay: the
    // host's callback (null when the host gave no progress record) and the
    // context it is called with (any 32-bit value).
    ProgressCallback hostCallback;
    uint32_t hostContext;
    // Null until the first READBITMAP or WRITEBITMAP sets it, progressRelay
    // from then on; called by progressCancelled in the row loops.
    InternalProgress internalProgress;
    // Set by readBitmapHeader, read by readPixels for its seek: bfOffBits as
    // stored, any 32-bit value (2^31 and above is an offset no seek takes).
    uint32_t pixelDataOffset;
    // Set by readBitmapHeader, read by readPalette: 14 + the stored header
    // size, modulo 2^32 (a size of 0xFFFFFFFF gives 13).
    uint32_t paletteOffset;
    // Set by readBitmapHeader, read by readPalette: the low 16 bits of
    // biClrUsed after its default, 0 to 65535 entries.
    uint16_t paletteCount;
    // Set by readBitmapHeader, read by the palette reader: 1 for an info
    // header (4-byte colour entries), 0 for a core header (3-byte entries).
    uint32_t hasInfoHeader;
    // The rectangle part a transfer moves. Reading: set by setCopySizes, read
    // by readRows; 0 to 32384 pixels wide (4048 above 1 bit), 0 to 32768
    // rows. Writing: set by writeBmpFile from the rectangle, read by
    // writeRows and the final headers; 1 to 32384 wide, 1 to 32768 rows.
    uint16_t copyWidth;
    uint16_t copyHeight;
};

// constinit: zero at the start of every thread, with no initialiser to run.
extern constinit thread_local ModuleState moduleState;
