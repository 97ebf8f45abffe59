// SPDX-License-Identifier: MIT
// raw_block.h - a global memory block for a file record, laid out byte by
// byte, so that its length word and its allocation may disagree with the
// record they should hold: too short for hFile and lastResult, a length word
// below 6, or one cut by the end of the block.
#pragma once
#include <cstdint>
#include <string>
#include <vector>
#include "bmp.h"

class RawBlock {
public:
    // `allocated` bytes in all (length word included). Every byte is FILL,
    // then the length word goes to +0, hFile to +4 and the path with its NUL
    // to +30, each only as far as the block reaches.
    RawBlock(uint32_t allocated, int32_t lengthWord, int32_t hFile, const std::string& path);
    ~RawBlock();
    RawBlock(const RawBlock&) = delete;
    RawBlock& operator=(const RawBlock&) = delete;

    HGLOBAL handle() const { return block_; }
    // Every byte of the block as it is now.
    std::vector<uint8_t> bytes() const;

    static constexpr uint8_t FILL = 0xA5;

private:
    HGLOBAL block_ = nullptr;
    uint32_t allocated_ = 0;
};
