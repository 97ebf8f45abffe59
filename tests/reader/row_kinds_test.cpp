// SPDX-License-Identifier: MIT
// The row-kind table: every entry whole (a decoder for the compressed kinds
// only, an SSE2 twin only beside its plain one, a store for every kind, the
// tables and margins its rows need), the twins each kind has, and the row
// kind of every pairing of a file kind and a host depth the reader takes.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "decode/huffman_1d.h"
#include "decode/rle24_decoder.h"
#include "decode/rle4_decoder.h"
#include "decode/rle8_decoder.h"
#include "decode/rle_rows.h"
#include "reader/row_kinds.h"

namespace {

// Checks the row-kind table from three sides: rules that hold across its entries, the exact
// functions behind listed kinds, and the kind that rowKindOf picks for a file kind and host depth.
// The first test works out what it expects from other fields of the same entry, while the other
// two compare against lists written out by hand. The tests share no state and read no bitmap;
// kindText gives the loops a number to name the failing kind by.
std::string kindText(RowKind k)
{
    return "row kind " + std::to_string(int(k));
}

TEST(RowKinds, EveryEntryIsWhole)
{
    // Relies on the kinds being numbered from 0 without gaps. The uint8_t counter reaches the end
    // only while ROW_KIND_COUNT is at most 255; at 256 it would wrap to 0 and loop forever.
    for (uint8_t k = 0; k < ROW_KIND_COUNT; ++k) {
        const RowKindEntry& e = rowKindEntry(RowKind(k));
        SCOPED_TRACE(kindText(RowKind(k)));
        // The entry must carry the kind it was looked up by, so two entries that swapped places
        // fail here even if each is sound in itself.
        EXPECT_EQ(e.kind, RowKind(k));
        EXPECT_NE(e.storePlain, nullptr);
        // Comparing two booleans checks both directions: a compressed kind without a decoder
        // fails, and so does an uncompressed one with a decoder.
        EXPECT_EQ(e.compressed, e.decodePlain != nullptr) << "a decoder exactly for the compressed kinds";
        EXPECT_TRUE(e.decodeSse2 == nullptr || e.decodePlain != nullptr) << "an SSE2 twin beside its plain one";
        EXPECT_TRUE(e.hostBits == 1 || e.hostBits == 8 || e.hostBits == 24);
        // Colours are for palette rows into a 24-bit image, scales for 16-
        // and 32-bit pixels.
        const bool palette = e.pixelBits <= 8;
        // Also an equality, so a table nobody needs fails too: 4-bit pixels into an 8-bit host
        // must not ask for Colours, into a 24-bit host they must.
        EXPECT_EQ(e.tables == RowTables::Colours, palette && e.hostBits == 24);
        EXPECT_EQ(e.tables == RowTables::Scales, e.pixelBits == 16 || e.pixelBits == 32);
        // Only RLE decoders store behind their rows.
        const bool rle = e.compressed && e.decodePlain != decodeHuffmanRowPlain;
        // Huffman entries are compressed but expect margin 0, which is why they are told apart by
        // their decoder and not by the compressed flag. Among the RLE entries, pixelBits of 24
        // selects RLE24_STORE_MARGIN and other depths share RLE_STORE_MARGIN.
        const uint32_t margin = !rle ? 0 : e.pixelBits == 24 ? RLE24_STORE_MARGIN : RLE_STORE_MARGIN;
        EXPECT_EQ(e.margin, margin);
    }
}

TEST(RowKinds, TwinsStandOnTheirKindsRows)
{
    struct Case {
        RowKind kind;
        RowDecoder decodePlain, decodeSse2;
        RowStore storePlain, storeSse2;
    };
    // A nullptr here is an expectation too: giving a listed kind a new SSE2 twin means changing
    // its line. Kinds that differ only in host depth share their decoders and differ in the store,
    // as Rle8Into8 (storeBytes) and Rle8Into24 (storeColours) do.
    const Case cases[] = {
        {RowKind::Bits1Into1, nullptr, nullptr, storeBits, nullptr},
        {RowKind::Bits2Into8, nullptr, nullptr, storeIndices, nullptr},
        {RowKind::Bits4Into8, nullptr, nullptr, storeNibblesPlain, storeNibblesSse2},
        {RowKind::Bits8Into8, nullptr, nullptr, storeBytes, nullptr},
        {RowKind::Bits4Into24, nullptr, nullptr, storeColours, nullptr},
        {RowKind::Bits16, nullptr, nullptr, storeChannelsPlain, storeChannelsSse2},
        {RowKind::Bits32, nullptr, nullptr, storeChannelsPlain, nullptr},
        {RowKind::Bits64, nullptr, nullptr, storeLinear64, nullptr},
        {RowKind::Rle8Into8, decodeRle8RowPlain, decodeRle8RowSse2, storeBytes, nullptr},
        {RowKind::Rle4Into8, decodeRle4RowPlain, decodeRle4RowSse2, storeBytes, nullptr},
        {RowKind::Rle8Into24, decodeRle8RowPlain, decodeRle8RowSse2, storeColours, nullptr},
        {RowKind::Rle4Into24, decodeRle4RowPlain, decodeRle4RowSse2, storeColours, nullptr},
        {RowKind::Rle24, decodeRle24RowPlain, decodeRle24RowSse2, storeBytes, nullptr},
        {RowKind::HuffmanInto1, decodeHuffmanRowPlain, nullptr, storeBits, nullptr},
        {RowKind::HuffmanInto8, decodeHuffmanRowPlain, nullptr, storeIndices, nullptr},
        {RowKind::HuffmanInto24, decodeHuffmanRowPlain, nullptr, storeColours, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(kindText(c.kind));
        const RowKindEntry& e = rowKindEntry(c.kind);
        EXPECT_EQ(e.decodePlain, c.decodePlain);
        EXPECT_EQ(e.decodeSse2, c.decodeSse2);
        EXPECT_EQ(e.storePlain, c.storePlain);
        EXPECT_EQ(e.storeSse2, c.storeSse2);
    }
}

TEST(RowKinds, EveryPairingOfFileKindAndHostDepth)
{
    struct Case {
        FileKind file;
        uint16_t hostBits;
        RowKind want;
    };
    // The Masks file kinds expect the same row kind as their plain ones, so Bits16 and Bits16Masks
    // both give RowKind::Bits16.
    const Case cases[] = {
        {FileKind::Bits1, 1, RowKind::Bits1Into1},       {FileKind::Bits1, 8, RowKind::Bits1Into8},
        {FileKind::Bits1, 24, RowKind::Bits1Into24},     {FileKind::Bits2, 8, RowKind::Bits2Into8},
        {FileKind::Bits2, 24, RowKind::Bits2Into24},     {FileKind::Bits4, 8, RowKind::Bits4Into8},
        {FileKind::Bits4, 24, RowKind::Bits4Into24},     {FileKind::Bits8, 8, RowKind::Bits8Into8},
        {FileKind::Bits8, 24, RowKind::Bits8Into24},     {FileKind::Bits16, 24, RowKind::Bits16},
        {FileKind::Bits16Masks, 24, RowKind::Bits16},    {FileKind::Bits24, 24, RowKind::Bits24},
        {FileKind::Bits24Masks, 24, RowKind::Bits24},    {FileKind::Bits32, 24, RowKind::Bits32},
        {FileKind::Bits32Masks, 24, RowKind::Bits32},    {FileKind::Bits64, 24, RowKind::Bits64},
        {FileKind::Rle8, 8, RowKind::Rle8Into8},         {FileKind::Rle8, 24, RowKind::Rle8Into24},
        {FileKind::Rle4, 8, RowKind::Rle4Into8},         {FileKind::Rle4, 24, RowKind::Rle4Into24},
        {FileKind::Rle24, 24, RowKind::Rle24},           {FileKind::Huffman1, 1, RowKind::HuffmanInto1},
        {FileKind::Huffman1, 8, RowKind::HuffmanInto8},  {FileKind::Huffman1, 24, RowKind::HuffmanInto24},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("file kind " + std::to_string(int(c.file)) + " into " + std::to_string(c.hostBits) + " bits");
        const RowKind have = rowKindOf(c.file, c.hostBits);
        EXPECT_EQ(have, c.want) << "have " << kindText(have);
        // Ties the choice back to the table: Rle8 into 24 bits gives Rle8Into24, whose entry must
        // itself say 24.
        EXPECT_EQ(rowKindEntry(have).hostBits, c.hostBits);
    }
}

}  // namespace
