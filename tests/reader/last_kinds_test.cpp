// SPDX-License-Identifier: MIT
// last_kinds_test.cpp - RLE24 and Huffman 1D files (64-byte OS/2 2.x
// headers) and 64-bit linear-light files through READBITMAP's reader: whole
// pictures into every host depth that takes them, rectangles smaller and
// larger than the file, the escapes and codes that end rows early, data cut
// short, malformed codes, and the refusals. Host images sit against guard
// pages with the tightest stride; files come from the fixture writer, the
// expected pixels from the pictures or the reference models.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "format/bmp_file_layout.h"
#include "reader/pixel_reader.h"
#include "support/kind_references.h"
#include "tests/reader/pixel_reader_harness.h"

using namespace harness;
using fixture::BmpFile;
using fixture::RleStream;

namespace {

// A 24-bit picture whose pixels differ from the host's fill and from black.
Picture colourPicture(int32_t width, int32_t height, uint32_t seed)
{
    // The pixels follow from the arguments, so a case that calls this again with the same size and
    // seed expects the same picture.
    return fixture::patternPicture(width, height, 24, seed);
}

// The picture of a Huffman file as a 24-bit host sees it: index 0 white,
// 1 black (the fixture's palette).
Picture throughPalette(const Picture& bits)
{
    // Works on a copy, so the caller keeps the 0 and 1 indices for the 1-bit and 8-bit hosts. Any
    // value other than 0 counts as black.
    Picture p = bits;
    for (uint32_t& v : p.px) v = v != 0 ? 0x000000u : 0xFFFFFFu;
    return p;
}

// ---- RLE24 -------------------------------------------------------------------

TEST(LastKinds, Rle24PicturesIntoRectangles)
{
    struct Case {
        const char* name;
        int32_t width, height;
        HostImageShape host;
    };
    // The rectangle runs from column 3 to 20 and row 2 to 8 of a 40 x 9 image, while the file that
    // goes into it is 60 x 20. It is therefore cut on both axes, and the columns and rows outside
    // the rectangle must keep their fill.
    HostImageShape narrow = wholeImage(40, 9, 24);
    narrow.left = 3;
    narrow.right = 20;
    narrow.top = 2;
    narrow.bottom = 8;
    const Case cases[] = {
        {"the whole picture", 37, 11, wholeImage(37, 11, 24)},
        {"a rectangle narrower and lower than the file", 60, 20, narrow},
        {"a file smaller than the image", 5, 3, wholeImage(9, 7, 24)},
        {"one pixel", 1, 1, wholeImage(1, 1, 24)},
        {"10921 pixels, the widest row, into 4048 columns", 10921, 2, wholeImage(4048, 2, 24)},
    };
    // One reader serves the cases in turn, so a wide file is followed by nothing smaller only
    // because it stands last; the small cases already run after larger ones.
    Reader reader;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Picture pic = colourPicture(c.width, c.height, uint32_t(c.width + c.height));
        // Both images start from the same shape and fill. Only the picture is placed into the
        // expected one, so the comparison also catches a write outside the rectangle or past the
        // file's edge.
        HostImage have = makeImage(c.host);
        HostImage want = makeImage(c.host);
        placePicture(want, pic);
        ProgressLog log;
        const int16_t result = reader.read(fixture::rle24Bmp(pic), have, &log);
        EXPECT_EQ(result, RESULT_OK) << codeText(result);
        EXPECT_TRUE(sameImage(have, want));
        EXPECT_EQ(have.desc.paletteEntries, 0) << "RLE24 files have no palette";
    }
}

// Two kinds of gap are told apart. Pixels skipped inside a row that gets stored become black,
// while rows the codes never reach, or do not finish, keep the host's pixels. In the delta case
// one red pixel leaves the position at column 1; delta(2, 1) moves it to column 3 of the next row,
// so columns 1 to 5 of the first row and 0 to 2 of the second are black.
TEST(LastKinds, Rle24EscapesLeaveBlack)
{
    const uint32_t red = 0xFF0000, green = 0x00FF00, blue = 0x0000FF;
    struct Case {
        const char* name;
        Bytes codes;
        // Rows from the bottom (file order), 6 pixels each, 0xRRGGBB; -1: the
        // host's own pixel.
        std::vector<std::vector<int64_t>> want;
        int16_t wantResult;
    };
    // The table's elements are signed and wider than a colour, so -1 cannot be mistaken for any
    // 0xRRGGBB value, black included.
    const int64_t H = -1;
    // The last three cases turn on which check comes first. After 2 green pixels, the run code {9,
    // 0x11, 0x22} would reach column 11 of 6, but its third colour byte is missing, so the read
    // ends as the end of the data. For the absolute run {0, 9, ...} the count alone decides: 9
    // pixels do not fit, and it is malformed even though its data is cut short too.
    const Case cases[] = {
        {"runs and an absolute run with its pad",
         RleStream()
             .run24(2, red)
             .absolute24({green, blue, red})
             .run24(1, blue)
             .endOfLine()
             .run24(6, green)
             .endOfBitmap()
             .bytes(),
         {{red, red, green, blue, red, blue}, {green, green, green, green, green, green}, {H, H, H, H, H, H}},
         RESULT_OK},
        {"end of line early: black to the row's end",
         RleStream().run24(2, red).endOfLine().run24(6, blue).endOfLine().run24(6, blue).endOfBitmap().bytes(),
         {{red, red, 0, 0, 0, 0}, {blue, blue, blue, blue, blue, blue}, {blue, blue, blue, blue, blue, blue}},
         RESULT_OK},
        {"a delta passes over black pixels and a row",
         RleStream().run24(1, red).delta(2, 1).run24(3, green).endOfLine().run24(6, blue).endOfBitmap().bytes(),
         {{red, 0, 0, 0, 0, 0}, {0, 0, 0, green, green, green}, {blue, blue, blue, blue, blue, blue}},
         RESULT_OK},
        {"end of bitmap: the rest keeps the host's",
         RleStream().run24(3, red).endOfBitmap().bytes(),
         {{red, red, red, 0, 0, 0}, {H, H, H, H, H, H}, {H, H, H, H, H, H}},
         RESULT_OK},
        {"a run past the row is malformed, the rows before it stay",
         RleStream().run24(6, red).endOfLine().run24(7, green).bytes(),
         {{red, red, red, red, red, red}, {H, H, H, H, H, H}, {H, H, H, H, H, H}},
         ERR_BAD_COMPRESSION},
        {"codes cut inside the second row: that row is not stored",
         RleStream().run24(6, red).endOfLine().run24(2, green).raw({3, 0x11}).bytes(),
         {{red, red, red, red, red, red}, {H, H, H, H, H, H}, {H, H, H, H, H, H}},
         RESULT_OK},
        {"a run code cut short whose count overruns the row: the end of the data",
         RleStream().run24(6, red).endOfLine().run24(2, green).raw({9, 0x11, 0x22}).bytes(),
         {{red, red, red, red, red, red}, {H, H, H, H, H, H}, {H, H, H, H, H, H}},
         RESULT_OK},
        {"an absolute run whose count overruns the row is malformed, cut short or not",
         RleStream().run24(6, red).endOfLine().raw({0, 9, 0x11, 0x22}).bytes(),
         {{red, red, red, red, red, red}, {H, H, H, H, H, H}, {H, H, H, H, H, H}},
         ERR_BAD_COMPRESSION},
    };
    Reader reader;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const HostImageShape s = wholeImage(6, 3, 24);
        HostImage have = makeImage(s);
        HostImage want = makeImage(s);
        // The table lists rows in file order, bottom first, while the image counts from the top: j
        // = 0 goes to row 2 and j = 2 to row 0. Entries of -1 are skipped, which leaves the fill
        // that the host image has as well.
        for (uint32_t j = 0; j < 3; ++j) {
            for (uint32_t x = 0; x < 6; ++x) {
                if (c.want[j][x] >= 0) want.setPixel(x, 2 - j, uint32_t(c.want[j][x]));
            }
        }
        const int16_t result = reader.read(fixture::rle24Bmp(6, 3, c.codes), have);
        EXPECT_EQ(result, c.wantResult) << "have " << codeText(result) << ", want " << codeText(c.wantResult);
        EXPECT_TRUE(sameImage(have, want));
    }
}

// A row takes as many pixels as its padded bytes hold whole, as RLE8 and
// RLE4 rows do: a width of 3 pads to 12 bytes, room for 4 pixels, of which
// the host gets the file's 3; a width of 7 pads to 24, room for 8.
TEST(LastKinds, Rle24RowsTakeTheirPaddedCapacity)
{
    const uint32_t red = 0xFF0000, blue = 0x0000FF;
    struct Case {
        const char* name;
        int32_t width;
        uint8_t run;
        int16_t want;
    };
    // Each width is tried at its capacity and one pixel beyond. Width 6 shows that only whole
    // pixels count: its 18 bytes pad to 20, and the 2 bytes left over hold no seventh pixel, so a
    // run of 7 is already malformed.
    const Case cases[] = {
        {"width 3, a run of 4", 3, 4, RESULT_OK},
        {"width 3, a run of 5", 3, 5, ERR_BAD_COMPRESSION},
        {"width 7, a run of 8", 7, 8, RESULT_OK},
        {"width 7, a run of 9", 7, 9, ERR_BAD_COMPRESSION},
        {"width 6, a run of 6 (no pad pixel)", 6, 6, RESULT_OK},
        {"width 6, a run of 7", 6, 7, ERR_BAD_COMPRESSION},
    };
    Reader reader;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const HostImageShape s = wholeImage(c.width, 2, 24);
        HostImage have = makeImage(s);
        HostImage want = makeImage(s);
        for (uint32_t x = 0; x < uint32_t(c.width); ++x) want.setPixel(x, 1, blue);
        // Row 0 is the file's second row. An accepted run fills it with red, and the pad pixel is
        // dropped; a refused run must leave the whole row as the host had it, not only the pixels
        // past the width. The blue row before it stays either way.
        if (c.want == RESULT_OK) {
            for (uint32_t x = 0; x < uint32_t(c.width); ++x) want.setPixel(x, 0, red);
        }
        const Bytes codes = RleStream().run24(uint8_t(c.width), blue).endOfLine().run24(c.run, red).endOfBitmap().bytes();
        const int16_t result = reader.read(fixture::rle24Bmp(c.width, 2, codes), have);
        EXPECT_EQ(result, c.want) << "have " << codeText(result) << ", want " << codeText(c.want);
        EXPECT_TRUE(sameImage(have, want));
    }
}

// ---- Huffman 1D ----------------------------------------------------------------

TEST(LastKinds, HuffmanPicturesIntoEveryHostDepth)
{
    // With every marker switched off, nothing in the stream separates the rows. The reader can
    // find the end of a row only by adding up its runs until they reach the width.
    fixture::T4Layout bare;
    bare.eolBeforeFirst = false;
    bare.eolAfterRows = false;
    bare.rtc = false;
    fixture::T4Layout filled;
    filled.fillZeros = 5;
    fixture::T4Layout aligned;
    aligned.alignEols = true;
    struct Case {
        const char* name;
        int32_t width, height;
        fixture::T4Layout layout;
    };
    // In this coding a run of 64 pixels or more needs a make-up code for the multiple of 64 and
    // then a terminating code for the rest: 200 pixels are 192 + 8. The wide case gives runs room
    // to grow that long.
    const Case cases[] = {
        {"EOLs before the first row, behind each, six at the end", 97, 13, fixture::T4Layout{}},
        {"no EOL at all", 64, 9, bare},
        {"fill zeros before every EOL", 33, 7, filled},
        {"EOLs ending on byte boundaries", 8, 5, aligned},
        {"rows of 3000 pixels: make-up codes", 3000, 4, fixture::T4Layout{}},
    };
    Reader reader;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Picture pic = fixture::realisticPicture(c.width, c.height, 1, 5);
        const Bytes file = fixture::huffmanBmp(pic, c.layout);
        for (const uint16_t hostBits : {uint16_t(1), uint16_t(8), uint16_t(24)}) {
            SCOPED_TRACE(std::to_string(hostBits) + "-bit image");
            const HostImageShape s = wholeImage(c.width, c.height, hostBits);
            HostImage have = makeImage(s);
            HostImage want = makeImage(s);
            // Hosts of 1 and 8 bits receive the palette indices as they are. A 24-bit host has no
            // use for indices and gets the colours they stand for, yet the palette entry count
            // checked below is 2 for it too.
            placePicture(want, hostBits == 24 ? throughPalette(pic) : pic);
            ProgressLog log;
            const int16_t result = reader.read(file, have, &log);
            EXPECT_EQ(result, RESULT_OK) << codeText(result);
            EXPECT_TRUE(sameImage(have, want));
            EXPECT_EQ(log.percents, progressFor(uint32_t(c.height)));
            EXPECT_EQ(have.desc.paletteEntries, 2) << "the palette is delivered";
        }
    }
}

// The runs of a picture row, white first, alternating (a row that starts
// black starts with a white run of 0).
std::vector<uint32_t> runsOf(const Picture& pic, int32_t y)
{
    // The pixels 1, 1, 0 give {0, 2, 1}: the first pixel already differs from white, so an empty
    // white run is pushed before the black one. The last run is pushed after the loop because no
    // colour change closes it. The runs add up to the row's width, which the fault cases rely on
    // when they alter the last one.
    std::vector<uint32_t> runs;
    bool black = false;
    uint32_t n = 0;
    for (int32_t x = 0; x < pic.width; ++x) {
        const bool b = pic.at(x, y) != 0;
        if (b != black) {
            runs.push_back(n);
            n = 0;
            black = b;
        }
        ++n;
    }
    runs.push_back(n);
    return runs;
}

// A bad code, a row whose runs overshoot the width, and data that ends inside
// a row: the rows before stay; the first two end the read as malformed, the
// last as the end of the data.
TEST(LastKinds, HuffmanFaultsKeepTheRowsBefore)
{
    const int32_t width = 40, height = 6;
    const Picture pic = fixture::realisticPicture(width, height, 1, 8);
    // The first three rows of the file (the picture's bottom three).
    fixture::T4Stream three;
    // Rows go into the stream bottom first, here y = 5, 4 and 3. The three fault streams are
    // copies of this one, so they differ only from the fourth row on.
    for (int32_t y = height - 1; y >= height - 3; --y) three.row(runsOf(pic, y));
    std::vector<uint32_t> fourth = runsOf(pic, height - 4);

    fixture::T4Stream badCode = three;
    // The 16 zero bits behind the bad code keep it from being the last thing in the stream, so the
    // case shows a malformed code and not data that ran out.
    badCode.bits(0x01, 9).bits(0, 16);  // eight zeros and a one: in no table
    fixture::T4Stream overshoot = three;
    std::vector<uint32_t> longer = fourth;
    longer.back() += 1;  // one pixel more than the width
    // The fourth row's runs now total 41 for a width of 40. Another complete row follows, so the
    // overshoot is met with data still to come.
    overshoot.row(longer).row(runsOf(pic, height - 5));
    fixture::T4Stream cut = three;
    std::vector<uint32_t> shorter(fourth.begin(), fourth.end() - 1);
    cut.row(shorter);  // the row's last run is missing: the data ends in it

    struct Case {
        const char* name;
        Bytes stream;
        int16_t wantResult;
    };
    const Case cases[] = {
        {"a code in no table", badCode.bytes(), ERR_BAD_COMPRESSION},
        {"runs past the width", overshoot.bytes(), ERR_BAD_COMPRESSION},
        {"the data ends inside the fourth row", cut.bytes(), RESULT_OK},
    };
    Reader reader;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const HostImageShape s = wholeImage(width, height, 8);
        HostImage have = makeImage(s);
        HostImage want = makeImage(s);
        // Only y = 5, 4 and 3 are expected. The fourth row must not show up in part, although its
        // first runs decode properly in the cut case; a 64-bit row cut short behaves differently
        // and keeps its whole pixels.
        for (int32_t j = 0; j < 3; ++j) {
            const int32_t y = height - 1 - j;
            for (int32_t x = 0; x < width; ++x) want.setPixel(uint32_t(x), uint32_t(y), pic.at(x, y));
        }
        const int16_t result = reader.read(fixture::huffmanBmp(width, height, c.stream), have);
        EXPECT_EQ(result, c.wantResult) << "have " << codeText(result) << ", want " << codeText(c.wantResult);
        EXPECT_TRUE(sameImage(have, want));
    }
}

// ---- 64-bit --------------------------------------------------------------------

std::vector<fixture::Deep64> deepPixels(int32_t width, int32_t height, uint32_t seed)
{
    std::vector<fixture::Deep64> out;
    // The sequence depends on the seed alone, and unsigned arithmetic wraps in a defined way, so a
    // failing case fails with the same pixels on each run.
    uint32_t x = seed * 2654435761u + 1;
    for (int32_t i = 0; i < width * height; ++i) {
        // The lambda holds x by reference, so each call moves the sequence on. Its return
        // statements must all have the same type, which is why the computed values are cast to
        // int16_t.
        auto next = [&x] {
            x = x * 1103515245u + 12345u;
            // Mostly 0..1.0, some below 0 and above 1.0, some at 1.0 exactly.
            const uint32_t r = (x >> 8) % 10000;
            // By range of r: 0 to 299 gives -1 to -300; 9701 to 9999 gives 8232 to 20152, which
            // still fits int16_t; 9601 to 9700 gives exactly 1.0; and 300 to 9600 scales to 256 to
            // 8192. The product r * 8192 stays below 2^32.
            if (r < 300) return int16_t(-int32_t(r) - 1);
            if (r > 9700) return int16_t(8192 + int32_t(r - 9700) * 40);
            if (r > 9600) return fixture::DEEP64_ONE;
            return int16_t((r * 8192) / 9600);
        };
        // A braced list is evaluated from left to right, so the four components are drawn in a
        // fixed order. Plain function arguments would not promise that.
        out.push_back({next(), next(), next(), next()});
    }
    return out;
}

Picture deepPicture(int32_t width, int32_t height, const std::vector<fixture::Deep64>& px)
{
    // The expected colours come from the reference transfer function, not from the reader's own
    // code. Blue goes into the low byte and red into the third, giving 0xRRGGBB; the fourth
    // component has no part in the result. The pixels must be in picture order, top row first.
    Picture p;
    p.width = width;
    p.height = height;
    for (const fixture::Deep64& d : px) {
        p.px.push_back(uint32_t(reference::srgbOfLinear(d.b)) | uint32_t(reference::srgbOfLinear(d.g)) << 8 |
                       uint32_t(reference::srgbOfLinear(d.r)) << 16);
    }
    return p;
}

TEST(LastKinds, SixtyFourBitPicturesThroughTheTransferFunction)
{
    struct Case {
        const char* name;
        int32_t width, height;
        HostImageShape host;
    };
    HostImageShape part = wholeImage(30, 8, 24);
    part.left = 7;
    part.right = 25;
    part.top = 1;
    part.bottom = 6;
    const Case cases[] = {
        {"the whole picture", 23, 9, wholeImage(23, 9, 24)},
        {"a rectangle inside a larger image", 40, 12, part},
        {"top-down", 11, -5, wholeImage(11, 5, 24)},
        // 9000 pixels: 72000-byte rows, streamed through the read area.
        {"rows wider than the read area, into 4048 columns", 9000, 3, wholeImage(4048, 3, 24)},
    };
    Reader reader;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A negative height marks a top-down file, so -5 means 5 rows. The pixel generator and the
        // expected picture need the positive count, while the file writer gets the signed one. The
        // pixels are in picture order in both cases.
        const int32_t rows = c.height < 0 ? -c.height : c.height;
        const std::vector<fixture::Deep64> px = deepPixels(c.width, rows, uint32_t(c.width));
        HostImage have = makeImage(c.host);
        HostImage want = makeImage(c.host);
        placePicture(want, deepPicture(c.width, rows, px));
        const int16_t result = reader.read(fixture::deep64Bmp(c.width, c.height, px), have);
        EXPECT_EQ(result, RESULT_OK) << codeText(result);
        EXPECT_TRUE(sameImage(have, want));
        EXPECT_EQ(have.desc.paletteEntries, 0) << "64-bit files deliver no palette";
    }
}

// A 64-bit row the data ends inside stores the whole pixels it holds.
TEST(LastKinds, SixtyFourBitRowCutShort)
{
    const std::vector<fixture::Deep64> px = deepPixels(5, 2, 3);
    Bytes file = fixture::deep64Bmp(5, 2, px);
    // A row is 5 x 8 = 40 bytes and the top row comes last in the file. Taking 40 off and adding
    // 21 back leaves pixels 0 and 1 whole and 5 of the 8 bytes of pixel 2, which must be dropped.
    // Columns 2 to 4 keep the host's fill.
    file.resize(file.size() - 40 + 8 * 2 + 5);  // the top row: two pixels and 5 bytes
    const HostImageShape s = wholeImage(5, 2, 24);
    HostImage have = makeImage(s);
    HostImage want = makeImage(s);
    const Picture pic = deepPicture(5, 2, px);
    for (int32_t x = 0; x < 5; ++x) want.setPixel(uint32_t(x), 1, pic.at(x, 1));
    for (int32_t x = 0; x < 2; ++x) want.setPixel(uint32_t(x), 0, pic.at(x, 0));
    Reader reader;
    EXPECT_EQ(reader.read(file, have), RESULT_OK);
    EXPECT_TRUE(sameImage(have, want));
}

// ---- refusals --------------------------------------------------------------------

TEST(LastKinds, Refusals)
{
    const Picture colours = colourPicture(4, 3, 1);
    const Picture bits = fixture::realisticPicture(4, 3, 1, 1);
    // The file is built valid and only its height field is then overwritten, so the sign of the
    // height is the one reason for the refusal. The Huffman file below is treated the same way.
    Bytes rle24TopDown = fixture::rle24Bmp(colours);
    fixture::putLE32(rle24TopDown, fixture::off::biHeight, uint32_t(-3));
    Bytes huffmanTopDown = fixture::huffmanBmp(bits);
    fixture::putLE32(huffmanTopDown, fixture::off::biHeight, uint32_t(-3));
    // 10922 pixels take 32766 bytes, which pad to 32768, one more than the limit. One pixel fewer
    // gives 32763, padded to 32764, which the picture test above reads successfully.
    const Bytes rle24TooWide = fixture::rle24Bmp(10922, 1, RleStream().endOfBitmap().bytes());
    const Bytes huffmanTooWide = fixture::huffmanBmp(65536, 1, Bytes(16, 0));
    Bytes deepBitFields = fixture::deep64Bmp(2, 2, deepPixels(2, 2, 1));
    fixture::putLE32(deepBitFields, fixture::off::biCompression, 3);
    struct Case {
        const char* name;
        Bytes file;
        uint16_t hostBits;
        int16_t want;
    };
    const Case cases[] = {
        {"RLE24 into an 8-bit image", fixture::rle24Bmp(colours), 8, ERR_BAD_DEPTH},
        {"RLE24 stored top-down", rle24TopDown, 24, ERR_BAD_COMPRESSION},
        {"RLE24 10922 pixels wide: rows over 32767 bytes", rle24TooWide, 24, ERR_BAD_FORMAT},
        {"Huffman stored top-down", huffmanTopDown, 8, ERR_BAD_COMPRESSION},
        {"Huffman 65536 pixels wide", huffmanTooWide, 1, ERR_BAD_FORMAT},
        {"64-bit into an 8-bit image", fixture::deep64Bmp(2, 2, deepPixels(2, 2, 1)), 8, ERR_BAD_DEPTH},
        {"64-bit with bit fields", deepBitFields, 24, ERR_BAD_COMPRESSION},
    };
    Reader reader;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HostImage have = makeImage(wholeImage(4, 3, c.hostBits));
        // 77 is a marker that no successful read in these tests delivers. A reader that cleared or
        // set the count before refusing the file would be noticed, just as the fill check shows
        // any pixel stored too early.
        have.desc.paletteEntries = 77;
        const int16_t result = reader.read(c.file, have);
        EXPECT_EQ(result, c.want) << "have " << codeText(result) << ", want " << codeText(c.want);
        EXPECT_TRUE(untouched(have, 0xCD));
        EXPECT_EQ(have.desc.paletteEntries, 77);
    }
}

}  // namespace
