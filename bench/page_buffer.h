// SPDX-License-Identifier: MIT
// page_buffer.h - byte buffers that start on a page boundary. malloc hands
// blocks above its mmap threshold (about 128 KiB) out 16 bytes into their
// first page, and the kernel's copy into or out of such a block is slower
// than into one that starts a page: every buffer that read() fills or that
// write() drains in the bench, the limits' and the host images', is one of
// these, so that none of the lines pays for its buffer's placing.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <vector>

namespace bench {

constexpr size_t PAGE_BYTES = 4096;

template <class T>
struct PageAllocator {
    using value_type = T;

    PageAllocator() = default;
    template <class U>
    PageAllocator(const PageAllocator<U>&) noexcept
    {
    }

    T* allocate(size_t n)
    {
        // aligned_alloc wants a size of whole pages.
        const size_t bytes = (n * sizeof(T) + PAGE_BYTES - 1) / PAGE_BYTES * PAGE_BYTES;
        void* p = std::aligned_alloc(PAGE_BYTES, bytes == 0 ? PAGE_BYTES : bytes);
        if (!p) throw std::bad_alloc();
        return static_cast<T*>(p);
    }
    void deallocate(T* p, size_t) noexcept { std::free(p); }

    template <class U>
    bool operator==(const PageAllocator<U>&) const noexcept
    {
        return true;
    }
};

using PageBytes = std::vector<uint8_t, PageAllocator<uint8_t>>;

// The address's distance from the start of its page (0 for a page buffer).
inline size_t pageOffset(const void* p)
{
    return reinterpret_cast<uintptr_t>(p) % PAGE_BYTES;
}

}  // namespace bench
