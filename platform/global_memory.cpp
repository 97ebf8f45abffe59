// SPDX-License-Identifier: MIT
// global_memory.cpp - GlobalAlloc, GlobalReAlloc, GlobalLock, GlobalUnlock,
// GlobalFree and GlobalSize.
//
// A moveable block's handle is a value of this file's table, not the
// block's address: it points into the lowest 64 KiB, which is never mapped,
// so code that takes the handle for an address faults at once. GlobalLock
// yields the address and counts locks; GlobalReAlloc of an unlocked block
// always moves it, so a stale address is caught by the sanitizer. A fixed
// block is its own handle, as on Windows. Unknown handles fail.
#include "platform_internal.h"

#include <pthread.h>
#include <stdlib.h>
#include <string.h>

namespace {

// Blocks alive at once; a host holds a few file records.
constexpr uint32_t GLOBAL_SLOTS = 2048;
// Moveable handles: MOVEABLE_BASE + slot * HANDLE_STRIDE + HANDLE_TAG,
// all below 0x10000, where nothing is ever mapped.
constexpr uintptr_t MOVEABLE_BASE = 0x1000;
constexpr uintptr_t HANDLE_STRIDE = 16;
constexpr uintptr_t HANDLE_TAG = 4;
static_assert(MOVEABLE_BASE + GLOBAL_SLOTS * HANDLE_STRIDE < 0x10000, "handles stay unmapped");
// Requests above this fail as if memory were exhausted: a 32-bit process
// under the sanitizer would abort on them instead of answering null.
constexpr SIZE_T MAX_BLOCK_BYTES = SIZE_T(256) << 20;

struct Block {
    bool used;
    bool moveable;
    void* address;  // null for a moveable block of size 0 (discarded)
    SIZE_T size;
    uint32_t locks;
};

pthread_mutex_t globalMutex = PTHREAD_MUTEX_INITIALIZER;
Block blocks[GLOBAL_SLOTS];

HGLOBAL moveableHandle(uint32_t slot)
{
    return reinterpret_cast<HGLOBAL>(MOVEABLE_BASE + slot * HANDLE_STRIDE + HANDLE_TAG);
}

Block* findBlock(HGLOBAL mem)
{
    if (mem == nullptr) return nullptr;
    const uintptr_t value = reinterpret_cast<uintptr_t>(mem);
    if (value >= MOVEABLE_BASE && value < MOVEABLE_BASE + GLOBAL_SLOTS * HANDLE_STRIDE) {
        if ((value - MOVEABLE_BASE) % HANDLE_STRIDE != HANDLE_TAG) return nullptr;
        Block& b = blocks[(value - MOVEABLE_BASE) / HANDLE_STRIDE];
        return b.used && b.moveable ? &b : nullptr;
    }
    for (Block& b : blocks) {
        if (b.used && !b.moveable && b.address == mem) return &b;
    }
    return nullptr;
}

// malloc never answers null for 0 bytes here: a fixed block of size 0 is
// still a distinct address.
void* allocate(SIZE_T bytes, bool zero)
{
    void* p = zero ? calloc(1, bytes == 0 ? 1 : bytes) : malloc(bytes == 0 ? 1 : bytes);
    return p;
}

}  // namespace

HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes)
{
    if (bytes > MAX_BLOCK_BYTES) return nullptr;
    const bool moveable = (flags & GMEM_MOVEABLE) != 0;
    platform::MutexGuard guard(globalMutex);
    for (uint32_t i = 0; i < GLOBAL_SLOTS; ++i) {
        Block& b = blocks[i];
        if (b.used) continue;
        void* address = nullptr;
        if (!moveable || bytes != 0) {
            address = allocate(bytes, (flags & GMEM_ZEROINIT) != 0);
            if (address == nullptr) return nullptr;
        }
        b = Block{true, moveable, address, bytes, 0};
        return moveable ? moveableHandle(i) : address;
    }
    return nullptr;
}

HGLOBAL GlobalReAlloc(HGLOBAL mem, SIZE_T bytes, UINT flags)
{
    if (bytes > MAX_BLOCK_BYTES) return nullptr;
    platform::MutexGuard guard(globalMutex);
    Block* b = findBlock(mem);
    if (b == nullptr) return nullptr;
    const bool zero = (flags & GMEM_ZEROINIT) != 0;
    const bool mayMove = b->moveable ? b->locks == 0 : (flags & GMEM_MOVEABLE) != 0;
    if (!mayMove) {
        // A locked moveable block or a fixed one stays where it is: it can
        // shrink, never grow.
        if (bytes > b->size || (b->moveable && bytes == 0)) return nullptr;
        b->size = bytes;
        return mem;
    }
    if (b->moveable && bytes == 0) {
        free(b->address);
        b->address = nullptr;
        b->size = 0;
        return mem;
    }
    void* moved = allocate(bytes, false);
    if (moved == nullptr) return nullptr;
    const SIZE_T keep = bytes < b->size ? bytes : b->size;
    if (keep != 0) memcpy(moved, b->address, keep);
    if (zero && bytes > keep) memset(static_cast<uint8_t*>(moved) + keep, 0, bytes - keep);
    free(b->address);
    b->address = moved;
    b->size = bytes;
    return b->moveable ? mem : moved;
}

LPVOID GlobalLock(HGLOBAL mem)
{
    platform::MutexGuard guard(globalMutex);
    Block* b = findBlock(mem);
    if (b == nullptr || b->address == nullptr) return nullptr;
    if (b->moveable) ++b->locks;
    return b->address;
}

BOOL GlobalUnlock(HGLOBAL mem)
{
    platform::MutexGuard guard(globalMutex);
    Block* b = findBlock(mem);
    if (b == nullptr) return 0;
    if (!b->moveable) return 1;
    if (b->locks == 0) return 0;
    --b->locks;
    return b->locks != 0 ? 1 : 0;
}

HGLOBAL GlobalFree(HGLOBAL mem)
{
    if (mem == nullptr) return nullptr;
    platform::MutexGuard guard(globalMutex);
    Block* b = findBlock(mem);
    if (b == nullptr) return mem;
    free(b->address);
    *b = Block{};
    return nullptr;
}

SIZE_T GlobalSize(HGLOBAL mem)
{
    platform::MutexGuard guard(globalMutex);
    const Block* b = findBlock(mem);
    return b == nullptr ? 0 : b->size;
}
