// SPDX-License-Identifier: MIT
// row_kinds.cpp - the row-kind table, and the row kind of each pairing of a
// file kind and a host depth. A kind's plain and SSE2 twins stand on its one
// row; an empty entry is a twin the kind does not have (uncompressed rows
// are not decoded, Huffman rows have no SSE2 decoder, most stores no SSE2
// twin). The 16-bit store's twin takes only the common layouts: planning
// decides that once, into the store it picks.
#include "reader/row_kinds.h"

#include <cassert>

#include "decode/huffman_1d.h"
#include "decode/rle24_decoder.h"
#include "decode/rle4_decoder.h"
#include "decode/rle8_decoder.h"
#include "decode/rle_rows.h"

namespace {

using K = RowKind;
using T = RowTables;
constexpr uint8_t RLE = RLE_STORE_MARGIN;
constexpr uint8_t RLE24 = RLE24_STORE_MARGIN;
static_assert(RLE_STORE_MARGIN <= UINT8_MAX && RLE24_STORE_MARGIN <= UINT8_MAX, "margins of a byte");

// Rows of the file's own pixels, stored as the area holds them: no decoder.
constexpr RowKindEntry pixelRows(RowKind kind, uint8_t bits, uint8_t host, RowTables tables, RowStore plain,
                                 RowStore sse2 = nullptr)
{
    return RowKindEntry{kind, false, bits, host, tables, 0, nullptr, nullptr, plain, sse2};
}

// Palette rows through the colour table into a 24-bit image.
constexpr RowKindEntry colourRows(RowKind kind, uint8_t bits)
{
    return RowKindEntry{kind, false, bits, 24, T::Colours, 0, nullptr, nullptr, storeColours, nullptr};
}

// RLE rows, decoded to whole bytes a pixel before they are stored; their
// decoders store up to a margin behind the row.
constexpr RowKindEntry rleRows(RowKind kind, uint8_t bits, uint8_t host, RowTables tables, uint8_t margin,
                               RowDecoder plain, RowDecoder sse2, RowStore store)
{
    return RowKindEntry{kind, true, bits, host, tables, margin, plain, sse2, store, nullptr};
}

// Huffman 1D rows, decoded to a 1-bit row and stored as a 1-bit file's; the
// decoder has no SSE2 twin and stores nothing behind the row.
constexpr RowKindEntry huffmanRows(RowKind kind, uint8_t host, RowTables tables, RowStore store)
{
    return RowKindEntry{kind, true, 1, host, tables, 0, decodeHuffmanRowPlain, nullptr, store, nullptr};
}

// clang-format off
constexpr RowKindEntry ROW_KINDS[ROW_KIND_COUNT] = {
    //        kind            bits host tables     store: plain         SSE2
    pixelRows(K::Bits1Into1,    1,   1, T::None,   storeBits),
    pixelRows(K::Bits1Into8,    1,   8, T::None,   storeIndices),
    pixelRows(K::Bits2Into8,    2,   8, T::None,   storeIndices),
    pixelRows(K::Bits4Into8,    4,   8, T::None,   storeNibblesPlain,   storeNibblesSse2),
    pixelRows(K::Bits8Into8,    8,   8, T::None,   storeBytes),
    //         kind           bits
    colourRows(K::Bits1Into24,  1),
    colourRows(K::Bits2Into24,  2),
    colourRows(K::Bits4Into24,  4),
    colourRows(K::Bits8Into24,  8),
    //        kind            bits host tables     store: plain         SSE2
    pixelRows(K::Bits16,       16,  24, T::Scales, storeChannelsPlain,  storeChannelsSse2),
    pixelRows(K::Bits24,       24,  24, T::None,   storeBytes),
    pixelRows(K::Bits32,       32,  24, T::Scales, storeChannelsPlain),
    pixelRows(K::Bits64,       64,  24, T::None,   storeLinear64),
    //      kind            bits host tables      margin decode: plain        SSE2                store
    rleRows(K::Rle8Into8,     8,   8, T::None,    RLE,   decodeRle8RowPlain,  decodeRle8RowSse2,  storeBytes),
    rleRows(K::Rle4Into8,     8,   8, T::None,    RLE,   decodeRle4RowPlain,  decodeRle4RowSse2,  storeBytes),
    rleRows(K::Rle8Into24,    8,  24, T::Colours, RLE,   decodeRle8RowPlain,  decodeRle8RowSse2,  storeColours),
    rleRows(K::Rle4Into24,    8,  24, T::Colours, RLE,   decodeRle4RowPlain,  decodeRle4RowSse2,  storeColours),
    rleRows(K::Rle24,        24,  24, T::None,    RLE24, decodeRle24RowPlain, decodeRle24RowSse2, storeBytes),
    //          kind             host tables      store
    huffmanRows(K::HuffmanInto1,   1, T::None,    storeBits),
    huffmanRows(K::HuffmanInto8,   8, T::None,    storeIndices),
    huffmanRows(K::HuffmanInto24, 24, T::Colours, storeColours),
};
// clang-format on

// Every entry stands at its kind's place (the test of the table holds each
// entry whole: a decoder for the compressed kinds only, a store for every
// kind).
constexpr bool inKindOrder()
{
    for (uint8_t k = 0; k < ROW_KIND_COUNT; ++k) {
        if (ROW_KINDS[k].kind != RowKind(k)) return false;
    }
    return true;
}
static_assert(inKindOrder(), "the row-kind table is in the enum's order");

// A palette kind's row kind into a 1-bit (only 1-bit files), 8- or 24-bit
// host.
RowKind paletteKind(uint16_t hostBits, RowKind into1, RowKind into8, RowKind into24)
{
    if (hostBits == 24) return into24;
    return hostBits == 1 ? into1 : into8;
}

}  // namespace

const RowKindEntry& rowKindEntry(RowKind kind)
{
    assert(uint8_t(kind) < ROW_KIND_COUNT);
    return ROW_KINDS[uint8_t(kind)];
}

RowKind rowKindOf(FileKind kind, uint16_t hostBits)
{
    switch (kind) {
    case FileKind::Bits1: return paletteKind(hostBits, K::Bits1Into1, K::Bits1Into8, K::Bits1Into24);
    case FileKind::Bits2: return paletteKind(hostBits, K::Bits2Into8, K::Bits2Into8, K::Bits2Into24);
    case FileKind::Bits4: return paletteKind(hostBits, K::Bits4Into8, K::Bits4Into8, K::Bits4Into24);
    case FileKind::Bits8: return paletteKind(hostBits, K::Bits8Into8, K::Bits8Into8, K::Bits8Into24);
    case FileKind::Bits16:
    case FileKind::Bits16Masks: return K::Bits16;
    case FileKind::Bits24:
    case FileKind::Bits24Masks: return K::Bits24;
    case FileKind::Bits32:
    case FileKind::Bits32Masks: return K::Bits32;
    case FileKind::Bits64: return K::Bits64;
    case FileKind::Rle8: return paletteKind(hostBits, K::Rle8Into8, K::Rle8Into8, K::Rle8Into24);
    case FileKind::Rle4: return paletteKind(hostBits, K::Rle4Into8, K::Rle4Into8, K::Rle4Into24);
    case FileKind::Rle24: return K::Rle24;
    case FileKind::Huffman1: return paletteKind(hostBits, K::HuffmanInto1, K::HuffmanInto8, K::HuffmanInto24);
    case FileKind::None: break;
    }
    assert(false && "a file kind readCodeFor accepted");
    return K::Bits8Into8;
}
