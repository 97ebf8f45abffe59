// SPDX-License-Identifier: MIT
// The row plan: for every row kind, the decode and store planning picks
// from the table, the plain ones without processor features and the SSE2
// twins with them (the 16-bit store's twin only for the common layouts);
// the decoded rows' capacity, margin and tail, and the in-place reads.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "decode/channel_scaling.h"
#include "decode/palette_expansion.h"
#include "decode/rle_rows.h"
#include "reader/file_kind.h"
#include "reader/row_kinds.h"
#include "reader/row_plan.h"
#include "support/host_image.h"

namespace {

// The features a plan is made with, and how often planning asked them.
int featureQueries = 0;

// Has the shape of a CpuFeaturesQuery, so planning calls it in place of the real query. The count
// goes through a global because a plain function pointer carries no state of its own.
CpuFeatures noFeatures()
{
    ++featureQueries;
    return CpuFeatures{false};
}

// A fixed answer lets the test expect the twins whatever processor it runs on. The tests only
// compare the chosen function entries and never call them.
CpuFeatures sse2Features()
{
    ++featureQueries;
    return CpuFeatures{true};
}

// A file of the kind, width x 4, read whole into a host of the row kind's
// depth (width x 4 too).
struct PlannedRead {
    // Zeroed first, so biCompression stays 0 even for the RLE and Huffman cases; the file kind
    // reaches planning separately, through RowSource.
    BITMAPINFOHEADER header{};
    HostImage image;
    uint8_t colours[EXPANSION_TABLE_BYTES] = {};
    PixelScales scales;
    ReadTables tables;

    // The host's depth comes from the row kind's table entry, not from the file's depth: a 4-bit
    // file gets an 8-bit or a 24-bit image depending on rowKind. The tables member points at this
    // object's own colours and scales, so a copy would still refer to the original; the tests
    // build it in place and use it there.
    PlannedRead(uint16_t depth, RowKind rowKind, int32_t width, ColourMasks masks)
        : image(width, 4, rowKindEntry(rowKind).hostBits)
    {
        header.biSize = 40;
        header.biWidth = width;
        header.biHeight = 4;
        header.biBitCount = depth;
        image.setFullRect();
        // Must come before setSplitTables16, which is given nothing but scales and so can only
        // learn the channel layout from what the masks left there.
        setPixelScales(scales, masks);
        if (depth == 16) setSplitTables16(scales);
        tables.colours = colours;
        tables.scales = &scales;
    }

    RowPlan plan(FileKind kind, RowKind rowKind, CpuFeaturesQuery features)
    {
        // The width is narrowed to 16 bits here; the widths in these tests go no higher than 64.
        const CopySize copy{uint16_t(header.biWidth), 4};
        const RowSource source{&header, kind, rowKind, copy, &tables, features};
        return planRows(image.desc, source);
    }
};

// The masks matter to the 16- and 32-bit cases; the other cases leave them zero. The two flags are
// expectations and are not passed to planning.
struct PickCase {
    const char* name;
    FileKind kind;
    uint16_t depth;
    uint16_t hostBits;
    ColourMasks masks;
    bool sse2Decode;  // with SSE2, the decode is the twin
    bool sse2Store;   // with SSE2, the store is the twin
};

TEST(RowPlan, PlainEntriesWithoutFeaturesTwinsWithSse2)
{
    // Set bits give the channel widths: 0x03E0 is five bits of green, 0x07E0 six, 0x00F0 four.
    const ColourMasks rgb555{0x7C00, 0x03E0, 0x001F};
    const ColourMasks rgb565{0xF800, 0x07E0, 0x001F};
    const ColourMasks rgb444{0x0F00, 0x00F0, 0x000F};
    const ColourMasks rgb888{0xFF0000, 0xFF00, 0xFF};
    const PickCase cases[] = {
        {"1-bit into 1", FileKind::Bits1, 1, 1, {}, false, false},
        {"2-bit into 8", FileKind::Bits2, 2, 8, {}, false, false},
        {"4-bit into 8", FileKind::Bits4, 4, 8, {}, false, true},
        {"4-bit into 24", FileKind::Bits4, 4, 24, {}, false, false},
        {"8-bit into 8", FileKind::Bits8, 8, 8, {}, false, false},
        {"16-bit 5-5-5", FileKind::Bits16, 16, 24, rgb555, false, true},
        {"16-bit 5-6-5", FileKind::Bits16Masks, 16, 24, rgb565, false, true},
        {"16-bit 4-4-4: no twin for the layout", FileKind::Bits16Masks, 16, 24, rgb444, false, false},
        {"24-bit", FileKind::Bits24, 24, 24, {}, false, false},
        {"32-bit", FileKind::Bits32, 32, 24, rgb888, false, false},
        {"64-bit", FileKind::Bits64, 64, 24, {}, false, false},
        {"RLE8 into 8", FileKind::Rle8, 8, 8, {}, true, false},
        {"RLE8 into 24", FileKind::Rle8, 8, 24, {}, true, false},
        {"RLE4 into 8", FileKind::Rle4, 4, 8, {}, true, false},
        {"RLE4 into 24", FileKind::Rle4, 4, 24, {}, true, false},
        {"RLE24", FileKind::Rle24, 24, 24, {}, true, false},
        {"Huffman into 1", FileKind::Huffman1, 1, 1, {}, false, false},
        {"Huffman into 24", FileKind::Huffman1, 1, 24, {}, false, false},
    };
    for (const PickCase& c : cases) {
        SCOPED_TRACE(c.name);
        const RowKind rowKind = rowKindOf(c.kind, c.hostBits);
        // The expected functions are taken from the same table planning uses, so this test checks
        // which column is picked, not whether the table names the right function.
        const RowKindEntry& e = rowKindEntry(rowKind);
        PlannedRead read(c.depth, rowKind, 40, c.masks);
        // Reset for each case, because the SSE2 plan at the end of the previous case may have
        // raised the count too.
        featureQueries = 0;
        const RowPlan plain = read.plan(c.kind, rowKind, noFeatures);
        // Asked once, and only where there is a twin to pick.
        EXPECT_EQ(featureQueries, c.sse2Decode || c.sse2Store ? 1 : 0);
        EXPECT_EQ(plain.decode.decoder, e.decodePlain) << "without features, the plain decode";
        EXPECT_EQ(plain.store.store, e.storePlain) << "without features, the plain store";
        // Same read and same row kind as the plain plan, so only the answer about features differs
        // between the two.
        const RowPlan vector = read.plan(c.kind, rowKind, sse2Features);
        EXPECT_EQ(vector.decode.decoder, c.sse2Decode ? e.decodeSse2 : e.decodePlain);
        // The 5-6-5 and 4-4-4 cases share a file kind and a host depth, hence one table entry; the
        // store may differ between them only because of the masks in the scales.
        EXPECT_EQ(vector.store.store, c.sse2Store ? e.storeSse2 : e.storePlain);
        EXPECT_EQ(vector.store.setup.pixelBits, e.pixelBits);
    }
}

TEST(RowPlan, DecodedRowsTheirCapacityMarginAndTail)
{
    struct Case {
        const char* name;
        FileKind kind;
        uint16_t depth;
        int32_t width;
        uint16_t capacity;     // the padded row's whole pixels; Huffman: the width
        // Capacity times pixelBytes plus the margin for the RLE kinds. Huffman rows stay packed
        // bits without a margin: 10 pixels take 2 bytes.
        uint32_t decodeBytes;  // a decoded row and its margin
        uint8_t pixelBytes;
    };
    // File rows are padded to 4 bytes. RLE4, 10 wide: 5 bytes become 8, which hold 16 pixels,
    // decoded to 16 bytes. RLE24, 10 wide: 30 bytes become 32, but only 10 whole pixels fit, so 30
    // bytes count; 11 wide: 33 become 36, which is exactly 12 pixels.
    const Case cases[] = {
        {"RLE8, 10 wide: 12 bytes a row", FileKind::Rle8, 8, 10, 12, 12 + RLE_STORE_MARGIN, 1},
        {"RLE4, 10 wide: 8 bytes a row", FileKind::Rle4, 4, 10, 16, 16 + RLE_STORE_MARGIN, 1},
        {"RLE24, 10 wide: 32 bytes a row", FileKind::Rle24, 24, 10, 10, 30 + RLE24_STORE_MARGIN, 3},
        {"RLE24, 11 wide: 36 bytes a row", FileKind::Rle24, 24, 11, 12, 36 + RLE24_STORE_MARGIN, 3},
        {"Huffman, 10 wide", FileKind::Huffman1, 1, 10, 10, 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Huffman is planned into a 1-bit host and the RLE kinds into 24 bits. RLE8 and RLE4 still
        // expect one byte a decoded pixel, since the host's depth does not change the decoded row.
        const RowKind rowKind = rowKindOf(c.kind, c.kind == FileKind::Huffman1 ? 1 : 24);
        PlannedRead read(c.depth, rowKind, c.width, {});
        const RowPlan plan = read.plan(c.kind, rowKind, noFeatures);
        EXPECT_EQ(plan.decode.capacity, c.capacity);
        // The file's own width is kept beside the capacity, so the pad pixels can be told from
        // real ones: 10 against 12 for RLE8.
        EXPECT_EQ(plan.decode.fileWidth, uint16_t(c.width));
        EXPECT_EQ(plan.decode.decodeBytes, c.decodeBytes);
        EXPECT_EQ(plan.decode.pixelBytes, c.pixelBytes);
        EXPECT_EQ(plan.area.rowNeed, 0u) << "compressed rows need no bytes ready but their look-ahead";
    }
}

TEST(RowPlan, RowsStraightIntoTheHostOnlyWhereItHoldsThemAsTheFileDoes)
{
    struct Case {
        const char* name;
        FileKind kind;
        uint16_t depth;
        uint16_t hostBits;
        int32_t width;
        bool inPlace;
    };
    // Equal depth is not enough: 39 pixels of 8 bits take 39 bytes in a 40-byte file row, and that
    // one pad byte rules out reading in place. 40 pixels of 24 bits take 120 bytes and 64 pixels
    // of 1 bit take 8, so neither has a pad. RLE8 is refused even at equal depth, since its file
    // bytes are codes, not pixels.
    const Case cases[] = {
        {"8-bit into 8, whole words", FileKind::Bits8, 8, 8, 40, true},
        {"8-bit into 8, a row pad", FileKind::Bits8, 8, 8, 39, false},
        {"24-bit, whole words", FileKind::Bits24, 24, 24, 40, true},
        {"24-bit bit fields, whole words", FileKind::Bits24Masks, 24, 24, 40, true},
        {"1-bit into 1, whole words", FileKind::Bits1, 1, 1, 64, true},
        {"1-bit into 8", FileKind::Bits1, 1, 8, 64, false},
        {"8-bit into 24", FileKind::Bits8, 8, 24, 40, false},
        {"32-bit", FileKind::Bits32, 32, 24, 40, false},
        {"RLE8 into 8", FileKind::Rle8, 8, 8, 40, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RowKind rowKind = rowKindOf(c.kind, c.hostBits);
        PlannedRead read(c.depth, rowKind, c.width, ColourMasks{0xFF0000, 0xFF00, 0xFF});
        const CopySize copy{uint16_t(c.width), 4};
        // The predicate is asked directly and then through the plan, with the same copy size, so a
        // plan that stopped following it would show.
        EXPECT_EQ(hostRowsAreFileRows(read.image.desc, read.header, rowKind, copy), c.inPlace);
        EXPECT_EQ(read.plan(c.kind, rowKind, noFeatures).area.inPlace, c.inPlace);
    }
}

}  // namespace
