// SPDX-License-Identifier: MIT
// bmphost_files.cpp - sample files for the bmphost tests and the oracle that
// checks the host's copies: stb_image from Debian's libstb-dev decodes the
// written files, independently of the module.
#include "bmphost_files.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "support/stb_oracle.h"

namespace {

// Keeps the picture beside the bytes made from it, so that a test can look a source pixel up
// without decoding the file.
SampleFile plain(const std::string& name, uint16_t bits, bool core, bool topDown, uint32_t seed)
{
    SampleFile s;
    s.name = name;
    s.picture = fixture::patternPicture(SAMPLE_WIDTH, SAMPLE_HEIGHT, bits, seed);
    s.bytes = fixture::simpleBmp(s.picture, bits, core, topDown);
    s.fileBits = bits;
    s.copyBits = bits == 4 ? 8 : bits;
    s.topDown = topDown;
    return s;
}

// Both RLE depths are copied at 8 bits, but fileBits keeps the file's own 4 or 8: sampleRgb takes
// the size of the grey palette from it.
SampleFile rle(const std::string& name, uint16_t bits, uint32_t seed)
{
    SampleFile s;
    s.name = name;
    s.picture = fixture::realisticPicture(SAMPLE_WIDTH, SAMPLE_HEIGHT, bits, seed);
    s.bytes = fixture::rleBmp(s.picture, bits, true);
    s.fileBits = bits;
    s.copyBits = 8;
    s.topDown = false;
    return s;
}

}  // namespace

std::vector<SampleFile> sampleFiles()
{
    return {
        plain("1bit.bmp", 1, false, false, 1),   plain("4bit.bmp", 4, false, false, 2),
        plain("8bit.bmp", 8, false, false, 3),   plain("24bit.bmp", 24, false, false, 4),
        rle("rle8.bmp", 8, 5),                   rle("rle4.bmp", 4, 6),
        plain("core8.bmp", 8, true, false, 7),   plain("topdown24.bmp", 24, false, true, 8),
    };
}

void sampleRgb(const SampleFile& s, int32_t x, int32_t y, uint8_t rgb[3])
{
    // For a 24-bit sample the value is the colour itself, red highest: 0x123456 gives 0x12, 0x34,
    // 0x56. Otherwise it is a palette index.
    const uint32_t v = s.picture.at(x, y);
    if (s.fileBits == 24) {
        rgb[0] = uint8_t(v >> 16);
        rgb[1] = uint8_t(v >> 8);
        rgb[2] = uint8_t(v);
        return;
    }
    // The grey palette of the fixture writer: entry k of n is k * 255 / (n - 1).
    const uint32_t n = 1u << s.fileBits;
    // Index 5 of a 4-bit file gives 5 * 255 / 15 = 85; a 1-bit file has 0 and 255; an 8-bit index
    // is its own grey.
    const uint8_t grey = uint8_t(uint64_t(v) * 255u / (n - 1));
    rgb[0] = rgb[1] = rgb[2] = grey;
}

void writeLarge24BitFile(const std::string& path, int32_t width, int32_t height)
{
    const uint32_t rowBytes = fixture::rowBytesFor(width, 24);
    fixture::BmpFile f;
    f.width = width;
    f.height = height;
    f.bitCount = 24;
    // The sizes are 32-bit: row bytes times height, plus the 54 header bytes, must stay below
    // 2^32.
    f.sizeImage = rowBytes * uint32_t(height);
    f.useFileSize = true;
    f.fileSize = 54 + f.sizeImage;
    const fixture::Bytes head = fixture::buildBmp(f);   // the headers alone: no pixels given
    FILE* out = std::fopen(path.c_str(), "wb");
    ASSERT_NE(out, nullptr) << path;
    std::vector<uint8_t> row(rowBytes);
    bool written = std::fwrite(head.data(), 1, head.size(), out) == head.size();
    for (int32_t y = 0; y < height && written; ++y) {
        for (uint32_t k = 0; k < rowBytes; ++k) row[k] = uint8_t(k * 7 + uint32_t(y));
        written = std::fwrite(row.data(), 1, row.size(), out) == row.size();
    }
    // The close stands first in the condition, so the file is closed after a failed write too, and
    // bytes that cannot be flushed at the close fail the test.
    EXPECT_TRUE(std::fclose(out) == 0 && written) << "cannot write " << path;
}

std::vector<uint8_t> decodeRgb(const std::vector<uint8_t>& file, int& width, int& height, std::string& why)
{
    int comp = 0;
    // The last argument asks for three channels whatever the file has, so width * height * 3 is
    // the buffer's size for palette files too.
    stbi_uc* rgb = stbi_load_from_memory(file.data(), int(file.size()), &width, &height, &comp, 3);
    if (!rgb) {
        why = stbi_failure_reason();
        return {};
    }
    std::vector<uint8_t> out(rgb, rgb + size_t(width) * size_t(height) * 3);
    stbi_image_free(rgb);
    return out;
}
