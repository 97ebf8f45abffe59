// SPDX-License-Identifier: MIT
// global_memory_test.cpp - moveable and fixed global blocks: handles that
// are not addresses, lock counting, reallocation that keeps the handle and
// the contents (and refuses to move a locked block), zeroing, sizes, frees.
#include <gtest/gtest.h>

#include <cstring>

#include "platform_helpers.h"

namespace {

// Fills a block through a lock, the way a host writes a file record.
void fill(HGLOBAL h, const std::vector<uint8_t>& bytes) {
    void* p = GlobalLock(h);
    ASSERT_NE(p, nullptr);
    std::memcpy(p, bytes.data(), bytes.size());
    GlobalUnlock(h);
}

TEST(GlobalMemory, MoveableLockCountsAndUnlock) {
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, 16);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(GlobalSize(h), 16u);
    void* first = GlobalLock(h);
    ASSERT_NE(first, nullptr);
    EXPECT_NE(first, static_cast<void*>(h)) << "a moveable handle is not its address";
    void* second = GlobalLock(h);
    EXPECT_EQ(second, first) << "the address holds while the block is locked";

    // GlobalUnlock answers nonzero while locks remain, 0 when the last goes.
    EXPECT_NE(GlobalUnlock(h), 0) << "one lock left";
    EXPECT_EQ(GlobalUnlock(h), 0) << "no lock left";
    EXPECT_EQ(GlobalUnlock(h), 0) << "unlock of an unlocked block";
    EXPECT_EQ(GlobalFree(h), nullptr);
}

TEST(GlobalMemory, ReallocKeepsHandleAndContents) {
    struct Case {
        const char* name;
        bool locked;
        SIZE_T newSize;
        UINT flags;
        bool succeeds;
    };
    const SIZE_T oldSize = 64;
    const Case cases[] = {
        {"unlocked, grown", false, 100000, 0, true},
        {"unlocked, grown with zeroing", false, 4096, GMEM_ZEROINIT, true},
        {"unlocked, shrunk", false, 8, 0, true},
        {"locked, grown: cannot move", true, 100000, 0, false},
        {"locked, shrunk in place", true, 8, 0, true},
    };
    const std::vector<uint8_t> content = patternBytes(oldSize, 3);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + ": 64 -> " + std::to_string(c.newSize) + " bytes");
        HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, oldSize);
        ASSERT_NE(h, nullptr);
        fill(h, content);
        void* lockedAt = c.locked ? GlobalLock(h) : nullptr;

        HGLOBAL r = GlobalReAlloc(h, c.newSize, c.flags);
        if (c.succeeds) {
            EXPECT_EQ(r, h) << "the handle changed";
        } else {
            EXPECT_EQ(r, nullptr);
        }
        const SIZE_T size = c.succeeds ? c.newSize : oldSize;
        EXPECT_EQ(GlobalSize(h), size);
        const uint8_t* p = static_cast<const uint8_t*>(GlobalLock(h));
        ASSERT_NE(p, nullptr);
        if (c.locked) {
            EXPECT_EQ(p, lockedAt) << "a locked block moved";
        }
        const SIZE_T kept = size < oldSize ? size : oldSize;
        EXPECT_EQ(std::memcmp(p, content.data(), kept), 0) << "contents lost";
        if ((c.flags & GMEM_ZEROINIT) != 0) {
            SIZE_T nonzero = 0;
            for (SIZE_T i = oldSize; i < size; ++i) nonzero += p[i] != 0;
            EXPECT_EQ(nonzero, 0u) << "bytes of the grown part not zeroed";
        }
        GlobalUnlock(h);
        if (c.locked) GlobalUnlock(h);
        EXPECT_EQ(GlobalFree(h), nullptr);
    }
}

// The stand-in always moves an unlocked block, so an address kept past an
// unlock is stale at once and the sanitizer sees its use.
TEST(GlobalMemory, StandInReallocAlwaysMoves) {
    STAND_IN_ONLY("kernel32 may keep a block where it is");
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, 64);
    ASSERT_NE(h, nullptr);
    const SIZE_T sizes[] = {64, 8, 4096};
    for (const SIZE_T size : sizes) {
        SCOPED_TRACE("to " + std::to_string(size) + " bytes");
        void* before = GlobalLock(h);
        GlobalUnlock(h);
        ASSERT_EQ(GlobalReAlloc(h, size, 0), h);
        void* after = GlobalLock(h);
        GlobalUnlock(h);
        EXPECT_NE(after, before);
    }
    GlobalFree(h);
}

TEST(GlobalMemory, AllocationFlavours) {
    // Zeroed allocation.
    HGLOBAL zeroed = GlobalAlloc(GHND, 256);
    ASSERT_NE(zeroed, nullptr);
    const uint8_t* z = static_cast<const uint8_t*>(GlobalLock(zeroed));
    ASSERT_NE(z, nullptr);
    int nonzero = 0;
    for (int i = 0; i < 256; ++i) nonzero += z[i] != 0;
    EXPECT_EQ(nonzero, 0) << "GHND block not zeroed";
    GlobalUnlock(zeroed);
    EXPECT_EQ(GlobalFree(zeroed), nullptr);

    // A fixed block is its own handle, and stays where it is.
    HGLOBAL fixed = GlobalAlloc(GMEM_FIXED, 16);
    ASSERT_NE(fixed, nullptr);
    EXPECT_EQ(GlobalLock(fixed), static_cast<void*>(fixed));
    EXPECT_NE(GlobalUnlock(fixed), 0);
    EXPECT_EQ(GlobalSize(fixed), 16u);
    EXPECT_EQ(GlobalReAlloc(fixed, 100000, 0), nullptr) << "a fixed block grew by moving";
    EXPECT_EQ(GlobalFree(fixed), nullptr);

    // A moveable block of 0 bytes exists but has no memory to lock until it
    // is reallocated.
    HGLOBAL empty = GlobalAlloc(GMEM_MOVEABLE, 0);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(GlobalLock(empty), nullptr);
    EXPECT_EQ(GlobalSize(empty), 0u);
    ASSERT_EQ(GlobalReAlloc(empty, 10, 0), empty);
    EXPECT_NE(GlobalLock(empty), nullptr);
    GlobalUnlock(empty);
    EXPECT_EQ(GlobalFree(empty), nullptr);

    EXPECT_EQ(GlobalAlloc(GMEM_MOVEABLE, 0xFFFFFF00u), nullptr) << "a huge request";
    EXPECT_EQ(GlobalFree(nullptr), nullptr);
    EXPECT_EQ(GlobalLock(nullptr), nullptr);
}

// A stale or foreign handle is refused, never taken for a block.
TEST(GlobalMemory, StandInRefusesUnknownHandles) {
    STAND_IN_ONLY("kernel32's answers to freed handles are undefined");
    HGLOBAL freed = GlobalAlloc(GMEM_MOVEABLE, 16);
    ASSERT_NE(freed, nullptr);
    ASSERT_EQ(GlobalFree(freed), nullptr);
    int local = 0;
    const HGLOBAL handles[] = {freed, static_cast<HGLOBAL>(&local)};
    for (const HGLOBAL h : handles) {
        SCOPED_TRACE(h == freed ? "freed handle" : "an address never allocated");
        EXPECT_EQ(GlobalLock(h), nullptr);
        EXPECT_EQ(GlobalUnlock(h), 0);
        EXPECT_EQ(GlobalSize(h), 0u);
        EXPECT_EQ(GlobalReAlloc(h, 32, 0), nullptr);
        EXPECT_EQ(GlobalFree(h), h) << "GlobalFree answers the handle it could not free";
    }
}

TEST(LocalMemory, FixedBlocks) {
    struct Case {
        const char* name;
        UINT flags;
        SIZE_T bytes;
        bool succeeds;
    };
    const Case cases[] = {
        {"plain", LMEM_FIXED, 100, true},
        {"zeroed", LPTR, 4096, true},
        {"empty", LMEM_FIXED, 0, true},
        {"huge", LMEM_FIXED, 0xFFFFFF00u, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        uint8_t* p = static_cast<uint8_t*>(LocalAlloc(c.flags, c.bytes));
        EXPECT_EQ(p != nullptr, c.succeeds);
        if (p == nullptr) continue;
        if ((c.flags & LMEM_ZEROINIT) != 0) {
            SIZE_T nonzero = 0;
            for (SIZE_T i = 0; i < c.bytes; ++i) nonzero += p[i] != 0;
            EXPECT_EQ(nonzero, 0u) << "not zeroed";
        }
        if (c.bytes != 0) std::memset(p, 0xA5, c.bytes);  // the whole block is ours
        EXPECT_EQ(LocalFree(p), nullptr);
    }
    EXPECT_EQ(LocalFree(nullptr), nullptr);
}

}  // namespace
