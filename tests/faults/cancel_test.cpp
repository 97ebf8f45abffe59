// SPDX-License-Identifier: MIT
// cancel_test.cpp - a cancel (-128) at every progress report of a read and
// of a write. A read ends with ERR_CANCELLED having stored exactly the whole
// rows before the report, nothing else, and paletteEntries and flags as they
// were; a write ends with ERR_CANCELLED and no file. No fault hook is
// needed: these run in every build.
#include <gtest/gtest.h>

#include "tests/faults/faults_harness.h"

using namespace faults;

namespace {

struct ReadCase {
    const char* name;
    Bytes file;
    HostShape host;
    uint32_t copyHeight;
};

// The stored row a report comes before: the first j whose j * 100 /
// copyHeight is the reported percentage.
uint32_t rowOfReport(int32_t percent, uint32_t copyHeight)
{
    for (uint32_t j = 0; j < copyHeight; ++j) {
        if (int32_t(j * 100 / copyHeight) == percent) return j;
    }
    return copyHeight;
}

TEST(Cancel, ReadStoresOnlyTheWholeRowsBeforeTheReport)
{
    const ReadCase cases[] = {
        // 10 x 6 into columns 2-11, rows 1-5 of a 16 x 8 image: rows land
        // from host row 5 upward.
        {"8-bit 10 x 6 into 2,1-11,5", fileOf(10, 6, 8), HostShape{16, 8, 8, 2, 1, 11, 5}, 5},
        {"1-bit 21 x 4 at column 3", fileOf(21, 4, 1), HostShape{30, 6, 1, 3, 1, 23, 4}, 4},
        {"RLE8 20 x 8", fixture::rleBmp(20, 8, 8, fixture::encodeRle8(fixture::realisticPicture(20, 8, 8, 3))),
         HostShape{22, 9, 8, 1, 1, 20, 8}, 8},
        // Kinds read through tables and deltas.
        {"32-bit 7 x 9 into 24 bits", fileOf(7, 9, 32), HostShape{7, 9, 24, 0, 0, 6, 8}, 9},
        {"2-bit 9 x 6 into 24 bits", fileOf(9, 6, 2), HostShape{10, 7, 24, 1, 1, 9, 6}, 6},
        {"RLE8 with deltas into 24 bits",
         fixture::rleBmp(6, 7, 8,
                   fixture::RleStream().run(6, 1).endOfLine().delta(2, 3).run(4, 2).endOfLine().run(6, 3)
                       .endOfLine().run(6, 4).endOfBitmap().bytes()),
         HostShape{6, 7, 24, 0, 0, 5, 6}, 7},
        // The rarer kinds.
        {"RLE24 7 x 5", fixture::rle24Bmp(fixture::realisticPicture(7, 5, 24, 2)), HostShape{7, 5, 24, 0, 0, 6, 4}, 5},
        {"Huffman 1D 20 x 6 into 8 bits", fixture::huffmanBmp(fixture::realisticPicture(20, 6, 1, 2)),
         HostShape{20, 6, 8, 0, 0, 19, 5}, 6},
        {"64-bit 6 x 5", fixture::deep64Bmp(6, 5, std::vector<fixture::Deep64>(30, fixture::Deep64{100, 4000, 9000, 0})),
         HostShape{6, 5, 24, 0, 0, 5, 4}, 5},
        // More rows than percentages: not every row reports.
        {"24-bit 5 x 150", fileOf(5, 150, 24), HostShape{5, 150, 24, 0, 0, 4, 149}, 150},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.name);
        const ReadOutcome full = runRead(c.file, c.host);
        ASSERT_EQ(full.code, RESULT_OK) << codeText(full.code);
        ASSERT_FALSE(full.percents.empty());
        for (size_t k = 0; k < full.percents.size(); ++k) {
            SCOPED_TRACE("cancel at report " + std::to_string(k) + " (" + std::to_string(full.percents[k]) + "%)");
            const ReadOutcome o = runRead(c.file, c.host, Fault{}, int(k));
            EXPECT_EQ(o.code, ERR_CANCELLED) << codeText(o.code);
            EXPECT_EQ(o.percents.size(), k + 1);
            EXPECT_EQ(o.paletteEntries, HOST_PALETTE_ENTRIES);
            EXPECT_EQ(o.flags, HOST_FLAGS);
            EXPECT_EQ(o.palette, std::vector<uint8_t>(o.palette.size(), 0xEE));
            // Rows are stored from host row bottom upward.
            const uint32_t stored = rowOfReport(full.percents[k], c.copyHeight);
            for (uint32_t y = 0; y < uint32_t(o.rows); ++y) {
                const bool isStored = y <= c.host.bottom && y + stored > c.host.bottom;
                const auto want = rowOf(isStored ? full.pixels : o.before, o, y);
                EXPECT_EQ(rowOf(o.pixels, o, y), want)
                    << "host row " << y << (isStored ? " should hold its row" : " should be untouched") << " ("
                    << stored << " rows stored)";
            }
        }
    }
}

TEST(Cancel, WriteLeavesNoFileAtAnyReport)
{
    const WriteShape cases[] = {
        {10, 6, 8, 2, 1, 6, 3},
        {40, 9, 1, 3, 2, 29, 8},
        {5, 40, 24, 0, 0, 4, 39},
    };
    for (const WriteShape& w : cases) {
        SCOPED_TRACE(std::to_string(w.width) + " x " + std::to_string(w.height) + " x " + std::to_string(w.bitCount));
        const WriteOutcome full = runWrite(w);
        ASSERT_EQ(full.code, RESULT_OK) << codeText(full.code);
        ASSERT_EQ(full.percents.size(), size_t(w.bottom - w.top + 1)) << "one report a row";
        for (size_t k = 0; k < full.percents.size(); ++k) {
            SCOPED_TRACE("cancel at report " + std::to_string(k));
            const WriteOutcome o = runWrite(w, Fault{}, int(k));
            EXPECT_EQ(o.code, ERR_CANCELLED) << codeText(o.code);
            EXPECT_EQ(o.percents.size(), k + 1);
            expectTargetKept(o);
        }
    }
}

}  // namespace
