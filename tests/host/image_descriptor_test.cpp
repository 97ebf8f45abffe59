// SPDX-License-Identifier: MIT
// Descriptor validation (both forms, the order of the rules, the rectangle
// normalisation that stays) and the addressing helper, checked against the
// test host image's own row addressing and, for every descriptor validation
// accepts, by touching the rectangle's first and last bytes in buffers that
// guard pages bound on either side.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "bmp.h"
#include "host/image_descriptor.h"
#include "support/codes.h"
#include "support/host_image.h"

namespace {

// All four edges are inclusive: {3,3,3,3} is one pixel, and 9 is the last valid right edge of an
// image 10 wide. The type serves both for the rectangle handed in and for the one read back from
// the descriptor.
struct Rect {
    uint16_t left, top, right, bottom;
    bool operator==(const Rect& o) const
    {
        return left == o.left && top == o.top && right == o.right && bottom == o.bottom;
    }
};

std::string rectText(const Rect& r)
{
    // Appended piece by piece: g++ 12 misreads "literal" + std::string
    // (-Wrestrict) once the optimiser inlines it.
    std::string s = "{";
    for (int32_t v : {r.left, r.top, r.right, r.bottom}) {
        // A size above 1 means that a number already follows the brace, so the comma goes before
        // each value but the first, as in {3,2,7,9}.
        if (s.size() > 1) s += ",";
        s += std::to_string(v);
    }
    s += "}";
    return s;
}

// One descriptor and what both forms of validation make of it. The table names its fields in
// designated initialisers, which C++ requires in declaration order, so moving a field here means
// reordering the rows too.
struct Case {
    const char* name;
    uint16_t bitCount;
    // Positive widths bound the rectangle by their low 16 bits: 65541 leaves 5, so right 4 passes
    // and 5 is refused. Negative widths are refused outright; the low 16 bits of -65526 are 10,
    // which would otherwise let right 3 through.
    int32_t width;
    // Positive heights also count by their low 16 bits, 65546 giving 10 rows. Negative ones are
    // top-down and count by their full magnitude: the low 16 bits of -2 are 65534 and would admit
    // row 5, those of -65535 are 1 and would refuse row 100. INT32_MIN has no positive counterpart
    // in 32 bits and is refused.
    int32_t height;
    // Defaults to 0, uncompressed, so that only the rows about compression need to name it.
    uint32_t compression = 0;
    // The stride must cover width times depth over 8, computed without wrapping: 100 pixels of 24
    // bits need 300, and 299 is refused. Two rows have strides that match only a wrapped size.
    // 21846 x 3 = 65538 leaves 2 in 16 bits, and 0x20000001 x 8 leaves 8 in 32 bits, which is 1
    // byte.
    uint16_t rowBytes;
    Rect given;
    // Expected of validateImage, which answers 1-bit images with the depth error once the region
    // and compression rules have passed.
    int16_t wantStrict;
    // Expected of validateImageAccepting1Bit. It differs from the strict code only in 1-bit rows
    // that pass the other rules; 4, 16 and 32 bits are refused by both.
    int16_t wantLenient;
    // The rectangle after the call, whatever the code: left and right, and top and bottom, are
    // swapped into order even when a later rule refuses the image.
    Rect wantRect;
};

constexpr int16_t OK = RESULT_OK;
constexpr int16_t REGION = ERR_BAD_REGION;
constexpr int16_t COMPRESSED = ERR_COMPRESSED_TARGET;
constexpr int16_t DEPTH = ERR_BAD_DEPTH;

// Rows that break two rules fix the order: region before compression before depth. So 4-bit RLE
// reports compression, and 4-bit with right 4048 reports the region. Since many causes share the
// region code, most limits come as a pair, the last accepted value and the first refused one. The
// column limit is 32383 for 1 bit and 4047 for the other depths, whatever the bytes per pixel; the
// row limit is 32767. The images in those rows are larger than the limit, so their own edge is not
// what refuses.
const Case CASES[] = {
    // rectangle and normalisation
    {.name = "one pixel inside", .bitCount = 8, .width = 10, .height = 10, .rowBytes = 12,
     .given = {3, 3, 3, 3}, .wantStrict = OK, .wantLenient = OK, .wantRect = {3, 3, 3, 3}},
    {.name = "normalised", .bitCount = 8, .width = 10, .height = 10, .rowBytes = 12,
     .given = {7, 9, 3, 2}, .wantStrict = OK, .wantLenient = OK, .wantRect = {3, 2, 7, 9}},
    {.name = "normalised, then compression fails", .bitCount = 8, .width = 10, .height = 10, .compression = 1,
     .rowBytes = 12, .given = {7, 9, 3, 2}, .wantStrict = COMPRESSED, .wantLenient = COMPRESSED,
     .wantRect = {3, 2, 7, 9}},
    {.name = "normalised, then region fails", .bitCount = 8, .width = 5, .height = 10, .rowBytes = 12,
     .given = {7, 9, 3, 2}, .wantStrict = REGION, .wantLenient = REGION, .wantRect = {3, 2, 7, 9}},
    {.name = "right on the last column", .bitCount = 8, .width = 10, .height = 10, .rowBytes = 12,
     .given = {0, 0, 9, 0}, .wantStrict = OK, .wantLenient = OK, .wantRect = {0, 0, 9, 0}},
    {.name = "right past the last column", .bitCount = 8, .width = 10, .height = 10, .rowBytes = 12,
     .given = {0, 0, 10, 0}, .wantStrict = REGION, .wantLenient = REGION, .wantRect = {0, 0, 10, 0}},
    {.name = "bottom on the last row", .bitCount = 8, .width = 10, .height = 10, .rowBytes = 12,
     .given = {0, 0, 0, 9}, .wantStrict = OK, .wantLenient = OK, .wantRect = {0, 0, 0, 9}},
    {.name = "bottom past the last row", .bitCount = 8, .width = 10, .height = 10, .rowBytes = 12,
     .given = {0, 0, 0, 10}, .wantStrict = REGION, .wantLenient = REGION, .wantRect = {0, 0, 0, 10}},
    // width limits
    {.name = "1-bit right 32383", .bitCount = 1, .width = 32384, .height = 2, .rowBytes = 4048,
     .given = {0, 0, 32383, 1}, .wantStrict = DEPTH, .wantLenient = OK, .wantRect = {0, 0, 32383, 1}},
    {.name = "1-bit right 32384", .bitCount = 1, .width = 40000, .height = 2, .rowBytes = 5000,
     .given = {0, 0, 32384, 1}, .wantStrict = REGION, .wantLenient = REGION, .wantRect = {0, 0, 32384, 1}},
    {.name = "8-bit right 4047", .bitCount = 8, .width = 4048, .height = 2, .rowBytes = 4048,
     .given = {0, 0, 4047, 1}, .wantStrict = OK, .wantLenient = OK, .wantRect = {0, 0, 4047, 1}},
    {.name = "8-bit right 4048", .bitCount = 8, .width = 5000, .height = 2, .rowBytes = 5000,
     .given = {0, 0, 4048, 1}, .wantStrict = REGION, .wantLenient = REGION, .wantRect = {0, 0, 4048, 1}},
    {.name = "24-bit right 4047", .bitCount = 24, .width = 4048, .height = 2, .rowBytes = 12144,
     .given = {0, 0, 4047, 1}, .wantStrict = OK, .wantLenient = OK, .wantRect = {0, 0, 4047, 1}},
    {.name = "24-bit right 4048", .bitCount = 24, .width = 5000, .height = 2, .rowBytes = 15000,
     .given = {0, 0, 4048, 1}, .wantStrict = REGION, .wantLenient = REGION, .wantRect = {0, 0, 4048, 1}},
    // row limit
    {.name = "bottom 32767", .bitCount = 8, .width = 4, .height = 40000, .rowBytes = 4,
     .given = {0, 0, 0, 32767}, .wantStrict = OK, .wantLenient = OK, .wantRect = {0, 0, 0, 32767}},
    {.name = "bottom 32768", .bitCount = 8, .width = 4, .height = 40000, .rowBytes = 4,
     .given = {0, 0, 0, 32768}, .wantStrict = REGION, .wantLenient = REGION, .wantRect = {0, 0, 0, 32768}},
    // stride
    {.name = "24-bit 100 wide, stride 300", .bitCount = 24, .width = 100, .height = 2, .rowBytes = 300,
     .given = {0, 0, 99, 1}, .wantStrict = OK, .wantLenient = OK, .wantRect = {0, 0, 99, 1}},
    {.name = "24-bit 100 wide, stride 299", .bitCount = 24, .width = 100, .height = 2, .rowBytes = 299,
     .given = {0, 0, 99, 1}, .wantStrict = REGION, .wantLenient = REGION, .wantRect = {0, 0, 99, 1}},
    {.name = "1-bit 10 wide, stride 1 (truncated)", .bitCount = 1, .width = 10, .height = 2, .rowBytes = 1,
     .given = {0, 0, 9, 1}, .wantStrict = DEPTH, .wantLenient = OK, .wantRect = {0, 0, 9, 1}},
    {.name = "1-bit 10 wide, stride 0", .bitCount = 1, .width = 10, .height = 2, .rowBytes = 0,
     .given = {0, 0, 9, 1}, .wantStrict = REGION, .wantLenient = REGION, .wantRect = {0, 0, 9, 1}},
    {.name = "row size past 16 bits", .bitCount = 24, .width = 21846, .height = 2, .rowBytes = 2,
     .given = {0, 0, 0, 0}, .wantStrict = REGION, .wantLenient = REGION, .wantRect = {0, 0, 0, 0}},
    {.name = "row size past 32 bits", .bitCount = 8, .width = 0x20000001, .height = 2, .rowBytes = 1,
     .given = {0, 0, 0, 0}, .wantStrict = REGION, .wantLenient = REGION, .wantRect = {0, 0, 0, 0}},
    // compression and depth
    {.name = "1-bit RLE", .bitCount = 1, .width = 16, .height = 2, .compression = 1, .rowBytes = 2,
     .given = {0, 0, 15, 1}, .wantStrict = COMPRESSED, .wantLenient = COMPRESSED, .wantRect = {0, 0, 15, 1}},
    {.name = "4-bit", .bitCount = 4, .width = 16, .height = 2, .rowBytes = 8,
     .given = {0, 0, 15, 1}, .wantStrict = DEPTH, .wantLenient = DEPTH, .wantRect = {0, 0, 15, 1}},
    {.name = "4-bit RLE", .bitCount = 4, .width = 16, .height = 2, .compression = 2, .rowBytes = 8,
     .given = {0, 0, 15, 1}, .wantStrict = COMPRESSED, .wantLenient = COMPRESSED, .wantRect = {0, 0, 15, 1}},
    {.name = "4-bit right 4048", .bitCount = 4, .width = 5000, .height = 2, .rowBytes = 2500,
     .given = {0, 0, 4048, 1}, .wantStrict = REGION, .wantLenient = REGION, .wantRect = {0, 0, 4048, 1}},
    {.name = "16-bit", .bitCount = 16, .width = 16, .height = 2, .rowBytes = 32,
     .given = {0, 0, 15, 1}, .wantStrict = DEPTH, .wantLenient = DEPTH, .wantRect = {0, 0, 15, 1}},
    {.name = "32-bit", .bitCount = 32, .width = 16, .height = 2, .rowBytes = 64,
     .given = {0, 0, 15, 1}, .wantStrict = DEPTH, .wantLenient = DEPTH, .wantRect = {0, 0, 15, 1}},
    // sizes: low 16 bits of positive ones, top-down heights, what cannot be addressed
    {.name = "width's low 16 bits", .bitCount = 1, .width = 65536 + 5, .height = 2, .rowBytes = 8193,
     .given = {0, 0, 4, 1}, .wantStrict = DEPTH, .wantLenient = OK, .wantRect = {0, 0, 4, 1}},
    {.name = "width's low 16 bits, past", .bitCount = 1, .width = 65536 + 5, .height = 2, .rowBytes = 8193,
     .given = {0, 0, 5, 1}, .wantStrict = REGION, .wantLenient = REGION, .wantRect = {0, 0, 5, 1}},
    {.name = "height's low 16 bits", .bitCount = 8, .width = 4, .height = 65536 + 10, .rowBytes = 4,
     .given = {0, 0, 0, 9}, .wantStrict = OK, .wantLenient = OK, .wantRect = {0, 0, 0, 9}},
    {.name = "height's low 16 bits, past", .bitCount = 8, .width = 4, .height = 65536 + 10, .rowBytes = 4,
     .given = {0, 0, 0, 10}, .wantStrict = REGION, .wantLenient = REGION, .wantRect = {0, 0, 0, 10}},
    {.name = "height 0", .bitCount = 8, .width = 4, .height = 0, .rowBytes = 4,
     .given = {0, 0, 0, 0}, .wantStrict = REGION, .wantLenient = REGION, .wantRect = {0, 0, 0, 0}},
    {.name = "top-down, last row", .bitCount = 8, .width = 10, .height = -10, .rowBytes = 12,
     .given = {0, 0, 9, 9}, .wantStrict = OK, .wantLenient = OK, .wantRect = {0, 0, 9, 9}},
    {.name = "top-down, past the last row", .bitCount = 8, .width = 10, .height = -10, .rowBytes = 12,
     .given = {0, 0, 9, 10}, .wantStrict = REGION, .wantLenient = REGION, .wantRect = {0, 0, 9, 10}},
    {.name = "top-down -2: low 16 bits would allow row 5", .bitCount = 8, .width = 10, .height = -2, .rowBytes = 12,
     .given = {0, 5, 0, 5}, .wantStrict = REGION, .wantLenient = REGION, .wantRect = {0, 5, 0, 5}},
    {.name = "top-down -65535: low 16 bits would refuse row 100", .bitCount = 8, .width = 10, .height = -65535,
     .rowBytes = 12, .given = {0, 100, 0, 100}, .wantStrict = OK, .wantLenient = OK, .wantRect = {0, 100, 0, 100}},
    {.name = "height -2147483648", .bitCount = 8, .width = 10, .height = INT32_MIN, .rowBytes = 12,
     .given = {0, 0, 0, 0}, .wantStrict = REGION, .wantLenient = REGION, .wantRect = {0, 0, 0, 0}},
    {.name = "negative width", .bitCount = 8, .width = -10, .height = 10, .rowBytes = 12,
     .given = {0, 0, 0, 0}, .wantStrict = REGION, .wantLenient = REGION, .wantRect = {0, 0, 0, 0}},
    {.name = "negative width with small low 16 bits", .bitCount = 8, .width = -65526, .height = 10, .rowBytes = 12,
     .given = {0, 0, 3, 0}, .wantStrict = REGION, .wantLenient = REGION, .wantRect = {0, 0, 3, 0}},
    {.name = "negative width outranks compression", .bitCount = 8, .width = -10, .height = 10, .compression = 1,
     .rowBytes = 12, .given = {3, 0, 1, 0}, .wantStrict = REGION, .wantLenient = REGION, .wantRect = {1, 0, 3, 0}},
};

}  // namespace

TEST(ValidateImage, RulesInTheirOrderWithTheRectangleNormalised)
{
    // Four bytes serve for images of any claimed size, since validation is expected to judge the
    // header and the rectangle without reading pixels.
    uint8_t pixels[4] = {};
    for (const Case& c : CASES) {
        SCOPED_TRACE(std::string(c.name) + ": " + std::to_string(c.bitCount) + "-bit " + std::to_string(c.width) +
                     " x " + std::to_string(c.height) + ", compression " + std::to_string(c.compression) +
                     ", rowBytes " + std::to_string(c.rowBytes) + ", rect " + rectText(c.given));
        BITMAPINFOHEADER header{};
        header.biSize = 40;
        header.biWidth = c.width;
        header.biHeight = c.height;
        header.biPlanes = 1;
        header.biBitCount = c.bitCount;
        header.biCompression = c.compression;
        // Both forms run on the same header, so this copy shows a write by either of them.
        const BITMAPINFOHEADER headerBefore = header;

        for (bool lenient : {false, true}) {
            // Built afresh for each form, because validation reorders the rectangle in place and
            // the second call would otherwise start from the first one's result.
            ImageDescriptor d{};
            d.bits = pixels;
            d.header = &header;
            d.rowBytes = c.rowBytes;
            d.left = c.given.left;
            d.top = c.given.top;
            d.right = c.given.right;
            d.bottom = c.given.bottom;
            // Nonzero marks in the reserved fields, so that clearing them would show as well as
            // overwriting them.
            d.hostReserved14 = 0x1414;
            d.hostReserved28 = 0x28282828;
            const int16_t want = lenient ? c.wantLenient : c.wantStrict;
            const int16_t have = lenient ? validateImageAccepting1Bit(&d) : validateImage(&d);
            EXPECT_EQ(have, want) << (lenient ? "validateImageAccepting1Bit" : "validateImage") << ": have "
                                  << codeText(have) << ", want " << codeText(want);
            // Read back after refusals too, since the reordering has to stay in the descriptor
            // either way.
            const Rect rect{d.left, d.top, d.right, d.bottom};
            EXPECT_EQ(rect, c.wantRect) << "rect " << rectText(rect) << ", want " << rectText(c.wantRect);
            EXPECT_EQ(d.bits, pixels);
            EXPECT_EQ(d.rowBytes, c.rowBytes);
            EXPECT_EQ(d.hostReserved14, 0x1414);
            EXPECT_EQ(d.hostReserved28, 0x28282828u);
        }
        EXPECT_EQ(std::memcmp(&header, &headerBefore, sizeof header), 0) << "the header was written";
    }
}

// A null header is refused before anything is read through it or changed;
// a null bits passes untested, the rectangle left as it came.
TEST(ValidateImage, NullHeaderAndNullBits)
{
    uint8_t pixels[4] = {};
    struct Row {
        const char* name;
        uint8_t* bits;
        int16_t want;
    };
    // The second row has no header either and still expects RESULT_OK, so the test for null bits
    // has to come before the test for a null header.
    const Row rows[] = {{"null header", pixels, ERR_BAD_REGION}, {"null bits and header", nullptr, RESULT_OK}};
    for (const Row& r : rows) {
        for (bool lenient : {false, true}) {
            SCOPED_TRACE(std::string(r.name) + (lenient ? ", lenient" : ", strict"));
            ImageDescriptor d{};
            d.bits = r.bits;
            d.header = nullptr;
            // Both pairs are given in reverse order on purpose: had the rectangle been normalised
            // before the early return, 7 and 3 would come back swapped.
            d.left = 7;
            d.right = 3;
            d.top = 9;
            d.bottom = 2;
            const int16_t have = lenient ? validateImageAccepting1Bit(&d) : validateImage(&d);
            EXPECT_EQ(have, r.want) << "have " << codeText(have) << ", want " << codeText(r.want);
            EXPECT_EQ(d.left, 7);
            EXPECT_EQ(d.right, 3);
            EXPECT_EQ(d.top, 9);
            EXPECT_EQ(d.bottom, 2);
        }
    }
}

namespace {

struct ImageShape {
    int32_t width;
    int32_t height;   // negative: top-down
    uint16_t bitCount;
};

// Each depth appears in both orientations. The packed rows take 2, 7 and 15 bytes, none a multiple
// of four, so a helper that confused the packed width with a padded stride would go wrong from the
// second row in memory. The 13 pixels at 1 bit also end inside a byte.
const ImageShape SHAPES[] = {
    {13, 5, 1}, {13, -5, 1}, {7, 4, 8}, {7, -4, 8}, {5, 3, 24}, {5, -3, 24},
};

std::string shapeText(const ImageShape& s)
{
    return std::to_string(s.bitCount) + "-bit " + std::to_string(s.width) + " x " + std::to_string(s.height);
}

}  // namespace

// Every pixel of both orientations lands where the test host image puts it,
// and one row up is one hostRowStepUp away.
TEST(HostPixelAddress, MatchesTheHostImageInBothOrientations)
{
    for (const ImageShape& s : SHAPES) {
        SCOPED_TRACE(shapeText(s));
        HostImage img(s.width, s.height, s.bitCount);
        // A count without sign: row 0 is the top of the picture in both orientations, so the loop
        // is the same for heights 5 and -5.
        const uint32_t rows = uint32_t(img.rows());
        for (uint32_t y = 0; y < rows; ++y) {
            for (uint32_t x = 0; x < uint32_t(s.width); ++x) {
                // The byte that holds the pixel: multiplying before dividing puts column 12 of a
                // 1-bit row in byte 1, and column 3 of a 24-bit row at byte 9.
                const uint8_t* want = img.row(y) + size_t(x) * s.bitCount / 8;
                ASSERT_EQ(hostPixelAddress(img.desc, y, x), want) << "row " << y << " column " << x;
            }
            // Row 0 has no row above it. For the others the step carries its own sign: in a
            // bottom-up image the row above lies at the higher address, in a top-down one at the
            // lower.
            if (y > 0) {
                ASSERT_EQ(hostPixelAddress(img.desc, y, 0) + hostRowStepUp(img.desc),
                          hostPixelAddress(img.desc, y - 1, 0))
                    << "row " << y;
            }
        }
    }
}

// A host image taller than 65535 rows: rows are placed by the whole height,
// not its low 16 bits. One byte a row, so the buffer stays small; the guard
// page behind it catches a row placed past the end.
TEST(HostPixelAddress, UsesTheWholeHeight)
{
    struct Row {
        int32_t height;
        uint32_t y;
        // Distance from the start of the buffer. At one byte a row it equals the row's place in
        // memory: height - 1 - y when bottom-up, so 70000 - 1 - 4463 = 65536, and simply y when
        // top-down.
        size_t wantOffset;
    };
    // Row 4463 is the last one the low 16 bits of 70000 admit, and 32767 is the last row
    // validation accepts at all, so each height is tried at both ends of its usable range.
    const Row rows[] = {
        // 70000 rows bottom-up: the low 16 bits (4464) bound the rectangle,
        // the whole height places the rows.
        {70000, 0, 69999}, {70000, 4463, 70000 - 1 - 4463}, {-70000, 0, 0}, {-70000, 32767, 32767},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE("height " + std::to_string(r.height) + ", row " + std::to_string(r.y));
        // Eight 1-bit pixels fill one byte, which makes a stride of 1 sufficient.
        HostImage img(8, r.height, 1, 1);
        img.setRect(0, uint16_t(r.y), 7, uint16_t(r.y));
        const int16_t code = validateImageAccepting1Bit(&img.desc);
        ASSERT_EQ(code, RESULT_OK) << codeText(code);
        // Column 7 is still in byte 0 of its row, so the column adds nothing to the offset.
        uint8_t* at = hostPixelAddress(img.desc, r.y, 7);
        // An address before the buffer would give a negative difference, which becomes a huge
        // size_t and fails the comparison too.
        EXPECT_EQ(size_t(at - img.desc.bits), r.wantOffset);
        *at = 0x5A;   // inside the buffer, or the guard page ends the test
    }
}

// Whatever validation accepts stays inside the host's buffer: for each
// accepted rectangle the first byte of its top-left pixel and the last byte
// of its bottom-right and top-right pixels are written, in buffers bounded by
// a guard page after them and, in a second image, before them.
TEST(HostPixelAddress, AcceptedRectanglesStayInsideTheBuffer)
{
    struct Shape {
        int32_t width, height;
        uint16_t bitCount;
        uint16_t rowBytes;   // 0: the 4-byte-aligned stride
    };
    // Explicit strides equal the packed row size, such as 7 bytes for 7 pixels of 8 bits or 15 for
    // 5 of 24, so no padding can hide a write past a row's end. The widths 32384 and 4048 put the
    // last column exactly on the column limit.
    const Shape shapes[] = {
        {13, 5, 1, 0},      {13, -5, 1, 0},      {32384, 3, 1, 4048}, {32384, -3, 1, 4048},
        {7, 4, 8, 7},       {7, -4, 8, 7},       {4048, 2, 24, 12144}, {4048, -2, 24, 12144},
        {5, 3, 24, 15},     {5, -3, 24, 15},     {9, 1, 8, 9},        {9, -1, 8, 9},
    };
    for (const Shape& s : shapes) {
        // A guard page bounds one side of a buffer at a time, so each shape is built twice to
        // catch both overruns and underruns.
        for (GuardSide side : {GuardSide::After, GuardSide::Before}) {
            HostImage img(s.width, s.height, s.bitCount, s.rowBytes, side);
            const uint32_t rows = uint32_t(img.rows());
            const uint16_t wMax = uint16_t(s.width - 1), hMax = uint16_t(rows - 1);
            // Rectangles at, inside and just past the image's edges.
            const uint16_t columns[] = {0, uint16_t(wMax / 2), wMax, uint16_t(wMax + 1)};
            // The last two entries are one and two rows past the bottom edge. For an image one row
            // high the first three are all 0, which merely repeats a case.
            const uint16_t rowsAt[] = {0, uint16_t(hMax / 2), hMax, uint16_t(hMax + 1), uint16_t(rows + 1)};
            for (uint16_t right : columns) {
                for (uint16_t bottom : rowsAt) {
                    SCOPED_TRACE(std::to_string(s.bitCount) + "-bit " + std::to_string(s.width) + " x " +
                                 std::to_string(s.height) + ", right " + std::to_string(right) + ", bottom " +
                                 std::to_string(bottom) +
                                 (side == GuardSide::After ? ", guard after" : ", guard before"));
                    img.setRect(0, 0, right, bottom);
                    // The image's edges alone decide here, because the widths and heights chosen
                    // stay within the fixed column and row limits.
                    const bool inside = right <= wMax && bottom <= hMax;
                    const int16_t code = validateImageAccepting1Bit(&img.desc);
                    ASSERT_EQ(code == RESULT_OK, inside) << codeText(code);
                    // A refused rectangle must not be addressed: its corners may lie outside the
                    // buffer, and the writes below would hit the guard page.
                    if (code != RESULT_OK) continue;
                    // A 24-bit pixel takes three bytes, so its last one is 2 past its address:
                    // column 4 of a 5-pixel row starts at byte 12 and ends at 14, the last of the
                    // 15-byte stride. At 1 and 8 bits the address is already that of the last
                    // byte. The writes below reach the four corners, so the first and last rows in
                    // memory are both touched whichever way up the image is.
                    const uint32_t lastByte = s.bitCount == 24 ? 2 : 0;
                    *hostPixelAddress(img.desc, 0, 0) = 1;
                    *(hostPixelAddress(img.desc, bottom, right) + lastByte) = 2;
                    *(hostPixelAddress(img.desc, 0, right) + lastByte) = 3;
                    *hostPixelAddress(img.desc, bottom, 0) = 4;
                }
            }
        }
    }
}
