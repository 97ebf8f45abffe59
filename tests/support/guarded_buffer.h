// SPDX-License-Identifier: MIT
// guarded_buffer.h - host buffers with an inaccessible page right behind them
// (or right before them), so that a one-byte overrun crashes the test.
// mmap + PROT_NONE on Linux, VirtualAlloc + PAGE_NOACCESS on Windows.
#pragma once
#include <cstddef>
#include <cstdint>

enum class GuardSide { After, Before };

class GuardedBuffer {
public:
    explicit GuardedBuffer(size_t size, GuardSide side = GuardSide::After, uint8_t fill = 0xCD);
    ~GuardedBuffer();
    GuardedBuffer(const GuardedBuffer&) = delete;
    GuardedBuffer& operator=(const GuardedBuffer&) = delete;
    GuardedBuffer(GuardedBuffer&& other) noexcept;
    GuardedBuffer& operator=(GuardedBuffer&& other) noexcept;

    uint8_t* data() const { return data_; }
    size_t size() const { return size_; }

private:
    void release();
    uint8_t* base_ = nullptr;   // start of the whole mapping
    size_t mapped_ = 0;         // bytes mapped, guard page included
    uint8_t* data_ = nullptr;
    size_t size_ = 0;
};
