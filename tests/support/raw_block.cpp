// SPDX-License-Identifier: MIT
// raw_block.cpp - a record block laid out byte by byte (raw_block.h). The
// block is allocated with exactly the size asked for, so a module that reads
// or writes past it is caught by the sanitizer or valgrind on Linux.
#include "support/raw_block.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Copies what fits of `n` bytes to block offset `at`.
void putClipped(uint8_t* block, uint32_t allocated, uint32_t at, const void* bytes, uint32_t n)
{
    if (at >= allocated) return;
    const uint32_t room = allocated - at;
    std::memcpy(block + at, bytes, n < room ? n : room);
}

uint8_t* lockOrDie(HGLOBAL block)
{
    uint8_t* p = static_cast<uint8_t*>(GlobalLock(block));
    if (p == nullptr) {
        std::fprintf(stderr, "RawBlock: GlobalLock failed\n");
        std::abort();
    }
    return p;
}

}  // namespace

RawBlock::RawBlock(uint32_t allocated, int32_t lengthWord, int32_t hFile, const std::string& path)
    : allocated_(allocated)
{
    block_ = GlobalAlloc(GMEM_MOVEABLE, allocated);
    if (block_ == nullptr) {
        std::fprintf(stderr, "RawBlock: GlobalAlloc of %u bytes failed\n", allocated);
        std::abort();
    }
    uint8_t* p = lockOrDie(block_);
    std::memset(p, FILL, allocated);
    putClipped(p, allocated, 0, &lengthWord, sizeof lengthWord);
    putClipped(p, allocated, 4, &hFile, sizeof hFile);
    putClipped(p, allocated, 4 + BMP_FILE_RECORD_PATH_OFFSET, path.c_str(), uint32_t(path.size() + 1));
    GlobalUnlock(block_);
}

RawBlock::~RawBlock()
{
    if (block_ != nullptr) GlobalFree(block_);
}

std::vector<uint8_t> RawBlock::bytes() const
{
    const uint8_t* p = lockOrDie(block_);
    std::vector<uint8_t> out(p, p + allocated_);
    GlobalUnlock(block_);
    return out;
}
