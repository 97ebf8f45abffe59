// SPDX-License-Identifier: MIT
// work_buffer.h - the owner of a working buffer: one LocalAlloc'd block,
// cleared when it is allocated and freed when its owner goes, so every
// return path of a call gives its working memory back.
#pragma once
#include <cstdint>
#include <cstring>
#include "bmpplatform.h"

class WorkBuffer {
public:
    WorkBuffer() = default;
    WorkBuffer(const WorkBuffer&) = delete;
    WorkBuffer& operator=(const WorkBuffer&) = delete;
    ~WorkBuffer()
    {
        if (base_ != nullptr) LocalFree(base_);
    }

    // A cleared block of bytes; false when it cannot be had. Called once on
    // an empty buffer.
    bool allocate(uint32_t bytes)
    {
        base_ = static_cast<uint8_t*>(LocalAlloc(LMEM_FIXED, bytes));
        if (base_ == nullptr) return false;
        std::memset(base_, 0, bytes);
        return true;
    }

    // The same, with only the bytes from clearFrom on cleared: for a block
    // whose front is only ever read where it has been written first.
    bool allocate(uint32_t bytes, uint32_t clearFrom)
    {
        base_ = static_cast<uint8_t*>(LocalAlloc(LMEM_FIXED, bytes));
        if (base_ == nullptr) return false;
        std::memset(base_ + clearFrom, 0, bytes - clearFrom);
        return true;
    }

    uint8_t* data() const { return base_; }

private:
    uint8_t* base_ = nullptr;
};
