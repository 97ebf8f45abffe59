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

// A decoder's two areas, mapped once and used call after call: its input
// ends right at one guard page and its output right at another, so a read
// past the bytes given or a store past the row's room crashes.
class GuardedAreas {
public:
    GuardedAreas(size_t inputRoom, size_t outputRoom)
        : input_(inputRoom, GuardSide::After), output_(outputRoom, GuardSide::After)
    {
    }
    // The last `bytes` bytes of each area (at most its room).
    uint8_t* inputTail(size_t bytes) const { return input_.data() + input_.size() - bytes; }
    uint8_t* outputTail(size_t bytes) const { return output_.data() + output_.size() - bytes; }

private:
    GuardedBuffer input_;
    GuardedBuffer output_;
};
