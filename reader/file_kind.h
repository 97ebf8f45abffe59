// SPDX-License-Identifier: MIT
// file_kind.h - what kind of file a header describes, worked out once from
// its depth, compression and header size, and whether the module reads it.
// Two steps: classifyFile looks at the header alone (GETBITMAPINFO answers
// from it); readCodeFor adds the host image's depth (READBITMAP's refusals).
// Everything after them asks the kind, never the header's fields again.
#pragma once
#include <cstdint>
#include "bmp.h"
#include "decode/row_cursor.h"

// The kinds of file the module reads.
enum class FileKind : uint8_t {
    Bits1,        // palette indices, uncompressed, 1 bit a pixel
    Bits2,        // 2 bits a pixel
    Bits4,        // 4 bits a pixel
    Bits8,        // 8 bits a pixel
    Bits16,       // 5-5-5 blue, green, red
    Bits16Masks,  // channel masks at MASKS_AT (bit fields, alpha bit fields)
    Bits24,       // blue, green, red bytes
    Bits24Masks,  // bit fields, which must be the standard masks (the tables' step checks them)
    Bits32,       // 8-8-8 blue, green, red and a byte unused
    Bits32Masks,  // channel masks at MASKS_AT
    Bits64,       // four signed 16-bit channels in linear light
    Rle8,         // RLE8 codes, one palette index a pixel
    Rle4,         // RLE4 codes, one palette index a pixel
    Rle24,        // OS/2 2.x RLE24: RLE8's codes with three-byte pixels
    Huffman1,     // OS/2 2.x Huffman 1D: 1-bit rows of Modified Huffman codes
    None,         // not read: see CompressionFit
};

// How the compression suits the depth. GETBITMAPINFO tells the RLE
// mismatches apart; READBITMAP refuses every one but Fits.
enum class CompressionFit : uint8_t {
    Fits,             // the kind is one the module reads
    Rle8On4Bits,      // RLE8 in a 4-bit file
    Rle4On8Bits,      // RLE4 in an 8-bit file
    RleOnOtherDepth,  // RLE8 or RLE4 in a file neither 4- nor 8-bit
    NotRead,          // any other pairing the module does not decode (a depth
                      // no host takes with any compression among them)
};

// Whether the rows' shape is one the module reads.
enum class ShapeFit : uint8_t {
    Fits,
    NoSize,             // a negative width, or a height of -2^31 (no magnitude in 32 bits)
    TopDownCompressed,  // compressed rows are stored bottom-up by definition of the formats
    RowsTooWide,        // compressed rows wider than the decoders take
};

// The host depths (bits of HOST_TAKES_*) that take a file's depth: 1-bit
// files go into 1-, 8- or 24-bit images (bits, indices or colours), 2-, 4-
// and 8-bit files into 8 or 24 bits (indices or colours), deeper ones into
// 24 bits (colours).
constexpr uint8_t HOST_TAKES_1 = 1;
constexpr uint8_t HOST_TAKES_8 = 2;
constexpr uint8_t HOST_TAKES_24 = 4;

// What the header alone says. kind is FileKind::None unless compression is
// Fits; shape goes past NoSize only for a kind the module reads.
struct FileClass {
    FileKind kind;
    CompressionFit compression;
    ShapeFit shape;
    uint8_t hostDepths;  // HOST_TAKES_* bits; 0 for a depth no host takes
};
static_assert(sizeof(FileClass) == 4, "a small record, passed by value");

// The header-only step, from a parsed (normalised) header.
FileClass classifyFile(const BITMAPINFOHEADER& header);

// GETBITMAPINFO's answer for the class: ERR_RLE_DEPTH_4 for RLE8 in a 4-bit
// file, ERR_BAD_FORMAT for RLE4 in an 8-bit file, ERR_RLE_DEPTH_OTHER for
// RLE8 or RLE4 at any other depth but its own, RESULT_OK for everything else.
int16_t infoCodeOf(const FileClass& file);

// READBITMAP's step: whether the file suits a host image of hostBits (1, 8
// or 24), in this order: ERR_BAD_FORMAT (no size), ERR_BAD_DEPTH (a depth
// the host does not take), ERR_BAD_COMPRESSION (a compression the module
// does not decode for the depth, or compressed rows stored top-down),
// ERR_BAD_FORMAT (compressed rows wider than the decoders take); RESULT_OK.
int16_t readCodeFor(const FileClass& file, uint16_t hostBits);

// Whether a kind's rows are compressed (coded row by row, bottom-up).
bool isCompressed(FileKind kind);

// Bytes of one uncompressed row: ((biWidth * biBitCount + 31) / 32) * 4, in
// 64 bits (a negative width counts as 0).
uint64_t fileRowBytes(const BITMAPINFOHEADER* fileHeader);
