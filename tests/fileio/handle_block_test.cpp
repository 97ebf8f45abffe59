// SPDX-License-Identifier: MIT
// handle_block_test.cpp - the length-prefixed block layer: creation, growth
// and its refusals (which must leave the block as it was), the length word,
// and the payload limit the path check of the file operations relies on.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "fileio/handle_block.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A block as blockNew makes it, holding the given payload.
HGLOBAL blockWith(const Bytes& payload)
{
    // Returns null when blockNew fails. Otherwise the caller owns the block and has to release it
    // with blockFree.
    HGLOBAL block = blockNew(int32_t(payload.size()));
    if (block == nullptr) return nullptr;
    uint8_t* p = static_cast<uint8_t*>(blockLock(block));
    // An empty vector's data() may be null, and memcpy must not get a null pointer even for zero
    // bytes.
    if (!payload.empty()) std::memcpy(p, payload.data(), payload.size());
    blockUnlock(block);
    return block;
}

// Copies the bytes out, so the result outlives the unlock. The count comes from the caller and not
// from the length word, so the payload can be read back while that word holds a forged value; the
// block must hold at least that many payload bytes.
Bytes payloadOf(HGLOBAL block, size_t bytes)
{
    const uint8_t* p = static_cast<const uint8_t*>(blockLock(block));
    Bytes out(p, p + bytes);
    blockUnlock(block);
    return out;
}

// Goes through GlobalLock because blockLock yields the payload, which starts after the four-byte
// length word. The allocation keeps its size, so the word and the allocation can be made to
// disagree.
void setLengthWord(HGLOBAL block, int32_t length)
{
    uint8_t* base = static_cast<uint8_t*>(GlobalLock(block));
    std::memcpy(base, &length, sizeof length);
    GlobalUnlock(block);
}

TEST(HandleBlock, NewStoresTheLengthOrRefusesNegativeOnes)
{
    struct Row { const char* name; int32_t length; bool made; };
    const Row rows[] = {
        {"empty payload: a 4-byte block with length 0", 0, true},
        {"ten bytes", 10, true},
        {"minus one", -1, false},
        {"most negative", INT32_MIN, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        HGLOBAL block = blockNew(row.length);
        ASSERT_EQ(block != nullptr, row.made) << "length " << row.length;
        if (block == nullptr) continue;
        EXPECT_EQ(blockLength(block), row.length);
        // At least, not exactly, since GlobalAlloc may round a request up. Ten payload bytes need
        // 14 with the length word.
        EXPECT_GE(GlobalSize(block), SIZE_T(uint32_t(row.length)) + 4u);
        EXPECT_EQ(blockFree(block), nullptr);
    }
}

TEST(HandleBlock, AppendGrowsAndKeepsWhatWasThere)
{
    struct Row { const char* name; Bytes start; Bytes added; };
    const Row rows[] = {
        {"onto an empty block", {}, {'a', 'b', 'c'}},
        {"onto three bytes", {'a', 'b', 'c'}, {'d', 'e', 'f', 'g'}},
        {"nothing added", {'x', 'y'}, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        HGLOBAL block = blockWith(row.start);
        ASSERT_NE(block, nullptr);
        // On success the returned handle replaces the old one, which growing may have invalidated;
        // from here on the test uses and frees only the new one.
        HGLOBAL grown = blockAppend(row.added.data(), block, int32_t(row.added.size()));
        ASSERT_NE(grown, nullptr);
        Bytes want = row.start;
        want.insert(want.end(), row.added.begin(), row.added.end());
        EXPECT_EQ(blockLength(grown), int32_t(want.size()));
        EXPECT_EQ(payloadOf(grown, want.size()), want);
        blockFree(grown);
    }
}

TEST(HandleBlock, AppendRefusalsLeaveTheBlockAsItWas)
{
    // The allocation would never be attempted: each row fails on its sizes.
    struct Row { const char* name; int32_t lengthWord; int32_t count; };
    // The two large counts fail at different sums. 3 + 2147483647 does not fit in 32 signed bits.
    // 3 + 2147483640 = 2147483643 still fits, but the four bytes of the length word bring the
    // block to 2147483647, which is refused as well.
    const Row rows[] = {
        {"negative count", 3, -1},
        {"most negative count", 3, INT32_MIN},
        {"length plus count overflows 32 bits", 3, INT32_MAX},
        {"new block size reaches 0x7FFFFFFF", 3, 0x7FFFFFFF - 3 - 4},
        {"negative length word", -5, 3},
    };
    const Bytes source(16, 0x5A);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        HGLOBAL block = blockWith({'a', 'b', 'c'});
        ASSERT_NE(block, nullptr);
        setLengthWord(block, row.lengthWord);
        EXPECT_EQ(blockAppend(source.data(), block, row.count), nullptr)
            << "length word " << row.lengthWord << ", count " << row.count;
        EXPECT_EQ(blockLength(block), row.lengthWord);
        // Reads a fixed three bytes, because the length word may be -5 here.
        EXPECT_EQ(payloadOf(block, 3), (Bytes{'a', 'b', 'c'}));
        // A refused append leaves the block with the caller, so it is the original handle that is
        // freed.
        blockFree(block);
    }
}

TEST(HandleBlock, ABlockThatCannotBeLockedYieldsNothing)
{
    EXPECT_EQ(blockLock(nullptr), nullptr);
    // -1 keeps a block that cannot be read apart from a valid empty one, whose length is 0.
    EXPECT_EQ(blockLength(nullptr), -1);
    const uint8_t byte = 1;
    EXPECT_EQ(blockAppend(&byte, nullptr, 1), nullptr);
}

TEST(HandleBlock, PayloadLimitIsTheSmallerOfLengthWordAndAllocation)
{
    struct Row { const char* name; int32_t lengthWord; uint32_t want; };
    // A block of 4 + 30 bytes.
    const Row rows[] = {
        {"length word as allocated", 30, 30},
        {"length word short of the allocation", 12, 12},
        {"length word past the allocation", 1000, 30},
        {"length word zero", 0, 0},
        {"negative length word", -1, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        HGLOBAL block = blockNew(30);
        ASSERT_NE(block, nullptr);
        // The limit is derived from GlobalSize, so an allocation rounded up to 40 bytes, say,
        // would turn the 30 expected for length word 1000 into 36.
        ASSERT_EQ(GlobalSize(block), SIZE_T(34)) << "the test needs an exact allocation";
        setLengthWord(block, row.lengthWord);
        void* payload = blockLock(block);
        // With length word 1000 the allocation decides: 34 - 4 = 30. A word of -1 has to give 0;
        // taken as unsigned it would be huge and the result would be 30.
        EXPECT_EQ(blockPayloadLimit(block, payload), row.want) << "length word " << row.lengthWord;
        blockUnlock(block);
        blockFree(block);
    }
}

// A block of fewer than 4 bytes holds no length word: nothing reads one
// (the stand-in allocates exactly, so the sanitizer and valgrind see a read
// past it), the length is -1, and an append is refused with the block left
// as it was.
TEST(HandleBlock, ABlockShorterThanTheLengthWordHasNoLength)
{
    const uint8_t source[4] = {1, 2, 3, 4};
    for (SIZE_T size = 1; size < 4; ++size) {
        std::string trace = "a block of ";
        trace += std::to_string(size);
        trace += " bytes";
        SCOPED_TRACE(trace);
        HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, size);
        ASSERT_NE(block, nullptr);
        uint8_t* base = static_cast<uint8_t*>(GlobalLock(block));
        ASSERT_NE(base, nullptr);
        std::memset(base, 0x3C, size);
        GlobalUnlock(block);
        void* payload = blockLock(block);
        // Locking succeeds even for a block this short, so a non-null payload pointer does not
        // prove that there are payload bytes; the limit of 0 says so.
        ASSERT_NE(payload, nullptr);
        EXPECT_EQ(blockPayloadLimit(block, payload), 0u);
        blockUnlock(block);
        EXPECT_EQ(blockLength(block), -1);
        EXPECT_EQ(blockAppend(source, block, 4), nullptr);
        // Checked before the bytes are compared, since the comparison reads size bytes from the
        // block.
        ASSERT_EQ(GlobalSize(block), size);
        base = static_cast<uint8_t*>(GlobalLock(block));
        EXPECT_EQ(Bytes(base, base + size), Bytes(size, 0x3C));
        GlobalUnlock(block);
        blockFree(block);
    }
}

}  // namespace
