// SPDX-License-Identifier: MIT
// guarded_buffer.cpp - host buffers that sit against an inaccessible page.
// After: the buffer ends exactly where the guard page starts, so reading or
// writing byte size() faults. Before: the guard page ends exactly where the
// buffer starts, so byte -1 faults. A size of 0 leaves data() on the guard
// boundary. A failed mapping ends the test program: nothing can run without.
#include "support/guarded_buffer.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace {

size_t pageSize()
{
#ifdef _WIN32
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    return size_t(info.dwPageSize);
#else
    return size_t(sysconf(_SC_PAGESIZE));
#endif
}

uint8_t* mapPages(size_t bytes)
{
#ifdef _WIN32
    void* p = VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    return static_cast<uint8_t*>(p);
#else
    void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return p == MAP_FAILED ? nullptr : static_cast<uint8_t*>(p);
#endif
}

bool protectPage(uint8_t* page, size_t bytes)
{
#ifdef _WIN32
    DWORD old = 0;
    return VirtualProtect(page, bytes, PAGE_NOACCESS, &old) != 0;
#else
    return mprotect(page, bytes, PROT_NONE) == 0;
#endif
}

void unmapPages(uint8_t* base, size_t bytes)
{
#ifdef _WIN32
    (void)bytes;
    VirtualFree(base, 0, MEM_RELEASE);
#else
    munmap(base, bytes);
#endif
}

}  // namespace

GuardedBuffer::GuardedBuffer(size_t size, GuardSide side, uint8_t fill)
{
    const size_t page = pageSize();
    const size_t dataPages = (size + page - 1) / page * page;
    mapped_ = dataPages + page;
    base_ = mapPages(mapped_);
    if (base_ == nullptr) {
        std::fprintf(stderr, "GuardedBuffer: cannot map %zu bytes\n", mapped_);
        std::abort();
    }
    uint8_t* guard = side == GuardSide::After ? base_ + dataPages : base_;
    if (!protectPage(guard, page)) {
        std::fprintf(stderr, "GuardedBuffer: cannot protect the guard page\n");
        std::abort();
    }
    data_ = side == GuardSide::After ? base_ + dataPages - size : base_ + page;
    size_ = size;
    if (size_ != 0) std::memset(data_, fill, size_);
}

GuardedBuffer::~GuardedBuffer() { release(); }

GuardedBuffer::GuardedBuffer(GuardedBuffer&& other) noexcept
    : base_(other.base_), mapped_(other.mapped_), data_(other.data_), size_(other.size_)
{
    other.base_ = nullptr;
    other.mapped_ = 0;
    other.data_ = nullptr;
    other.size_ = 0;
}

GuardedBuffer& GuardedBuffer::operator=(GuardedBuffer&& other) noexcept
{
    if (this != &other) {
        release();
        base_ = other.base_;
        mapped_ = other.mapped_;
        data_ = other.data_;
        size_ = other.size_;
        other.base_ = nullptr;
        other.mapped_ = 0;
        other.data_ = nullptr;
        other.size_ = 0;
    }
    return *this;
}

void GuardedBuffer::release()
{
    if (base_ != nullptr) unmapPages(base_, mapped_);
    base_ = nullptr;
    mapped_ = 0;
    data_ = nullptr;
    size_ = 0;
}
