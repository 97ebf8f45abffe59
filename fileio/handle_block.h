// handle_block.h - length-prefixed global memory blocks.
//   +0 INT32 payload length   +4 payload
// Only blockLock and blockUnlock are used by the module itself; the utilities
// complete the layer for hosts and tests.
#pragma once
#include <cstdint>
#include "bmpplatform.h"

void* blockLock(HGLOBAL block);        // payload address, or null
BOOL blockUnlock(HGLOBAL block);
HGLOBAL blockNew(int32_t length);      // null for a negative length or no memory
HGLOBAL blockAppend(const void* source, HGLOBAL block, int32_t count);
int32_t blockLength(HGLOBAL block);
HGLOBAL blockFree(HGLOBAL block);
