// SPDX-License-Identifier: MIT
// writer_model.h - what the writer's tests expect, built independently of the
// module: host images painted with a known picture and a palette whose every
// byte differs (reserved bytes included), and the whole expected file of a
// rectangle, its headers by the fixture writer and its rows packed pixel by
// pixel from the host image. Plus the first difference of two files, named
// by header field, for failure messages.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "bmp.h"
#include "support/bmp_fixture.h"
#include "support/codes.h"
#include "support/file_record.h"
#include "support/host_image.h"
#include "support/module_loader.h"
#include "support/progress_log.h"
#include "support/temp_files.h"

namespace writer_model {

using fixture::Bytes;

struct Rect {
    uint16_t left, top, right, bottom;
};

inline std::string rectText(const Rect& r)
{
    return "left " + std::to_string(r.left) + " top " + std::to_string(r.top) + " right " +
           std::to_string(r.right) + " bottom " + std::to_string(r.bottom);
}

// Palette entry k: blue k, green 255 - k, red k ^ 0x5A, reserved 3k + 1.
inline void paintPalette(HostImage& img)
{
    uint8_t* p = img.palette.data();
    for (uint32_t k = 0; k < 256; ++k) {
        p[4 * k + 0] = uint8_t(k);
        p[4 * k + 1] = uint8_t(255 - k);
        p[4 * k + 2] = uint8_t(k ^ 0x5A);
        p[4 * k + 3] = uint8_t(3 * k + 1);
    }
}

// Every pixel of the picture from the fixture's pattern, and the palette.
// The stride's bytes past the last pixel keep the HostImage fill (0xCD), so a
// row that leaks them into the file shows.
inline void paint(HostImage& img, uint32_t seed = 7)
{
    const fixture::Picture pic = fixture::patternPicture(img.width(), img.rows(), img.bitCount(), seed);
    for (int32_t y = 0; y < img.rows(); ++y)
        for (int32_t x = 0; x < img.width(); ++x) img.setPixel(uint32_t(x), uint32_t(y), pic.at(x, y));
    paintPalette(img);
}

inline Rect normalised(Rect r)
{
    if (r.left > r.right) std::swap(r.left, r.right);
    if (r.top > r.bottom) std::swap(r.top, r.bottom);
    return r;
}

inline uint32_t colorCountFor(uint16_t bitCount)
{
    return bitCount == 24 ? 0u : (1u << bitCount);
}

// The file the writer must produce for the rectangle of the image.
inline Bytes expectedFile(const HostImage& img, Rect rect)
{
    const Rect r = normalised(rect);
    fixture::Picture crop;
    crop.width = r.right - r.left + 1;
    crop.height = r.bottom - r.top + 1;
    crop.px.resize(size_t(crop.width) * size_t(crop.height));
    for (int32_t y = 0; y < crop.height; ++y)
        for (int32_t x = 0; x < crop.width; ++x)
            crop.at(x, y) = img.pixel(uint32_t(r.left + x), uint32_t(r.top + y));

    const uint32_t colors = colorCountFor(img.bitCount());
    fixture::BmpFile f;
    f.width = crop.width;
    f.height = crop.height;
    f.bitCount = img.bitCount();
    f.clrUsed = colors;
    f.clrImportant = colors;
    const uint8_t* p = img.palette.data();
    for (uint32_t k = 0; k < colors; ++k)
        f.palette.push_back(fixture::Colour{p[4 * k], p[4 * k + 1], p[4 * k + 2], p[4 * k + 3]});
    f.pixels = fixture::packRows(crop, img.bitCount());
    f.sizeImage = uint32_t(f.pixels.size());
    return fixture::buildBmp(f);
}

inline std::string fieldAt(size_t at)
{
    namespace o = fixture::off;
    struct Field { size_t at, size; const char* name; };
    static const Field fields[] = {
        {o::bfType, 2, "bfType"}, {o::bfSize, 4, "bfSize"}, {o::bfReserved1, 2, "bfReserved1"},
        {o::bfReserved2, 2, "bfReserved2"}, {o::bfOffBits, 4, "bfOffBits"}, {o::biSize, 4, "biSize"},
        {o::biWidth, 4, "biWidth"}, {o::biHeight, 4, "biHeight"}, {o::biPlanes, 2, "biPlanes"},
        {o::biBitCount, 2, "biBitCount"}, {o::biCompression, 4, "biCompression"},
        {o::biSizeImage, 4, "biSizeImage"}, {o::biXPels, 4, "biXPelsPerMeter"},
        {o::biYPels, 4, "biYPelsPerMeter"}, {o::biClrUsed, 4, "biClrUsed"},
        {o::biClrImportant, 4, "biClrImportant"}};
    for (const Field& f : fields)
        if (at >= f.at && at < f.at + f.size) return f.name;
    return at < o::palette ? "header" : "palette or pixels";
}

// Empty when equal; otherwise sizes and the first differing byte.
inline std::string firstDifference(const Bytes& have, const Bytes& want)
{
    const size_t n = std::min(have.size(), want.size());
    for (size_t i = 0; i < n; ++i) {
        if (have[i] != want[i]) {
            char text[160];
            std::snprintf(text, sizeof text, "file of %zu bytes (want %zu): byte %zu (%s) is 0x%02X, want 0x%02X",
                          have.size(), want.size(), i, fieldAt(i).c_str(), have[i], want[i]);
            return text;
        }
    }
    if (have.size() != want.size())
        return "file of " + std::to_string(have.size()) + " bytes, want " + std::to_string(want.size()) +
               " (equal up to the shorter)";
    return "";
}

// Progress the writer reports for a rectangle of h rows: k * 100 / h for
// k = 0 .. h - 1.
inline std::vector<int32_t> progressFor(uint32_t h)
{
    std::vector<int32_t> out;
    for (uint32_t k = 0; k < h; ++k) out.push_back(int32_t(k * 100 / h));
    return out;
}

inline std::string percentsText(const std::vector<int32_t>& v)
{
    std::string s = "[";
    // Appended piece by piece: g++ 12 misreads "literal" + std::string
    // (-Wrestrict) once the optimiser inlines it.
    for (size_t i = 0; i < v.size() && i < 12; ++i) {
        if (i) s += " ";
        s += std::to_string(v[i]);
    }
    if (v.size() > 12) {
        s += " ... (";
        s += std::to_string(v.size());
        s += ")";
    }
    s += "]";
    return s;
}

// The module as a host loads it.
inline WriteBitmapFn writeBitmap()
{
    return loadedModule().WRITEBITMAP;
}

}  // namespace writer_model
