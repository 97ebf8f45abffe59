// SPDX-License-Identifier: MIT
// bmp_file_layout.h - where each field of a BMP file lies. The module's
// header reader and writer, the tests' fixture writer, the sample generator
// and the fuzz targets all take the layout from here. All fields are
// little-endian.
//
//   file offset  size  field
//   ------------------- file header (FILE_HEADER_BYTES) -------------------
//    0            2    bfType        "BM" (SIGNATURE)
//    2            4    bfSize        the file's length
//    6            2    bfReserved1
//    8            2    bfReserved2
//   10            4    bfOffBits     where the pixel data starts
//   ------------- bitmap header, at 14: its first 4 bytes say its size ----
//   core header (size CORE_HEADER_BYTES; any size up to CORE_HEADER_MAX)
//   14 + 0        4    bcSize
//   14 + 4        2    bcWidth
//   14 + 6        2    bcHeight
//   14 + 8        2    bcPlanes
//   14 + 10       2    bcBitCount
//   info header (INFO_HEADER_BYTES; any larger size keeps these 40 first)
//   14 + 0        4    biSize
//   14 + 4        4    biWidth       signed
//   14 + 8        4    biHeight      signed; negative: rows stored top-down
//   14 + 12       2    biPlanes
//   14 + 14       2    biBitCount
//   14 + 16       4    biCompression BI_RGB, BI_RLE8, BI_RLE4
//   14 + 20       4    biSizeImage
//   14 + 24       4    biXPelsPerMeter
//   14 + 28       4    biYPelsPerMeter
//   14 + 32       4    biClrUsed
//   14 + 36       4    biClrImportant
//   ------------- bit-field masks of 16- and 32-bit files, at 54 (MASKS_AT):
//   right behind a 40-byte header, inside every longer one ----------------
//   54            4    red mask
//   58            4    green mask
//   62            4    blue mask
//   66            4    alpha mask    (BI_ALPHABITFIELDS, and V4/V5 headers)
//   ------------- colour table, at 14 + the bitmap header's size ----------
//   entries of 4 bytes (info header: blue, green, red, 0) or 3 bytes (core
//   header: blue, green, red)
//   ------------- pixel data, at bfOffBits --------------------------------
#pragma once
#include <cstddef>
#include <cstdint>

namespace bmpfile {

constexpr uint16_t SIGNATURE = 0x4D42;  // "BM" read as a little-endian word
constexpr uint8_t SIGNATURE_FIRST = 'B';
constexpr uint8_t SIGNATURE_SECOND = 'M';

constexpr uint32_t FILE_HEADER_BYTES = 14;
constexpr uint32_t CORE_HEADER_BYTES = 12;
constexpr uint32_t INFO_HEADER_BYTES = 40;
// A bitmap header whose size field is at most this is read as a core header.
constexpr uint32_t CORE_HEADER_MAX = CORE_HEADER_BYTES;
// A file header and an info header: where the colour table of an info-header
// file starts, and what the header reader always reads.
constexpr uint32_t HEADERS_BYTES = FILE_HEADER_BYTES + INFO_HEADER_BYTES;

// The 64-byte OS/2 2.x info header, in which compression 3 is Huffman 1D
// and 4 is RLE24; headers shorter than 40 bytes (its 16-byte short form)
// end before the later fields.
constexpr uint32_t OS2_INFO_HEADER_BYTES = 64;
constexpr uint32_t COMPRESSION_OS2_HUFFMAN_1D = 3;  // 1-bit rows of Modified Huffman codes
constexpr uint32_t COMPRESSION_OS2_RLE24 = 4;       // 24-bit rows of RLE8's codes, three bytes a pixel

// Bit-field compression values and the masks they bring: red, green and
// blue at MASKS_AT, whatever the header's declared size.
constexpr uint32_t COMPRESSION_BITFIELDS = 3;
constexpr uint32_t COMPRESSION_ALPHABITFIELDS = 6;
constexpr uint32_t MASKS_AT = HEADERS_BYTES;
constexpr uint32_t COLOUR_MASKS_BYTES = 12;

constexpr uint32_t INFO_ENTRY_BYTES = 4;  // RGBQUAD
constexpr uint32_t CORE_ENTRY_BYTES = 3;  // RGBTRIPLE

// Where each field lies: file header fields from the file's start, core and
// info header fields from the bitmap header's start. Named as the fields are
// (windows.h takes many plain upper-case words for macros).
namespace at {
constexpr size_t bfType = 0;
constexpr size_t bfSize = 2;
constexpr size_t bfReserved1 = 6;
constexpr size_t bfReserved2 = 8;
constexpr size_t bfOffBits = 10;

constexpr size_t bcSize = 0;
constexpr size_t bcWidth = 4;
constexpr size_t bcHeight = 6;
constexpr size_t bcPlanes = 8;
constexpr size_t bcBitCount = 10;

constexpr size_t biSize = 0;
constexpr size_t biWidth = 4;
constexpr size_t biHeight = 8;
constexpr size_t biPlanes = 12;
constexpr size_t biBitCount = 14;
constexpr size_t biCompression = 16;
constexpr size_t biSizeImage = 20;
constexpr size_t biXPelsPerMeter = 24;
constexpr size_t biYPelsPerMeter = 28;
constexpr size_t biClrUsed = 32;
constexpr size_t biClrImportant = 36;
}  // namespace at

static_assert(at::bfOffBits + 4 == FILE_HEADER_BYTES, "bfOffBits ends the file header");
static_assert(at::bcBitCount + 2 == CORE_HEADER_BYTES, "bcBitCount ends the core header");
static_assert(at::biClrImportant + 4 == INFO_HEADER_BYTES, "biClrImportant ends the info header");

}  // namespace bmpfile
