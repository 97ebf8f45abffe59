// SPDX-License-Identifier: MIT
// Files the writer made, read back two ways: READBITMAP into a rectangle of a
// fresh host image gives back the written rectangle pixel for pixel (and
// leaves every other byte of the fresh image as it was), and an independent
// decoder (stb_image) sees the same colours. 1-bit rectangles of every width
// from 1 to 64 (every width mod 32, at many start bits), 8- and 24-bit
// rectangles of small, odd and the widest widths.
#include <gtest/gtest.h>

#include <cstring>

#include "writer/writer_model.h"

#include "support/stb_oracle.h"

using namespace writer_model;

namespace {

struct Shape {
    uint16_t bitCount;
    uint16_t width, height;   // of the rectangle
    uint16_t left, top;       // where it lies in the source image
};

std::string shapeText(const Shape& s)
{
    return std::to_string(s.bitCount) + "-bit " + std::to_string(s.width) + "x" + std::to_string(s.height) +
           " at column " + std::to_string(s.left) + " row " + std::to_string(s.top);
}

std::vector<Shape> shapes()
{
    std::vector<Shape> out;
    for (uint16_t w = 1; w <= 64; ++w) out.push_back({1, w, 3, uint16_t(w % 13), 1});
    for (uint16_t w : {255, 256, 257, 1000, 4047}) out.push_back({1, w, 2, 5, 0});
    out.push_back({1, 32384, 2, 0, 1});
    for (uint16_t w : {1, 2, 3, 4, 5, 6, 7, 8, 9, 31, 32, 33, 34, 35, 1011, 1012, 1013})
        out.push_back({8, w, 3, uint16_t(w % 5), 2});
    out.push_back({8, 4048, 2, 0, 0});
    for (uint16_t w : {1, 2, 3, 4, 5, 6, 7, 8, 9, 999, 1000, 1001}) out.push_back({24, w, 3, uint16_t(w % 3), 1});
    out.push_back({24, 4048, 2, 0, 0});
    out.push_back({24, 3, 300, 1, 7});
    return out;
}

// Red, green and blue of a source pixel as a decoder must show it.
void expectedRgb(const HostImage& img, uint32_t x, uint32_t y, uint8_t rgb[3])
{
    const uint32_t v = img.pixel(x, y);
    if (img.bitCount() == 24) {
        rgb[0] = uint8_t(v >> 16);
        rgb[1] = uint8_t(v >> 8);
        rgb[2] = uint8_t(v);
        return;
    }
    const uint8_t* entry = img.palette.data() + 4 * v;
    rgb[0] = entry[2];
    rgb[1] = entry[1];
    rgb[2] = entry[0];
}

}  // namespace

TEST(WriterRoundTrip, ReadBackAndIndependentDecoder)
{
    ASSERT_NE(loadedModule().READBITMAP, nullptr);
    TempDir dir;
    const std::string path = dir.path("round.bmp");
    size_t index = 0;
    for (const Shape& s : shapes()) {
        const bool topDownTarget = (index++ % 2) != 0;
        SCOPED_TRACE(shapeText(s) + (topDownTarget ? ", read into a top-down image" : ""));
        HostImage src(s.left + s.width + 3, s.top + s.height + 2, s.bitCount);
        paint(src, uint32_t(s.width));
        const Rect rect{s.left, s.top, uint16_t(s.left + s.width - 1), uint16_t(s.top + s.height - 1)};
        src.setRect(rect.left, rect.top, rect.right, rect.bottom);
        {
            FileRecordBlock record(path);
            ProgressRecord progress{};
            const int32_t code = writeBitmap()(&src.desc, record.handle(), &progress);
            ASSERT_EQ(code, RESULT_OK) << "WRITEBITMAP: have " << codeText(code);
        }
        const Bytes file = readFile(path);

        // READBITMAP into rows 1.. and columns 2.. of a fresh image (column
        // 0.. for the widest rectangles, whose right column is at the limit).
        const uint32_t widthLimit = s.bitCount == 1 ? 32384 : 4048;
        const uint16_t at = uint32_t(s.width) + 2 <= widthLimit ? 2 : 0;
        const int32_t freshWidth = s.width + 4, freshHeight = s.height + 2;
        const int32_t height = topDownTarget ? -freshHeight : freshHeight;
        HostImage have(freshWidth, height, s.bitCount, 0, GuardSide::After, 0x3C);
        HostImage want(freshWidth, height, s.bitCount, 0, GuardSide::After, 0x3C);
        have.setRect(at, 1, uint16_t(at + s.width - 1), uint16_t(1 + s.height - 1));
        for (uint32_t y = 0; y < s.height; ++y)
            for (uint32_t x = 0; x < s.width; ++x) want.setPixel(at + x, 1 + y, src.pixel(s.left + x, s.top + y));
        {
            FileRecordBlock record(path);
            ProgressRecord progress{};
            const int32_t code = loadedModule().READBITMAP(record.handle(), &have.desc, &progress);
            ASSERT_EQ(code, RESULT_OK) << "READBITMAP: have " << codeText(code);
        }
        const std::vector<uint8_t> a = have.snapshot(), b = want.snapshot();
        size_t firstBad = a.size();
        for (size_t i = 0; i < a.size() && firstBad == a.size(); ++i)
            if (a[i] != b[i]) firstBad = i;
        EXPECT_EQ(firstBad, a.size()) << "read back: buffer byte " << firstBad << " of " << a.size() << " is "
                                      << int(a[firstBad < a.size() ? firstBad : 0]) << ", want "
                                      << int(b[firstBad < b.size() ? firstBad : 0]);
        const uint32_t colors = colorCountFor(s.bitCount);
        if (colors != 0) {
            EXPECT_EQ(have.desc.paletteEntries, int16_t(colors));
            for (uint32_t k = 0; k < colors; ++k) {
                const uint8_t* h = have.palette.data() + 4 * k;
                const uint8_t* w = src.palette.data() + 4 * k;
                ASSERT_TRUE(h[0] == w[0] && h[1] == w[1] && h[2] == w[2]) << "palette entry " << k;
            }
        }

        // The independent decoder.
        int x = 0, y = 0, comp = 0;
        stbi_uc* rgb = stbi_load_from_memory(file.data(), int(file.size()), &x, &y, &comp, 3);
        ASSERT_NE(rgb, nullptr) << "stb_image: " << stbi_failure_reason();
        EXPECT_EQ(x, int(s.width));
        EXPECT_EQ(y, int(s.height));
        bool same = x == int(s.width) && y == int(s.height);
        for (uint32_t row = 0; same && row < s.height; ++row) {
            for (uint32_t col = 0; same && col < s.width; ++col) {
                uint8_t wantRgb[3];
                expectedRgb(src, s.left + col, s.top + row, wantRgb);
                const stbi_uc* p = rgb + (size_t(row) * s.width + col) * 3;
                if (std::memcmp(p, wantRgb, 3) != 0) {
                    same = false;
                    ADD_FAILURE() << "stb_image: pixel " << col << "," << row << " is " << int(p[0]) << " "
                                  << int(p[1]) << " " << int(p[2]) << ", want " << int(wantRgb[0]) << " "
                                  << int(wantRgb[1]) << " " << int(wantRgb[2]);
                }
            }
        }
        stbi_image_free(rgb);
    }
}
