// SPDX-License-Identifier: MIT
// bitmap_header_test.cpp - readBitmapHeader on files built byte by byte:
// both header kinds and the size that picks between them, the defaults
// (with widths and heights at the 32-bit extremes, where the size default
// must wrap, never overflow), the offsets, count and entry size handed on
// with the record and where the read left the file, the refusals (which hand
// on nothing but zeros), how short a file may be, and the file closed again
// on every path.
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>

#include "bmp.h"
#include "reader/bitmap_header.h"
#include "support/bmp_fixture.h"
#include "support/codes.h"
#include "support/file_record.h"
#include "support/temp_files.h"

namespace {

using fixture::BmpFile;
using fixture::Bytes;
using fixture::buildBmp;

// What the parsed header hands on besides the record. Where the header read
// left the file is 54 for every file that holds 54 bytes.
struct HeaderState {
    uint32_t pixelDataOffset;
    uint32_t paletteOffset;
    uint16_t paletteCount;
    uint32_t entryBytes;
    uint32_t readEnd = 54;
    // Compares member by member, so a field added here joins the comparison by itself. It also has
    // to be added to stateOf, or it stays 0 on the parsed side, and to text, or a mismatch in it
    // prints two equal lines.
    bool operator==(const HeaderState&) const = default;
};

HeaderState stateOf(const ParsedHeader& p)
{
    return {p.pixelDataOffset, p.paletteOffset, p.paletteCount, p.entryBytes, p.readEnd};
}

// A refused header hands on zeros only.
constexpr HeaderState NOTHING = {0, 0, 0, 0, 0};

std::string text(const HeaderState& s)
{
    std::ostringstream out;
    out << "{pixelDataOffset " << s.pixelDataOffset << ", paletteOffset " << s.paletteOffset << ", paletteCount "
        << s.paletteCount << ", entryBytes " << s.entryBytes << ", readEnd " << s.readEnd << "}";
    return out.str();
}

// Overload for the record itself, so both halves of a parsed header print through the same name.
// Every field that sameHeader compares is listed, so a failed comparison can be traced to a field.
std::string text(const BITMAPINFOHEADER& h)
{
    std::ostringstream out;
    // biSizeImage is printed in hex because several rows expect wrapped values: 0xFFFFFFE8 is
    // easier to see as -24 than 4294967272. std::hex stays in force on the stream, so std::dec has
    // to follow before the resolution fields or they would print in hex as well.
    out << "{size " << h.biSize << ", width " << h.biWidth << ", height " << h.biHeight << ", planes " << h.biPlanes
        << ", bitCount " << h.biBitCount << ", compression " << h.biCompression << ", sizeImage 0x" << std::hex
        << h.biSizeImage << std::dec << ", xPels " << h.biXPelsPerMeter << ", yPels " << h.biYPelsPerMeter
        << ", clrUsed " << h.biClrUsed << ", clrImportant " << h.biClrImportant << "}";
    return out.str();
}

// A byte comparison is enough because the record's 40 bytes are all fields: three of 4 bytes, two
// of 2 and six of 4 leave no padding that could differ between equal records. A field added by
// neither side, such as one left at its 0xAB fill, therefore fails the row.
bool sameHeader(const BITMAPINFOHEADER& a, const BITMAPINFOHEADER& b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Enough pixel bytes that 54 bytes of headers can always be read.
const Bytes PAD(64, 0xFF);

// A file of the fields the edit sets, with PAD as its pixel data.
template <typename Edit>
Bytes bmp(Edit edit)
{
    // Rows name only what they change. Those that leave the header size and planes alone expect
    // biSize 40 and biPlanes 1, so the expected records rest on these starting values.
    BmpFile f;
    // Set before the edit runs, so an edit may still replace the pixel bytes. With a core header
    // the headers end at 26, and 26 + 64 = 90 bytes leaves the 54-byte read well inside the file.
    f.pixels = PAD;
    edit(f);
    return buildBmp(f);
}

// Whether nobody holds the file: an exclusive open by a host succeeds.
bool fileIsFree(const std::string& path)
{
    // The open also fails when the file does not exist, so false means "held" only for a file the
    // test has written. Callers have to leave out the rows without a file.
    const HFILE h = _lopen(path.c_str(), OF_READ | OF_SHARE_EXCLUSIVE);
    if (h == HFILE_ERROR) return false;
    // The probe must give up its own exclusive handle, or it would itself hold the file when the
    // next row writes it or asks again.
    _lclose(h);
    return true;
}

// One file and all that a successful read must hand on. There is no result column because every
// row of this table expects RESULT_OK.
struct ReadRow {
    const char* name;
    Bytes file;
    // Written out in full for each row, defaults included, so a changed default shows up as a
    // changed row and not as a calculation repeated in the test.
    BITMAPINFOHEADER want;
    HeaderState wantState;
};

// The size default the rows expect is (width * bits + 31) / 32 * 4 * height. For 3 x 5 at 4 bits:
// 12 + 31 = 43, 43 / 32 = 1, times 4 is 4, times 5 is 20. The colour default is 1 shifted by the
// depth modulo 32, so 33 bits give 2 and 0xFFFF bits give 0x80000000, but 24 bits give 0.
// biClrImportant, when 0, takes the final biClrUsed.
TEST(BitmapHeader, NormalisesBothHeaderKindsWithDefaults)
{
    // Core files: bfOffBits is 26 (no palette written); PAD fills offsets 26
    // on, so every field a core header lacks would read as 0xFF if taken.
    const ReadRow rows[] = {
        {"core 1-bit", bmp([](BmpFile& f) { f.headerSize = 12; f.width = 2; f.height = 2; f.bitCount = 1; }),
         {.biSize = 40, .biWidth = 2, .biHeight = 2, .biPlanes = 1, .biBitCount = 1, .biCompression = BI_RGB,
          .biSizeImage = 8, .biXPelsPerMeter = 0, .biYPelsPerMeter = 0, .biClrUsed = 2, .biClrImportant = 2},
         {.pixelDataOffset = 26, .paletteOffset = 26, .paletteCount = 2, .entryBytes = 3}},
        {"core 4-bit", bmp([](BmpFile& f) { f.headerSize = 12; f.width = 3; f.height = 5; f.bitCount = 4; }),
         {.biSize = 40, .biWidth = 3, .biHeight = 5, .biPlanes = 1, .biBitCount = 4, .biCompression = BI_RGB,
          .biSizeImage = 20, .biXPelsPerMeter = 0, .biYPelsPerMeter = 0, .biClrUsed = 16, .biClrImportant = 16},
         {.pixelDataOffset = 26, .paletteOffset = 26, .paletteCount = 16, .entryBytes = 3}},
        {"core 8-bit", bmp([](BmpFile& f) { f.headerSize = 12; f.width = 5; f.height = 1; f.bitCount = 8; }),
         {.biSize = 40, .biWidth = 5, .biHeight = 1, .biPlanes = 1, .biBitCount = 8, .biCompression = BI_RGB,
          .biSizeImage = 8, .biXPelsPerMeter = 0, .biYPelsPerMeter = 0, .biClrUsed = 256, .biClrImportant = 256},
         {.pixelDataOffset = 26, .paletteOffset = 26, .paletteCount = 256, .entryBytes = 3}},
        {"core 24-bit", bmp([](BmpFile& f) { f.headerSize = 12; f.width = 3; f.height = 2; f.bitCount = 24; }),
         {.biSize = 40, .biWidth = 3, .biHeight = 2, .biPlanes = 1, .biBitCount = 24, .biCompression = BI_RGB,
          .biSizeImage = 24, .biXPelsPerMeter = 0, .biYPelsPerMeter = 0, .biClrUsed = 0, .biClrImportant = 0},
         {.pixelDataOffset = 26, .paletteOffset = 26, .paletteCount = 0, .entryBytes = 3}},
        {"core sizes widen without sign",
         bmp([](BmpFile& f) { f.headerSize = 12; f.width = 0xFFFF; f.height = 0x8000; f.bitCount = 1; }),
         {.biSize = 40, .biWidth = 65535, .biHeight = 32768, .biPlanes = 1, .biBitCount = 1,
          .biCompression = BI_RGB, .biSizeImage = 0x10000000u, .biXPelsPerMeter = 0, .biYPelsPerMeter = 0,
          .biClrUsed = 2, .biClrImportant = 2},
         {.pixelDataOffset = 26, .paletteOffset = 26, .paletteCount = 2, .entryBytes = 3}},
        {"header size 0 is a core header",
         bmp([](BmpFile& f) { f.headerSize = 0; f.width = 2; f.height = 2; f.planes = 3; f.bitCount = 1; }),
         {.biSize = 40, .biWidth = 2, .biHeight = 2, .biPlanes = 3, .biBitCount = 1, .biCompression = BI_RGB,
          .biSizeImage = 8, .biXPelsPerMeter = 0, .biYPelsPerMeter = 0, .biClrUsed = 2, .biClrImportant = 2},
         {.pixelDataOffset = 26, .paletteOffset = 14, .paletteCount = 2, .entryBytes = 3}},
        // An info header shorter than 40 bytes gives 0 past its size: of
        // 13 bytes, only the low byte of biPlanes is left; the bit count,
        // colour count and compression the file holds behind it are not read.
        {"header size 13 is an info header, 0 past its 13 bytes",
         bmp([](BmpFile& f) { f.headerSize = 13; f.width = 4; f.height = 3; f.planes = 0x0201; f.bitCount = 8; f.compression = 1; f.clrUsed = 5; }),
         {.biSize = 13, .biWidth = 4, .biHeight = 3, .biPlanes = 1, .biBitCount = 0, .biCompression = BI_RGB,
          .biSizeImage = 0, .biXPelsPerMeter = 0, .biYPelsPerMeter = 0, .biClrUsed = 1, .biClrImportant = 1},
         {.pixelDataOffset = 54, .paletteOffset = 27, .paletteCount = 1, .entryBytes = 4}},
        {"16-byte header: width, height, planes and bit count only",
         bmp([](BmpFile& f) { f.headerSize = 16; f.width = 4; f.height = 3; f.bitCount = 8; f.compression = 1; f.sizeImage = 99; f.clrUsed = 5; f.clrImportant = 2; }),
         {.biSize = 16, .biWidth = 4, .biHeight = 3, .biPlanes = 1, .biBitCount = 8, .biCompression = BI_RGB,
          .biSizeImage = 12, .biXPelsPerMeter = 0, .biYPelsPerMeter = 0, .biClrUsed = 256, .biClrImportant = 256},
         {.pixelDataOffset = 54, .paletteOffset = 30, .paletteCount = 256, .entryBytes = 4}},
        {"39-byte header: the high byte of biClrImportant is 0",
         bmp([](BmpFile& f) { f.headerSize = 39; f.width = 4; f.height = 3; f.bitCount = 8; f.compression = 1; f.clrUsed = 5; f.clrImportant = 0x01000002; }),
         {.biSize = 39, .biWidth = 4, .biHeight = 3, .biPlanes = 1, .biBitCount = 8, .biCompression = BI_RLE8,
          .biSizeImage = 12, .biXPelsPerMeter = 0, .biYPelsPerMeter = 0, .biClrUsed = 5, .biClrImportant = 2},
         {.pixelDataOffset = 54, .paletteOffset = 53, .paletteCount = 5, .entryBytes = 4}},
        {"header size 108: the first 40 bytes",
         bmp([](BmpFile& f) { f.headerSize = 108; f.width = 4; f.height = 3; f.bitCount = 24; }),
         {.biSize = 108, .biWidth = 4, .biHeight = 3, .biPlanes = 1, .biBitCount = 24, .biCompression = BI_RGB,
          .biSizeImage = 36, .biXPelsPerMeter = 0, .biYPelsPerMeter = 0, .biClrUsed = 0, .biClrImportant = 0},
         {.pixelDataOffset = 122, .paletteOffset = 122, .paletteCount = 0, .entryBytes = 4}},
        {"header size 124",
         bmp([](BmpFile& f) { f.headerSize = 124; f.width = 4; f.height = 3; f.bitCount = 4; }),
         {.biSize = 124, .biWidth = 4, .biHeight = 3, .biPlanes = 1, .biBitCount = 4, .biCompression = BI_RGB,
          .biSizeImage = 12, .biXPelsPerMeter = 0, .biYPelsPerMeter = 0, .biClrUsed = 16, .biClrImportant = 16},
         {.pixelDataOffset = 138, .paletteOffset = 138, .paletteCount = 16, .entryBytes = 4}},
        // 14 + the stored size wraps in 32 bits; the record keeps the size.
        {"header size 0xFFFFFFFF: the palette offset wraps to 13",
         bmp([](BmpFile& f) { f.headerSize = 0xFFFFFFFFu; f.width = 4; f.height = 3; f.bitCount = 8; }),
         {.biSize = 0xFFFFFFFFu, .biWidth = 4, .biHeight = 3, .biPlanes = 1, .biBitCount = 8,
          .biCompression = BI_RGB, .biSizeImage = 12, .biXPelsPerMeter = 0, .biYPelsPerMeter = 0,
          .biClrUsed = 256, .biClrImportant = 256},
         {.pixelDataOffset = 54, .paletteOffset = 13, .paletteCount = 256, .entryBytes = 4}},
        {"info fields as stored",
         bmp([](BmpFile& f) {
             // No default may replace a field that is given. Here the calculated size would be (56
             // + 31) / 32 * 4 * 9 = 72 and the colour count 256, so 12345 and 3 in the record
             // prove that the stored values won.
             f.width = 7; f.height = 9; f.planes = 5; f.bitCount = 8; f.compression = 2; f.sizeImage = 12345;
             // The important count of 2 differs from the used count of 3, so copying one over the
             // other would be noticed. The reserved words are non-zero and must not cause a
             // refusal.
             f.clrUsed = 3; f.clrImportant = 2; f.reserved1 = 0x1234; f.reserved2 = 0x5678;
             // A negative resolution shows that the sign is kept. The explicit offset has four
             // different bytes, so a wrong byte order or a cut to 16 bits would change it.
             f.useOffBits = true; f.offBits = 0x12345678u; f.xPelsPerMeter = -5; f.yPelsPerMeter = 99;
         }),
         {.biSize = 40, .biWidth = 7, .biHeight = 9, .biPlanes = 5, .biBitCount = 8, .biCompression = 2,
          .biSizeImage = 12345, .biXPelsPerMeter = -5, .biYPelsPerMeter = 99, .biClrUsed = 3,
          .biClrImportant = 2},
         {.pixelDataOffset = 0x12345678u, .paletteOffset = 54, .paletteCount = 3, .entryBytes = 4}},
        {"8-bit with 16 colours used",
         bmp([](BmpFile& f) { f.width = 1; f.height = 1; f.bitCount = 8; f.clrUsed = 16; }),
         {.biSize = 40, .biWidth = 1, .biHeight = 1, .biPlanes = 1, .biBitCount = 8, .biCompression = BI_RGB,
          .biSizeImage = 4, .biXPelsPerMeter = 0, .biYPelsPerMeter = 0, .biClrUsed = 16, .biClrImportant = 16},
         {.pixelDataOffset = 54, .paletteOffset = 54, .paletteCount = 16, .entryBytes = 4}},
        {"65536 colours used: the count keeps the low 16 bits",
         bmp([](BmpFile& f) { f.width = 1; f.height = 1; f.bitCount = 8; f.clrUsed = 65536; }),
         {.biSize = 40, .biWidth = 1, .biHeight = 1, .biPlanes = 1, .biBitCount = 8, .biCompression = BI_RGB,
          .biSizeImage = 4, .biXPelsPerMeter = 0, .biYPelsPerMeter = 0, .biClrUsed = 65536,
          .biClrImportant = 65536},
         {.pixelDataOffset = 54, .paletteOffset = 54, .paletteCount = 0, .entryBytes = 4}},
        {"important colours kept when given",
         bmp([](BmpFile& f) { f.width = 1; f.height = 1; f.bitCount = 8; f.clrImportant = 7; }),
         {.biSize = 40, .biWidth = 1, .biHeight = 1, .biPlanes = 1, .biBitCount = 8, .biCompression = BI_RGB,
          .biSizeImage = 4, .biXPelsPerMeter = 0, .biYPelsPerMeter = 0, .biClrUsed = 256, .biClrImportant = 7},
         {.pixelDataOffset = 54, .paletteOffset = 54, .paletteCount = 256, .entryBytes = 4}},
        {"colour default shifts by the depth modulo 32: 32 bits",
         bmp([](BmpFile& f) { f.width = 1; f.height = 1; f.bitCount = 32; }),
         {.biSize = 40, .biWidth = 1, .biHeight = 1, .biPlanes = 1, .biBitCount = 32, .biCompression = BI_RGB,
          .biSizeImage = 4, .biXPelsPerMeter = 0, .biYPelsPerMeter = 0, .biClrUsed = 1, .biClrImportant = 1},
         {.pixelDataOffset = 54, .paletteOffset = 54, .paletteCount = 1, .entryBytes = 4}},
        {"colour default: 33 bits",
         bmp([](BmpFile& f) { f.width = 1; f.height = 1; f.bitCount = 33; }),
         {.biSize = 40, .biWidth = 1, .biHeight = 1, .biPlanes = 1, .biBitCount = 33, .biCompression = BI_RGB,
          .biSizeImage = 8, .biXPelsPerMeter = 0, .biYPelsPerMeter = 0, .biClrUsed = 2, .biClrImportant = 2},
         {.pixelDataOffset = 54, .paletteOffset = 54, .paletteCount = 2, .entryBytes = 4}},
        {"colour default: 0 bits",
         bmp([](BmpFile& f) { f.width = 1; f.height = 1; f.bitCount = 0; }),
         {.biSize = 40, .biWidth = 1, .biHeight = 1, .biPlanes = 1, .biBitCount = 0, .biCompression = BI_RGB,
          .biSizeImage = 0, .biXPelsPerMeter = 0, .biYPelsPerMeter = 0, .biClrUsed = 1, .biClrImportant = 1},
         {.pixelDataOffset = 54, .paletteOffset = 54, .paletteCount = 1, .entryBytes = 4}},
        {"size default 1-bit 1 x 1", bmp([](BmpFile& f) { f.width = 1; f.height = 1; f.bitCount = 1; }),
         {.biSize = 40, .biWidth = 1, .biHeight = 1, .biPlanes = 1, .biBitCount = 1, .biCompression = BI_RGB,
          .biSizeImage = 4, .biXPelsPerMeter = 0, .biYPelsPerMeter = 0, .biClrUsed = 2, .biClrImportant = 2},
         {.pixelDataOffset = 54, .paletteOffset = 54, .paletteCount = 2, .entryBytes = 4}},
        {"size default 24-bit 3 x 2", bmp([](BmpFile& f) { f.width = 3; f.height = 2; f.bitCount = 24; }),
         {.biSize = 40, .biWidth = 3, .biHeight = 2, .biPlanes = 1, .biBitCount = 24, .biCompression = BI_RGB,
          .biSizeImage = 24, .biXPelsPerMeter = 0, .biYPelsPerMeter = 0, .biClrUsed = 0, .biClrImportant = 0},
         {.pixelDataOffset = 54, .paletteOffset = 54, .paletteCount = 0, .entryBytes = 4}},
        {"size default top-down 3 x -2 is -24",
         bmp([](BmpFile& f) { f.width = 3; f.height = -2; f.bitCount = 24; }),
         {.biSize = 40, .biWidth = 3, .biHeight = -2, .biPlanes = 1, .biBitCount = 24, .biCompression = BI_RGB,
          .biSizeImage = 0xFFFFFFE8u, .biXPelsPerMeter = 0, .biYPelsPerMeter = 0, .biClrUsed = 0,
          .biClrImportant = 0},
         {.pixelDataOffset = 54, .paletteOffset = 54, .paletteCount = 0, .entryBytes = 4}},
        // (-64 + 31) / 32 truncates to -1, not down to -2.
        {"size default divides toward zero", bmp([](BmpFile& f) { f.width = -64; f.height = 1; f.bitCount = 1; }),
         {.biSize = 40, .biWidth = -64, .biHeight = 1, .biPlanes = 1, .biBitCount = 1, .biCompression = BI_RGB,
          .biSizeImage = 0xFFFFFFFCu, .biXPelsPerMeter = 0, .biYPelsPerMeter = 0, .biClrUsed = 2,
          .biClrImportant = 2},
         {.pixelDataOffset = 54, .paletteOffset = 54, .paletteCount = 2, .entryBytes = 4}},
        {"size default wraps at the largest sizes",
         bmp([](BmpFile& f) { f.width = INT32_MAX; f.height = INT32_MAX; f.bitCount = 0xFFFF; }),
         {.biSize = 40, .biWidth = INT32_MAX, .biHeight = INT32_MAX, .biPlanes = 1, .biBitCount = 0xFFFF,
          .biCompression = BI_RGB, .biSizeImage = 0x10001FFCu, .biXPelsPerMeter = 0, .biYPelsPerMeter = 0,
          .biClrUsed = 0x80000000u, .biClrImportant = 0x80000000u},
         {.pixelDataOffset = 54, .paletteOffset = 54, .paletteCount = 0, .entryBytes = 4}},
        {"size default wraps at the most negative width",
         bmp([](BmpFile& f) { f.width = INT32_MIN; f.height = 1; f.bitCount = 0xFFFF; }),
         {.biSize = 40, .biWidth = INT32_MIN, .biHeight = 1, .biPlanes = 1, .biBitCount = 0xFFFF,
          .biCompression = BI_RGB, .biSizeImage = 0x10000004u, .biXPelsPerMeter = 0, .biYPelsPerMeter = 0,
          .biClrUsed = 0x80000000u, .biClrImportant = 0x80000000u},
         {.pixelDataOffset = 54, .paletteOffset = 54, .paletteCount = 0, .entryBytes = 4}},
    };
    TempDir dir;
    // All rows share this path. Each one rewrites the file, so a row must finish with no handle
    // left on it.
    const std::string path = dir.path("header.bmp");
    for (const ReadRow& row : rows) {
        SCOPED_TRACE(row.name);
        writeFile(path, row.file);
        // A new record for each row, because a failure code left in a used one would make the next
        // open count as failed; the refusal test below has a row for that.
        FileRecordBlock record(path);
        ParsedHeader parsed;
        // Fills the output with a pattern that no row expects. A field the reader leaves alone
        // reads as 0xABABABAB or 0xABAB, where a zeroed buffer would hide the omission in the many
        // fields that should be 0.
        std::memset(&parsed, 0xAB, sizeof parsed);
        const int16_t result = readBitmapHeader(record.handle(), &parsed);
        const BITMAPINFOHEADER& have = parsed.info;
        // These checks do not stop the test, so one bad row still reports its record, its offsets
        // and its handle, and the rows after it still run.
        EXPECT_EQ(result, RESULT_OK) << codeText(result);
        // The two extreme rows also fix where the size may wrap. For INT32_MAX squared at 0xFFFF
        // bits, dividing the full product gives 0x3FFFBFFF801; times 4 and the height, cut to 32
        // bits, that is 0x10001FFC. A product cut to 32 bits before the division would end at
        // 0xF0001FFC instead.
        EXPECT_TRUE(sameHeader(have, row.want)) << "have " << text(have) << "\nwant " << text(row.want);
        EXPECT_EQ(stateOf(parsed), row.wantState) << "have " << text(stateOf(parsed)) << "\nwant "
                                                  << text(row.wantState);
        // The record must say closed and the file must really be free. Either check alone could
        // pass while the handle was merely forgotten, or closed but still noted in the record.
        EXPECT_EQ(record.hFile(), HFILE_ERROR);
        EXPECT_TRUE(fileIsFree(path));
    }
}

TEST(BitmapHeader, RefusalsHandOnNothing)
{
    Bytes lowerCase = bmp([](BmpFile&) {});
    lowerCase[0] = 'b';
    lowerCase[1] = 'm';
    Bytes swapped = bmp([](BmpFile&) {});
    swapped[0] = 'M';
    swapped[1] = 'B';

    struct Row {
        const char* name;
        bool fileThere;
        Bytes file;
        int16_t lastResultBefore;
        int16_t want;
    };
    const Row rows[] = {
        {"missing file", false, {}, RESULT_OK, ERR_OPEN_FAILED},
        // The open works; the code an earlier failure left makes it count as failed.
        {"record holding an older failure code", true, bmp([](BmpFile&) {}), ERR_FILE_IO, ERR_OPEN_FAILED},
        {"empty file", true, {}, RESULT_OK, ERR_BAD_FORMAT},
        {"lower-case signature", true, lowerCase, RESULT_OK, ERR_BAD_FORMAT},
        {"signature bytes swapped", true, swapped, RESULT_OK, ERR_BAD_FORMAT},
    };
    TempDir dir;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string path = dir.path(row.fileThere ? "refused.bmp" : "missing.bmp");
        if (row.fileThere) writeFile(path, row.file);
        FileRecordBlock record(path);
        record.setLastResult(row.lastResultBefore);
        ParsedHeader parsed;
        std::memset(&parsed, 0xAB, sizeof parsed);
        const int16_t result = readBitmapHeader(record.handle(), &parsed);
        EXPECT_EQ(result, row.want) << "have " << codeText(result) << ", want " << codeText(row.want);
        BITMAPINFOHEADER zero;
        std::memset(&zero, 0, sizeof zero);
        EXPECT_TRUE(sameHeader(parsed.info, zero)) << "a refused header handed on " << text(parsed.info);
        EXPECT_EQ(stateOf(parsed), NOTHING) << "have " << text(stateOf(parsed));
        EXPECT_EQ(record.hFile(), HFILE_ERROR) << "the record was left open";
        if (row.fileThere) {
            EXPECT_TRUE(fileIsFree(path)) << "a handle on the file is still held";
        }
    }
}

// A file is too short only when it ends inside the 14-byte file header
// (its header size field included), before the 12 bytes of a core header,
// or before min(size, 40) bytes of an info header. Any shorter end reads:
// what is missing reads as 0, and the header is the one the same file gives
// with bytes behind it, only the read ends earlier. The 54 bytes the header
// read asks for are no minimum.
TEST(BitmapHeader, TooShortOnlyWhenTheHeaderItNeedsIsCut)
{
    auto cut = [](Bytes file, size_t size) {
        file.resize(size);
        return file;
    };
    const Bytes core = bmp([](BmpFile& f) { f.headerSize = 12; f.width = 3; f.height = 2; f.bitCount = 4; });
    const Bytes core0 = bmp([](BmpFile& f) { f.headerSize = 0; f.width = 3; f.height = 2; f.bitCount = 1; });
    const Bytes info13 = bmp([](BmpFile& f) { f.headerSize = 13; f.width = 4; f.height = 3; f.bitCount = 8; });
    const Bytes info16 = bmp([](BmpFile& f) { f.headerSize = 16; f.width = 4; f.height = 3; f.bitCount = 8; f.exactHeader = true; });
    const Bytes info40 = bmp([](BmpFile& f) { f.width = 7; f.height = 5; f.bitCount = 24; f.compression = 3; f.clrUsed = 9; });
    const Bytes info108 = bmp([](BmpFile& f) { f.headerSize = 108; f.width = 6; f.height = 2; f.bitCount = 32; });
    // Complete files: a 1 x 1 1-bit file (two 3-byte entries, one 4-byte
    // row), a 2 x 2 24-bit one (two 8-byte rows) and a 2 x 2 1-bit one.
    BmpFile one;
    one.headerSize = 12;
    one.bitCount = 1;
    one.palette = {{0x10, 0x20, 0x30, 0}, {0xE0, 0xD0, 0xC0, 0}};
    one.pixels = {0x80, 0, 0, 0};
    BmpFile deep;
    deep.headerSize = 12;
    deep.width = 2;
    deep.height = 2;
    deep.bitCount = 24;
    deep.pixels = Bytes(16, 0x5A);
    const Bytes core1x1 = buildBmp(one);
    const Bytes core2x2x24 = buildBmp(deep);
    const Bytes core2x2x1 = fixture::simpleBmp(fixture::patternPicture(2, 2, 1), 1, true);
    ASSERT_EQ(core1x1.size(), 36u);
    ASSERT_EQ(core2x2x24.size(), 42u);
    ASSERT_EQ(core2x2x1.size(), 40u);

    struct Row {
        const char* name;
        Bytes file;
        int16_t want;
    };
    const Row rows[] = {
        {"13 bytes: inside the file header", cut(info40, 13), ERR_BAD_FORMAT},
        {"14 bytes: the file header alone", cut(info40, 14), ERR_BAD_FORMAT},
        {"17 bytes: inside the header size field", cut(core, 17), ERR_BAD_FORMAT},
        {"25 bytes: 11 of a core header's 12", cut(core, 25), ERR_BAD_FORMAT},
        {"25 bytes: 11 of a core header's 12, its size 0", cut(core0, 25), ERR_BAD_FORMAT},
        {"26 bytes: a whole core header, nothing behind", cut(core, 26), RESULT_OK},
        {"26 bytes: a core header of size 0", cut(core0, 26), RESULT_OK},
        {"26 bytes: 12 of a 13-byte info header", cut(info13, 26), ERR_BAD_FORMAT},
        {"27 bytes: a whole 13-byte info header", cut(info13, 27), RESULT_OK},
        {"29 bytes: 15 of a 16-byte info header", cut(info16, 29), ERR_BAD_FORMAT},
        {"30 bytes: a whole 16-byte info header", cut(info16, 30), RESULT_OK},
        {"53 bytes: 39 of a 40-byte info header", cut(info40, 53), ERR_BAD_FORMAT},
        {"54 bytes: a 40-byte info header, its masks missing", cut(info40, 54), RESULT_OK},
        {"53 bytes: 39 of a 108-byte header's first 40", cut(info108, 53), ERR_BAD_FORMAT},
        {"54 bytes: a 108-byte header's first 40", cut(info108, 54), RESULT_OK},
        {"36 bytes: a complete 1 x 1 1-bit core file", core1x1, RESULT_OK},
        {"42 bytes: a complete 2 x 2 24-bit core file", core2x2x24, RESULT_OK},
        {"40 bytes: a complete 2 x 2 1-bit core file", core2x2x1, RESULT_OK},
    };
    TempDir dir;
    const std::string path = dir.path("short.bmp");
    const std::string longer = dir.path("longer.bmp");
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        writeFile(path, row.file);
        FileRecordBlock record(path);
        ParsedHeader have;
        std::memset(&have, 0xAB, sizeof have);
        const int16_t result = readBitmapHeader(record.handle(), &have);
        EXPECT_EQ(result, row.want) << "have " << codeText(result) << ", want " << codeText(row.want);
        EXPECT_EQ(record.hFile(), HFILE_ERROR);
        EXPECT_TRUE(fileIsFree(path));
        if (row.want != RESULT_OK) {
            EXPECT_EQ(stateOf(have), NOTHING) << "have " << text(stateOf(have));
            continue;
        }
        // The same bytes with PAD behind them: what the short file does not
        // hold reads as 0, and no field a kind needs is past the end.
        Bytes padded = row.file;
        padded.insert(padded.end(), PAD.begin(), PAD.end());
        writeFile(longer, padded);
        FileRecordBlock longerRecord(longer);
        ParsedHeader want;
        ASSERT_EQ(readBitmapHeader(longerRecord.handle(), &want), RESULT_OK);
        want.readEnd = uint32_t(row.file.size());
        EXPECT_TRUE(sameHeader(have.info, want.info)) << "have " << text(have.info) << "\nwant " << text(want.info);
        EXPECT_EQ(stateOf(have), stateOf(want)) << "have " << text(stateOf(have)) << "\nwant " << text(stateOf(want));
    }
}

}  // namespace
