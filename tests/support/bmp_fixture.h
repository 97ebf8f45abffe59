// SPDX-License-Identifier: MIT
// bmp_fixture.h - a small BMP writer for tests, benchmarks, fuzz seeds and
// samples. It builds files byte by byte at named offsets, including ones no
// sane encoder would write: any declared header size, any palette count,
// top-down rows, hand-made RLE code streams with every escape, truncation,
// and the rarer kinds: 24-bit RLE, Huffman 1D bit streams, 64-bit pixels.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "format/bmp_file_layout.h"

namespace fixture {

using Bytes = std::vector<uint8_t>;

// A picture as the tests think of it: rows from the top, one value a pixel
// (a palette index for 1, 4 and 8 bits, 0xRRGGBB for 24 bits).
struct Picture {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint32_t> px;   // width * height values, row 0 first
    uint32_t at(int32_t x, int32_t y) const { return px[size_t(y) * size_t(width) + size_t(x)]; }
    uint32_t& at(int32_t x, int32_t y) { return px[size_t(y) * size_t(width) + size_t(x)]; }
};

// Deterministic pictures: pattern values fit the depth (seeded noise, bands).
Picture patternPicture(int32_t width, int32_t height, uint16_t bitCount, uint32_t seed = 1);
// Flat areas, gradients and a little noise: what RLE meets in real files.
Picture realisticPicture(int32_t width, int32_t height, uint16_t bitCount, uint32_t seed = 1);

// Palette entry as stored: blue, green, red, reserved.
struct Colour { uint8_t b, g, r, reserved; };
std::vector<Colour> greyPalette(uint32_t count);   // distinct entries, reserved 0

// Uncompressed rows: each row padded to 4 bytes, bottom row first unless
// topDown. Bytes per row: ((width * bitCount + 31) / 32) * 4.
Bytes packRows(const Picture& pic, uint16_t bitCount, bool topDown = false);
uint32_t rowBytesFor(int32_t width, uint16_t bitCount);

// Hand-made RLE code streams.
class RleStream {
public:
    RleStream& run(uint8_t count, uint8_t value);            // n v
    RleStream& absolute(const std::vector<uint8_t>& data, uint8_t pixels = 0,
                        bool nibbles = false);               // 00 n data.. [pad]
    RleStream& endOfLine();                                  // 00 00
    RleStream& endOfBitmap();                                // 00 01
    RleStream& delta(uint8_t dx, uint8_t dy);                // 00 02 dx dy
    RleStream& raw(const std::vector<uint8_t>& bytes);       // anything
    // 24-bit RLE: a pixel is three bytes, B, G, R (from 0xRRGGBB).
    RleStream& run24(uint8_t count, uint32_t rgb);           // n B G R
    RleStream& absolute24(const std::vector<uint32_t>& rgbs, uint8_t pixels = 0);  // 00 n B G R.. [pad]
    const Bytes& bytes() const { return bytes_; }

private:
    Bytes bytes_;
};

// Real encoders over a picture, bottom row first, each row ended by 00 00 and
// the last by 00 01 (unless endWithBitmapEscape is false).
Bytes encodeRle8(const Picture& pic, bool endWithBitmapEscape = true);
Bytes encodeRle4(const Picture& pic, bool endWithBitmapEscape = true);
// The same for 24-bit RLE over a 24-bit picture (0xRRGGBB values).
Bytes encodeRle24(const Picture& pic, bool endWithBitmapEscape = true);

// ---- Huffman 1D (T.4 one-dimensional coding) ----------------------------

// One code of T.4's tables: the run it stands for and its bits, most
// significant first. t4Codes lists a colour's terminating codes (runs
// 0..63), its make-up codes (64..1728) and the extended make-up codes
// (1792..2560) that both colours share.
struct T4Code {
    uint16_t run;
    const char* bits;
};
const std::vector<T4Code>& t4Codes(bool black);
// The longest run one make-up code stands for.
constexpr uint32_t T4_LONGEST_MAKE_UP = 2560;
// EOL: eleven zeros, then a one; six in a row end the data (RTC).
constexpr const char* T4_EOL = "000000000001";
constexpr uint32_t T4_RTC_EOLS = 6;

// A bit stream built code by code, most significant bit first; bytes()
// pads the last byte with zero bits.
class T4Stream {
public:
    T4Stream& bits(const char* bits);                   // '0' and '1' as written
    T4Stream& bits(uint32_t value, uint32_t count);     // the low count bits of value
    // A run of one colour: make-up codes of 2560 while at least 2624 remain,
    // one more make-up code when 64 or more remain, then the terminating code.
    T4Stream& run(bool black, uint32_t length);
    // The runs of one row, white first, alternating.
    T4Stream& row(const std::vector<uint32_t>& runs);
    T4Stream& fill(uint32_t zeros);                     // zero bits
    T4Stream& eol(uint32_t fillZeros = 0);              // fill, then an EOL
    T4Stream& rtc();                                    // six EOLs
    T4Stream& toByte();                                 // zero bits up to a byte boundary
    uint32_t bitCount() const { return count_; }
    Bytes bytes() const { return bytes_; }

private:
    void put(bool one);
    Bytes bytes_;
    uint32_t count_ = 0;
};

// How encodeHuffman1d lays out a picture's rows.
struct T4Layout {
    bool eolBeforeFirst = true;   // an EOL before the first row
    bool eolAfterRows = true;     // an EOL behind each row
    bool rtc = true;              // six EOLs behind everything
    uint32_t fillZeros = 0;       // zero bits before each EOL
    bool alignEols = false;       // fill before each EOL so that it ends on a byte boundary
};

// The runs of row y of a 1-bit picture (0 white, anything else black),
// white first: a row that starts black has a white run of 0.
std::vector<uint32_t> rowRuns(const Picture& pic, int32_t y);
// The picture's rows, bottom row first, as T.4 1-D codes.
Bytes encodeHuffman1d(const Picture& pic, const T4Layout& layout = T4Layout{});

// ---- 64-bit pixels ------------------------------------------------------

// One 64-bit pixel: signed 16-bit fixed-point channels, 1.0 = 8192, in
// linear light, stored B, G, R, A little-endian.
struct Deep64 {
    int16_t b, g, r, a;
};
constexpr int16_t DEEP64_ONE = 8192;
// Rows from the top, width pixels each, packed bottom row first (unless
// topDown); a 64-bit row is always a whole number of 4-byte words.
Bytes packDeep64Rows(int32_t width, int32_t height, const std::vector<Deep64>& pixels, bool topDown = false);

// Everything a file can say about itself. Defaults give a valid file.
struct BmpFile {
    uint32_t headerSize = 40;           // <= 12: core header (12 bytes written when 12)
    int32_t width = 1;
    int32_t height = 1;                 // negative: top-down
    uint16_t planes = 1;
    uint16_t bitCount = 8;
    uint32_t compression = 0;
    uint32_t sizeImage = 0;
    uint32_t clrUsed = 0;
    uint32_t clrImportant = 0;
    uint16_t reserved1 = 0;
    uint16_t reserved2 = 0;
    bool useOffBits = false;            // else bfOffBits = right behind the palette
    uint32_t offBits = 0;
    bool useFileSize = false;           // else bfSize = the real file length
    uint32_t fileSize = 0;
    std::vector<Colour> palette;        // written as 4-byte (info) or 3-byte (core) entries
    Bytes pixels;                       // pixel data as it goes into the file
    Bytes gap;                          // bytes between palette and pixel data
    int32_t xPelsPerMeter = 0;          // info headers only
    int32_t yPelsPerMeter = 0;
    // Channel masks (red, green, blue and, for ALPHABITFIELDS, alpha), at file
    // offset 54: inside a header of 52 bytes or more, else right behind the
    // header, before the palette.
    std::vector<uint32_t> masks;
    // 12 < headerSize < 40: write only the declared bytes of fields (a
    // 16-byte header ends after biBitCount), not all 40.
    bool exactHeader = false;
};

// The whole file: file header, bitmap header, palette, gap, pixels.
// The bitmap header's size field is always headerSize; the bytes written:
// - headerSize <= 12: a core header, always its 12 bytes of fields (bcWidth
//   and bcHeight as the low 16 bits of width and height), also when the
//   declared size is smaller;
// - 12 < headerSize < 40: all 40 bytes of BITMAPINFOHEADER fields anyway
//   (unless exactHeader: then only headerSize bytes of them);
// - 40 <= headerSize <= MAX_WRITTEN_HEADER: headerSize bytes, the first 40
//   as fields, the rest 0;
// - above MAX_WRITTEN_HEADER: only the 40 bytes of fields (the size is a lie
//   the file does not back up; no test wants gigabytes).
// bfOffBits (unless useOffBits) points right behind what was written.
constexpr uint32_t MAX_WRITTEN_HEADER = 65536;
Bytes buildBmp(const BmpFile& f);
size_t headerBytesWritten(uint32_t headerSize);   // as described above

// Convenience: a valid uncompressed file of the picture, with a grey palette
// of 2^bitCount entries for depths up to 8 (core header when core),
// biClrUsed 0 and, for info headers, biSizeImage the pixel byte count.
Bytes simpleBmp(const Picture& pic, uint16_t bitCount, bool core = false, bool topDown = false);

// The fields of a file of this shape: an info header, a grey palette of
// 2^bitCount entries for depths up to 8, the pixel data as given.
BmpFile shapedFile(int32_t width, int32_t height, uint16_t bitCount, uint32_t compression, const Bytes& pixels);

// An RLE8 (bitCount 8) or RLE4 (bitCount 4) file: an info header, a grey
// palette of 2^bitCount entries and the code stream as its pixel data;
// biSizeImage the stream's length when withSizeImage, else 0.
Bytes rleBmp(int32_t width, int32_t height, uint16_t bitCount, const Bytes& codes, bool withSizeImage = false);
// The same for a picture, through encodeRle8 or encodeRle4.
Bytes rleBmp(const Picture& pic, uint16_t bitCount, bool withSizeImage = false);

// The compression values of a 64-byte OS/2 2.x header's rarer kinds.
constexpr uint32_t OS2_HUFFMAN_1D = 3;
constexpr uint32_t OS2_RLE24 = 4;

// A 24-bit RLE file: a 64-byte OS/2 2.x header (compression 4, bit count 24,
// no palette) and the code stream as its pixel data; biSizeImage the
// stream's length when withSizeImage, else 0.
Bytes rle24Bmp(int32_t width, int32_t height, const Bytes& codes, bool withSizeImage = false);
// The same for a 24-bit picture, through encodeRle24.
Bytes rle24Bmp(const Picture& pic, bool withSizeImage = false);

// A Huffman 1D file: a 64-byte OS/2 2.x header (compression 3, bit count 1),
// a 2-entry palette (index 0 white, 1 black) and the bit stream as its pixel
// data; biSizeImage the stream's length when withSizeImage, else 0.
Bytes huffmanBmp(int32_t width, int32_t height, const Bytes& stream, bool withSizeImage = false);
// The same for a 1-bit picture, through encodeHuffman1d.
Bytes huffmanBmp(const Picture& pic, const T4Layout& layout = T4Layout{}, bool withSizeImage = false);

// A 64-bit file: a 40-byte info header (bit count 64, compression 0), no
// palette, the pixels through packDeep64Rows; height negative for top-down.
Bytes deep64Bmp(int32_t width, int32_t height, const std::vector<Deep64>& pixels);

// File offsets of the named fields in a file buildBmp made (info header).
namespace off {
using namespace bmpfile;
constexpr size_t bfType = at::bfType, bfSize = at::bfSize, bfReserved1 = at::bfReserved1;
constexpr size_t bfReserved2 = at::bfReserved2, bfOffBits = at::bfOffBits;
constexpr size_t biSize = FILE_HEADER_BYTES + at::biSize, biWidth = FILE_HEADER_BYTES + at::biWidth;
constexpr size_t biHeight = FILE_HEADER_BYTES + at::biHeight, biPlanes = FILE_HEADER_BYTES + at::biPlanes;
constexpr size_t biBitCount = FILE_HEADER_BYTES + at::biBitCount;
constexpr size_t biCompression = FILE_HEADER_BYTES + at::biCompression;
constexpr size_t biSizeImage = FILE_HEADER_BYTES + at::biSizeImage;
constexpr size_t biXPels = FILE_HEADER_BYTES + at::biXPelsPerMeter;
constexpr size_t biYPels = FILE_HEADER_BYTES + at::biYPelsPerMeter;
constexpr size_t biClrUsed = FILE_HEADER_BYTES + at::biClrUsed;
constexpr size_t biClrImportant = FILE_HEADER_BYTES + at::biClrImportant;
constexpr size_t palette = HEADERS_BYTES;
}  // namespace off
// The same for a core header (headerSize 12 or less).
namespace offCore {
using namespace bmpfile;
constexpr size_t bcSize = FILE_HEADER_BYTES + at::bcSize, bcWidth = FILE_HEADER_BYTES + at::bcWidth;
constexpr size_t bcHeight = FILE_HEADER_BYTES + at::bcHeight, bcPlanes = FILE_HEADER_BYTES + at::bcPlanes;
constexpr size_t bcBitCount = FILE_HEADER_BYTES + at::bcBitCount;
constexpr size_t palette = FILE_HEADER_BYTES + CORE_HEADER_BYTES;
}  // namespace offCore

// putLE grows the buffer with zeros when it is too short; getLE of bytes
// past the end is misuse: it is reported and answers 0.
void putLE16(Bytes& b, size_t at, uint16_t v);
void putLE32(Bytes& b, size_t at, uint32_t v);
uint16_t getLE16(const Bytes& b, size_t at);
uint32_t getLE32(const Bytes& b, size_t at);

// How the writer reports misuse. By default the message goes to stderr and
// the program stops; the test programs make it a failure of the running test
// (support/fixture_failures.cpp), so the writer itself needs no test
// framework and serves the sample generator, the bench and the seed maker.
using MisuseReport = void (*)(const char* message);
void setMisuseReport(MisuseReport report);

}  // namespace fixture
