// SPDX-License-Identifier: MIT
// read_model.h - a plain, pixel-at-a-time model of what the module makes of
// a file's bytes, which the tests and the fuzz targets both hold it against:
// the header as the reader normalises it, the answers of GETBITMAPVALID and
// GETBITMAPINFO, the palette READBITMAP delivers, and the pixels of every
// file kind (rows of 1 to 64 bits, RLE8, RLE4 and RLE24 codes with their
// deltas and early row ends, Huffman 1D rows, palettes expanded into 24
// bits) as a read stores them into any rectangle. It shares nothing with the
// module's code and says where a case lies outside what it decides.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "bmp.h"

namespace readmodel {

// The file's header as the reader normalises it, and the values it finds on
// the way (where the pixels and the colour table start, how many entries).
struct Header {
    int16_t result = ERR_BAD_FORMAT;  // RESULT_OK or ERR_BAD_FORMAT
    bool signature = false;           // "BM": pixelDataOffset was found
    uint32_t pixelDataOffset = 0;
    BITMAPINFOHEADER info{};     // valid when result is RESULT_OK
    uint32_t hasInfoHeader = 0;  // 1: info header (4-byte entries), 0: core (3)
    uint32_t paletteOffset = 0;  // the colour table's file offset (32-bit sum)
    uint16_t paletteCount = 0;
};
Header parseHeader(const uint8_t* file, size_t size);

// GETBITMAPVALID's answer: 0 or -1.
int32_t probeAnswer(const uint8_t* file, size_t size);

// GETBITMAPINFO's result and record, for a file the host left closed.
int32_t infoAnswer(const Header& h, BitmapInfoRecord* record);

// The palette as READBITMAP delivers it after a successful pixel read: the
// entry count (the first 256 at most, colour 0 for those the file cuts short
// and for all of a table 2 GiB or more in) and 4 bytes per entry; none from
// files above 8 bits. The model decides
// every file; known stays false in a Palette{} that stands for "not
// modelled" (a read with a failing platform call).
struct Palette {
    bool known = false;
    int16_t entries = 0;
    std::vector<uint8_t> bytes;  // 4 * entries when entries > 0
};
Palette deliveredPalette(const uint8_t* file, size_t size);

// The host image a read goes into; the rectangle is the normalised one.
struct HostView {
    uint16_t bitCount = 8;
    uint16_t left = 0, top = 0, right = 0, bottom = 0;
};

// How much of a stored row the file holds.
enum class RowData : uint8_t { Complete, Partial, None };

// What a read stores, where the model decides it.
struct Read {
    bool decided = false;        // false: outside the model; only the invariants hold
    int16_t result = RESULT_OK;  // the reader's own result (no cancel), when resultKnown
    bool resultKnown = true;     // false: RESULT_OK or ERR_BAD_COMPRESSION, left to the reader
    bool pixelsKnown = false;    // the stored pixels are modelled
    bool storesNothing = false;  // the result leaves the image untouched, or no row is read
    uint32_t copyWidth = 0;
    uint32_t copyHeight = 0;
    uint32_t fileRowBytes = 0;
    uint32_t dataOffset = 0;  // pixelDataOffset
    uint16_t fileBitCount = 0;
    bool topDown = false;
    uint32_t rows = 0;  // the file's row count
    // Stored rows in the order the reader stores them: the picture row each
    // holds (from the top) and how much of it the file has.
    std::vector<uint32_t> pictureRow;
    std::vector<RowData> data;
    // Of a Partial row: the pixels stored, the whole ones its bytes hold (at
    // most copyWidth); the rest of the row keeps what the host had.
    std::vector<uint32_t> heldPixels;
    // Every report of a read that runs to its end: percentage, and the index
    // (in storing order) of the row it comes before.
    std::vector<int32_t> percent;
    std::vector<uint32_t> beforeRow;
    bool complete = false;  // every stored row is in the file
    // How a stored pixel becomes host bytes: palette files into a 24-bit
    // image through their colour table (256 entries, 0xRRGGBB, black where
    // the file has none); 16- and 32-bit files by their masks; 64-bit files
    // by the sRGB formula.
    bool expand = false;
    std::vector<uint32_t> colours;
    uint32_t masks[3] = {0, 0, 0};  // red, green, blue
    // Compressed files (RLE8, RLE4, RLE24, Huffman 1D): the stored rows'
    // values, picture row p's at p * copyWidth.
    bool rle = false;
    std::vector<uint32_t> rlePixels;
};
Read modelRead(const uint8_t* file, size_t size, const HostView& host);

// The host row (from the top) that picture row p lands in.
inline uint32_t hostRowOf(const Read& r, const HostView& host, uint32_t p)
{
    return uint32_t(host.bottom) + 1 - r.copyHeight + p;
}

// The value the model stores for picture row p, column x (0 <= x < copyWidth):
// the index for 1-, 2-, 4- and 8-bit and Huffman 1D files into a 1- or 8-bit
// image, blue | green << 8 | red << 16 for a 24-bit image.
uint32_t filePixel(const uint8_t* file, size_t size, const Read& r, uint32_t p, uint32_t x);

// The same read seen whole: the file read into a host image of hostDepth,
// width x height of the file, the whole image as the rectangle (files up to
// 4096 pixels each way).
constexpr int64_t UNTOUCHED = -1;

struct Expected {
    bool decided = true;  // false: the file is outside what the model decides
    int16_t result = 0;   // the read's result (RESULT_OK or an error code)
    int32_t width = 0;    // the picture's size (0 when the header is refused)
    int32_t height = 0;
    // Per picture row (from the top) and column: the value the host image
    // holds afterwards (an index for a 1- or 8-bit image, 0xRRGGBB for 24),
    // or UNTOUCHED.
    std::vector<int64_t> px;
    int64_t at(int32_t x, int32_t y) const { return px[size_t(y) * size_t(width) + size_t(x)]; }
};
Expected expectRead(const std::vector<uint8_t>& file, uint16_t hostDepth);

}  // namespace readmodel
