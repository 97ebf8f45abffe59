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
        if (s.size() > 1) s += ",";
        s += std::to_string(v);
    }
    s += "}";
    return s;
}

struct Case {
    const char* name;
    uint16_t bitCount;
    int32_t width;
    int32_t height;
    uint32_t compression;
    uint16_t rowBytes;
    Rect given;
    int16_t wantStrict;
    int16_t wantLenient;
    Rect wantRect;
};

constexpr int16_t OK = RESULT_OK;
constexpr int16_t REGION = ERR_BAD_REGION;
constexpr int16_t COMPRESSED = ERR_COMPRESSED_TARGET;
constexpr int16_t DEPTH = ERR_BAD_DEPTH;

const Case CASES[] = {
    // rectangle and normalisation
    {"one pixel inside", 8, 10, 10, 0, 12, {3, 3, 3, 3}, OK, OK, {3, 3, 3, 3}},
    {"normalised", 8, 10, 10, 0, 12, {7, 9, 3, 2}, OK, OK, {3, 2, 7, 9}},
    {"normalised, then compression fails", 8, 10, 10, 1, 12, {7, 9, 3, 2}, COMPRESSED, COMPRESSED, {3, 2, 7, 9}},
    {"normalised, then region fails", 8, 5, 10, 0, 12, {7, 9, 3, 2}, REGION, REGION, {3, 2, 7, 9}},
    {"right on the last column", 8, 10, 10, 0, 12, {0, 0, 9, 0}, OK, OK, {0, 0, 9, 0}},
    {"right past the last column", 8, 10, 10, 0, 12, {0, 0, 10, 0}, REGION, REGION, {0, 0, 10, 0}},
    {"bottom on the last row", 8, 10, 10, 0, 12, {0, 0, 0, 9}, OK, OK, {0, 0, 0, 9}},
    {"bottom past the last row", 8, 10, 10, 0, 12, {0, 0, 0, 10}, REGION, REGION, {0, 0, 0, 10}},
    // width limits
    {"1-bit right 32383", 1, 32384, 2, 0, 4048, {0, 0, 32383, 1}, DEPTH, OK, {0, 0, 32383, 1}},
    {"1-bit right 32384", 1, 40000, 2, 0, 5000, {0, 0, 32384, 1}, REGION, REGION, {0, 0, 32384, 1}},
    {"8-bit right 4047", 8, 4048, 2, 0, 4048, {0, 0, 4047, 1}, OK, OK, {0, 0, 4047, 1}},
    {"8-bit right 4048", 8, 5000, 2, 0, 5000, {0, 0, 4048, 1}, REGION, REGION, {0, 0, 4048, 1}},
    {"24-bit right 4047", 24, 4048, 2, 0, 12144, {0, 0, 4047, 1}, OK, OK, {0, 0, 4047, 1}},
    {"24-bit right 4048", 24, 5000, 2, 0, 15000, {0, 0, 4048, 1}, REGION, REGION, {0, 0, 4048, 1}},
    // row limit
    {"bottom 32767", 8, 4, 40000, 0, 4, {0, 0, 0, 32767}, OK, OK, {0, 0, 0, 32767}},
    {"bottom 32768", 8, 4, 40000, 0, 4, {0, 0, 0, 32768}, REGION, REGION, {0, 0, 0, 32768}},
    // stride
    {"24-bit 100 wide, stride 300", 24, 100, 2, 0, 300, {0, 0, 99, 1}, OK, OK, {0, 0, 99, 1}},
    {"24-bit 100 wide, stride 299", 24, 100, 2, 0, 299, {0, 0, 99, 1}, REGION, REGION, {0, 0, 99, 1}},
    {"1-bit 10 wide, stride 1 (truncated)", 1, 10, 2, 0, 1, {0, 0, 9, 1}, DEPTH, OK, {0, 0, 9, 1}},
    {"1-bit 10 wide, stride 0", 1, 10, 2, 0, 0, {0, 0, 9, 1}, REGION, REGION, {0, 0, 9, 1}},
    {"row size past 16 bits", 24, 21846, 2, 0, 2, {0, 0, 0, 0}, REGION, REGION, {0, 0, 0, 0}},
    {"row size past 32 bits", 8, 0x20000001, 2, 0, 1, {0, 0, 0, 0}, REGION, REGION, {0, 0, 0, 0}},
    // compression and depth
    {"1-bit RLE", 1, 16, 2, 1, 2, {0, 0, 15, 1}, COMPRESSED, COMPRESSED, {0, 0, 15, 1}},
    {"4-bit", 4, 16, 2, 0, 8, {0, 0, 15, 1}, DEPTH, DEPTH, {0, 0, 15, 1}},
    {"4-bit RLE", 4, 16, 2, 2, 8, {0, 0, 15, 1}, COMPRESSED, COMPRESSED, {0, 0, 15, 1}},
    {"4-bit right 4048", 4, 5000, 2, 0, 2500, {0, 0, 4048, 1}, REGION, REGION, {0, 0, 4048, 1}},
    {"16-bit", 16, 16, 2, 0, 32, {0, 0, 15, 1}, DEPTH, DEPTH, {0, 0, 15, 1}},
    {"32-bit", 32, 16, 2, 0, 64, {0, 0, 15, 1}, DEPTH, DEPTH, {0, 0, 15, 1}},
    // sizes: low 16 bits of positive ones, top-down heights, what cannot be addressed
    {"width's low 16 bits", 1, 65536 + 5, 2, 0, 8193, {0, 0, 4, 1}, DEPTH, OK, {0, 0, 4, 1}},
    {"width's low 16 bits, past", 1, 65536 + 5, 2, 0, 8193, {0, 0, 5, 1}, REGION, REGION, {0, 0, 5, 1}},
    {"height's low 16 bits", 8, 4, 65536 + 10, 0, 4, {0, 0, 0, 9}, OK, OK, {0, 0, 0, 9}},
    {"height's low 16 bits, past", 8, 4, 65536 + 10, 0, 4, {0, 0, 0, 10}, REGION, REGION, {0, 0, 0, 10}},
    {"height 0", 8, 4, 0, 0, 4, {0, 0, 0, 0}, REGION, REGION, {0, 0, 0, 0}},
    {"top-down, last row", 8, 10, -10, 0, 12, {0, 0, 9, 9}, OK, OK, {0, 0, 9, 9}},
    {"top-down, past the last row", 8, 10, -10, 0, 12, {0, 0, 9, 10}, REGION, REGION, {0, 0, 9, 10}},
    {"top-down -2: low 16 bits would allow row 5", 8, 10, -2, 0, 12, {0, 5, 0, 5}, REGION, REGION, {0, 5, 0, 5}},
    {"top-down -65535: low 16 bits would refuse row 100", 8, 10, -65535, 0, 12, {0, 100, 0, 100}, OK, OK,
     {0, 100, 0, 100}},
    {"height -2147483648", 8, 10, INT32_MIN, 0, 12, {0, 0, 0, 0}, REGION, REGION, {0, 0, 0, 0}},
    {"negative width", 8, -10, 10, 0, 12, {0, 0, 0, 0}, REGION, REGION, {0, 0, 0, 0}},
    {"negative width with small low 16 bits", 8, -65526, 10, 0, 12, {0, 0, 3, 0}, REGION, REGION, {0, 0, 3, 0}},
    {"negative width outranks compression", 8, -10, 10, 1, 12, {3, 0, 1, 0}, REGION, REGION, {1, 0, 3, 0}},
};

}  // namespace

TEST(ValidateImage, RulesInTheirOrderWithTheRectangleNormalised)
{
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
        const BITMAPINFOHEADER headerBefore = header;

        for (bool lenient : {false, true}) {
            ImageDescriptor d{};
            d.bits = pixels;
            d.header = &header;
            d.rowBytes = c.rowBytes;
            d.left = c.given.left;
            d.top = c.given.top;
            d.right = c.given.right;
            d.bottom = c.given.bottom;
            d.hostReserved14 = 0x1414;
            d.hostReserved28 = 0x28282828;
            const int16_t want = lenient ? c.wantLenient : c.wantStrict;
            const int16_t have = lenient ? validateImageLenient(&d) : validateImage(&d);
            EXPECT_EQ(have, want) << (lenient ? "validateImageLenient" : "validateImage") << ": have "
                                  << codeText(have) << ", want " << codeText(want);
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
    const Row rows[] = {{"null header", pixels, ERR_BAD_REGION}, {"null bits and header", nullptr, RESULT_OK}};
    for (const Row& r : rows) {
        for (bool lenient : {false, true}) {
            SCOPED_TRACE(std::string(r.name) + (lenient ? ", lenient" : ", strict"));
            ImageDescriptor d{};
            d.bits = r.bits;
            d.header = nullptr;
            d.left = 7;
            d.right = 3;
            d.top = 9;
            d.bottom = 2;
            const int16_t have = lenient ? validateImageLenient(&d) : validateImage(&d);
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
        const uint32_t rows = uint32_t(img.rows());
        for (uint32_t y = 0; y < rows; ++y) {
            for (uint32_t x = 0; x < uint32_t(s.width); ++x) {
                const uint8_t* want = img.row(y) + size_t(x) * s.bitCount / 8;
                ASSERT_EQ(hostPixelAddress(img.desc, y, x), want) << "row " << y << " column " << x;
            }
            if (y > 0) {
                ASSERT_EQ(hostPixelAddress(img.desc, y, 0) + hostRowStepUp(img.desc), hostPixelAddress(img.desc, y - 1, 0))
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
        size_t wantOffset;
    };
    const Row rows[] = {
        // 70000 rows bottom-up: the low 16 bits (4464) bound the rectangle,
        // the whole height places the rows.
        {70000, 0, 69999}, {70000, 4463, 70000 - 1 - 4463}, {-70000, 0, 0}, {-70000, 32767, 32767},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE("height " + std::to_string(r.height) + ", row " + std::to_string(r.y));
        HostImage img(8, r.height, 1, 1);
        img.setRect(0, uint16_t(r.y), 7, uint16_t(r.y));
        const int16_t code = validateImageLenient(&img.desc);
        ASSERT_EQ(code, RESULT_OK) << codeText(code);
        uint8_t* at = hostPixelAddress(img.desc, r.y, 7);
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
    const Shape shapes[] = {
        {13, 5, 1, 0},      {13, -5, 1, 0},      {32384, 3, 1, 4048}, {32384, -3, 1, 4048},
        {7, 4, 8, 7},       {7, -4, 8, 7},       {4048, 2, 24, 12144}, {4048, -2, 24, 12144},
        {5, 3, 24, 15},     {5, -3, 24, 15},     {9, 1, 8, 9},        {9, -1, 8, 9},
    };
    for (const Shape& s : shapes) {
        for (GuardSide side : {GuardSide::After, GuardSide::Before}) {
            HostImage img(s.width, s.height, s.bitCount, s.rowBytes, side);
            const uint32_t rows = uint32_t(img.rows());
            const uint16_t wMax = uint16_t(s.width - 1), hMax = uint16_t(rows - 1);
            // Rectangles at, inside and just past the image's edges.
            const uint16_t columns[] = {0, uint16_t(wMax / 2), wMax, uint16_t(wMax + 1)};
            const uint16_t rowsAt[] = {0, uint16_t(hMax / 2), hMax, uint16_t(hMax + 1), uint16_t(rows + 1)};
            for (uint16_t right : columns) {
                for (uint16_t bottom : rowsAt) {
                    SCOPED_TRACE(std::to_string(s.bitCount) + "-bit " + std::to_string(s.width) + " x " +
                                 std::to_string(s.height) + ", right " + std::to_string(right) + ", bottom " +
                                 std::to_string(bottom) + (side == GuardSide::After ? ", guard after" : ", guard before"));
                    img.setRect(0, 0, right, bottom);
                    const bool inside = right <= wMax && bottom <= hMax;
                    const int16_t code = validateImageLenient(&img.desc);
                    ASSERT_EQ(code == RESULT_OK, inside) << codeText(code);
                    if (code != RESULT_OK) continue;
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
