// SPDX-License-Identifier: MIT
// handle_block.cpp - the length-prefixed global memory block under a FileRecord.
// A block is +0 INT32 payload length, +4 payload; blockLock hands out the
// payload address. The block may move between locks, so no address is kept.
// Bad input: a block the platform will not lock yields null (blockLength -1,
// as for a block shorter than the length word); blockAppend refuses negative
// counts and lengths, and sizes past 31 bits, before it touches the block.
#include "fileio/handle_block.h"

#include <cstring>

namespace {

constexpr uint32_t LENGTH_WORD_BYTES = 4;
// blockAppend's ceiling for the whole block (length word included): the
// payload length must stay a positive signed 32-bit value.
constexpr int64_t BLOCK_SIZE_LIMIT = 0x7FFFFFFF;

}  // namespace

void* blockLock(HGLOBAL block)
{
    uint8_t* base = static_cast<uint8_t*>(GlobalLock(block));
    if (base == nullptr) return nullptr;
    return base + LENGTH_WORD_BYTES;
}

BOOL blockUnlock(HGLOBAL block)
{
    return GlobalUnlock(block);
}

HGLOBAL blockNew(int32_t length)
{
    if (length < 0) return nullptr;
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, SIZE_T(uint32_t(length)) + LENGTH_WORD_BYTES);
    if (block == nullptr) return nullptr;
    uint8_t* base = static_cast<uint8_t*>(GlobalLock(block));
    if (base == nullptr) {
        GlobalFree(block);
        return nullptr;
    }
    std::memcpy(base, &length, sizeof length);
    GlobalUnlock(block);
    return block;
}

int32_t blockLength(HGLOBAL block)
{
    const uint8_t* base = static_cast<const uint8_t*>(GlobalLock(block));
    if (base == nullptr) return -1;
    // A block shorter than the length word has no word to read.
    if (uint64_t(GlobalSize(block)) < LENGTH_WORD_BYTES) {
        GlobalUnlock(block);
        return -1;
    }
    int32_t length = 0;
    std::memcpy(&length, base, sizeof length);
    GlobalUnlock(block);
    return length;
}

HGLOBAL blockAppend(const void* source, HGLOBAL block, int32_t count)
{
    if (count < 0) return nullptr;
    const int32_t oldLength = blockLength(block);
    // A negative word (or an unlockable block) gives no place to append at.
    if (oldLength < 0) return nullptr;
    const int64_t newLength = int64_t(oldLength) + int64_t(count);
    if (newLength + int64_t(LENGTH_WORD_BYTES) >= BLOCK_SIZE_LIMIT) return nullptr;

    const SIZE_T newSize = SIZE_T(uint64_t(newLength) + LENGTH_WORD_BYTES);
    HGLOBAL grown = GlobalReAlloc(block, newSize, 0);
    if (grown == nullptr) return nullptr;
    uint8_t* base = static_cast<uint8_t*>(GlobalLock(grown));
    if (base == nullptr) return nullptr;
    const int32_t stored = int32_t(newLength);
    std::memcpy(base, &stored, sizeof stored);
    if (count > 0) std::memcpy(base + LENGTH_WORD_BYTES + uint32_t(oldLength), source, uint32_t(count));
    GlobalUnlock(grown);
    return grown;
}

HGLOBAL blockFree(HGLOBAL block)
{
    return GlobalFree(block);
}

uint32_t blockPayloadLimit(HGLOBAL block, const void* payload)
{
    // A block shorter than the length word has no word to read.
    const uint64_t allocated = uint64_t(GlobalSize(block));
    if (allocated < LENGTH_WORD_BYTES) return 0;
    int32_t length = 0;
    std::memcpy(&length, static_cast<const uint8_t*>(payload) - LENGTH_WORD_BYTES, sizeof length);
    if (length < 0) return 0;
    const uint64_t behindWord = allocated - LENGTH_WORD_BYTES;
    return uint32_t(uint64_t(uint32_t(length)) < behindWord ? uint64_t(uint32_t(length)) : behindWord);
}
