// SPDX-License-Identifier: MIT
// handle_block.h - length-prefixed global memory blocks.
//   +0 INT32 payload length   +4 payload
// The module uses blockLock, blockUnlock and blockPayloadLimit. blockNew,
// blockAppend, blockLength and blockFree complete the layer for the module's
// own tests; they are not exported, so no host reaches them (hosts build
// their records with the platform's global memory calls, bmp.h).
#pragma once
#include <cstdint>
#include "bmpplatform.h"

void* blockLock(HGLOBAL block);  // payload address, or null
BOOL blockUnlock(HGLOBAL block);
HGLOBAL blockNew(int32_t length);  // null for a negative length or no memory
// Null, with the block left as it was, for a negative count, a negative or
// unreadable length word, or a new size that reaches 0x7FFFFFFF bytes.
HGLOBAL blockAppend(const void* source, HGLOBAL block, int32_t count);
int32_t blockLength(HGLOBAL block);  // the length word; -1 when the block cannot be locked or has none
HGLOBAL blockFree(HGLOBAL block);

// For a block locked by blockLock (payload is what it returned): how many
// payload bytes both the length word and the allocation cover; 0 when either
// is shorter than the length word itself.
uint32_t blockPayloadLimit(HGLOBAL block, const void* payload);
