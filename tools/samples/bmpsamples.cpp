// SPDX-License-Identifier: MIT
// bmpsamples.cpp - writes the demo's sample BMP files into a folder, built
// byte by byte with the project's own fixture writer: every depth the module
// reads, RLE8 and RLE4, a core-header file, a top-down file and one
// malformed file (a header cut short). No sample is kept in the source tree.
// Usage: bmpsamples FOLDER. Exit status 0 when every file was written.
#include <cstdio>
#include <string>
#include <vector>

#include "support/bmp_fixture.h"

namespace {

// Small enough to probe at a glance, odd so rows end inside a byte and a pad.
constexpr int32_t SAMPLE_WIDTH = 97;
constexpr int32_t SAMPLE_HEIGHT = 61;
// The malformed sample keeps its file header and 16 bytes of its 40-byte
// bitmap header: the signature is right, the header is not all there.
constexpr size_t MALFORMED_LENGTH = bmpfile::FILE_HEADER_BYTES + 16;
// biCompression of 16- and 32-bit files with their own colour masks.
constexpr uint32_t BITFIELDS_COMPRESSION = 3;

bool save(const std::string& folder, const char* name, const fixture::Bytes& bytes)
{
    const std::string path = folder + "/" + name;
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        std::fprintf(stderr, "bmpsamples: cannot create %s\n", path.c_str());
        return false;
    }
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    if (std::fclose(f) != 0 || !ok) {
        std::fprintf(stderr, "bmpsamples: cannot write %s\n", path.c_str());
        return false;
    }
    std::printf("%s (%zu bytes)\n", path.c_str(), bytes.size());
    return true;
}

fixture::Bytes rleFile(uint16_t bitCount)
{
    return fixture::rleBmp(fixture::realisticPicture(SAMPLE_WIDTH, SAMPLE_HEIGHT, bitCount, 3), bitCount, true);
}

// A 32-bit file with BI_BITFIELDS masks (blue in the high byte) inside a
// 124-byte header, and a 16-bit 5-6-5 one behind a 40-byte header.
fixture::Bytes bitFieldsFile(uint16_t bitCount, uint32_t headerSize, const std::vector<uint32_t>& masks)
{
    fixture::BmpFile f;
    f.headerSize = headerSize;
    f.width = SAMPLE_WIDTH;
    f.height = SAMPLE_HEIGHT;
    f.bitCount = bitCount;
    f.compression = BITFIELDS_COMPRESSION;
    f.masks = masks;
    f.pixels = fixture::packRows(fixture::patternPicture(SAMPLE_WIDTH, SAMPLE_HEIGHT, 32, 7), bitCount);
    f.sizeImage = uint32_t(f.pixels.size());
    return fixture::buildBmp(f);
}

// An RLE8 file that skips pixels with delta escapes: a band of runs on every
// other row, the rows between passed over, and a box drawn by jumps.
fixture::Bytes deltaFile()
{
    fixture::RleStream s;
    for (int32_t row = 0; row < SAMPLE_HEIGHT; ++row) {
        if (row % 2 == 1 && row + 1 < SAMPLE_HEIGHT) {
            // Down one row and 20 columns right: this row stays index 0.
            s.delta(20, 1).run(40, uint8_t(row * 2)).endOfLine();
            ++row;
            continue;
        }
        s.run(30, uint8_t(row)).delta(20, 0).run(30, uint8_t(255 - row)).endOfLine();
    }
    s.endOfBitmap();
    return fixture::rleBmp(SAMPLE_WIDTH, SAMPLE_HEIGHT, 8, s.bytes(), true);
}

// A 64-bit file: a grey ramp in linear light from left to right, tinted
// from bottom to top, with values below 0 and above 1.0 at the edges (they
// clamp to black and white).
fixture::Bytes linear64File()
{
    std::vector<fixture::Deep64> pixels;
    for (int32_t y = 0; y < SAMPLE_HEIGHT; ++y) {
        for (int32_t x = 0; x < SAMPLE_WIDTH; ++x) {
            const int32_t ramp = (x * 9000) / (SAMPLE_WIDTH - 1) - 400;  // -400 .. 8600
            const int32_t tint = (y * fixture::DEEP64_ONE) / SAMPLE_HEIGHT;
            pixels.push_back({int16_t(ramp), int16_t((ramp + tint) / 2), int16_t(tint), fixture::DEEP64_ONE});
        }
    }
    return fixture::deep64Bmp(SAMPLE_WIDTH, SAMPLE_HEIGHT, pixels);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: bmpsamples FOLDER\n");
        return 2;
    }
    const std::string folder = argv[1];
    using fixture::realisticPicture;
    using fixture::simpleBmp;
    const int32_t w = SAMPLE_WIDTH, h = SAMPLE_HEIGHT;

    fixture::Bytes malformed = simpleBmp(realisticPicture(w, h, 8, 9), 8);
    malformed.resize(MALFORMED_LENGTH);

    bool ok = true;
    ok &= save(folder, "1bit.bmp", simpleBmp(realisticPicture(w, h, 1, 1), 1));
    ok &= save(folder, "4bit.bmp", simpleBmp(realisticPicture(w, h, 4, 2), 4));
    ok &= save(folder, "8bit.bmp", simpleBmp(realisticPicture(w, h, 8, 3), 8));
    ok &= save(folder, "24bit.bmp", simpleBmp(realisticPicture(w, h, 24, 4), 24));
    ok &= save(folder, "rle8.bmp", rleFile(8));
    ok &= save(folder, "rle4.bmp", rleFile(4));
    ok &= save(folder, "core-header-8bit.bmp", simpleBmp(realisticPicture(w, h, 8, 5), 8, true));
    ok &= save(folder, "top-down-24bit.bmp", simpleBmp(realisticPicture(w, h, 24, 6), 24, false, true));
    ok &= save(folder, "2bit.bmp", simpleBmp(realisticPicture(w, h, 2, 7), 2));
    ok &= save(folder, "16bit-565.bmp", bitFieldsFile(16, 40, {0xF800, 0x07E0, 0x001F}));
    ok &= save(folder, "32bit-bitfields-v5.bmp", bitFieldsFile(32, 124, {0x0000FF00, 0x00FF0000, 0xFF000000}));
    ok &= save(folder, "rle8-delta.bmp", deltaFile());
    ok &= save(folder, "rle24-os2.bmp", fixture::rle24Bmp(realisticPicture(w, h, 24, 8)));
    ok &= save(folder, "huffman-1d-os2.bmp", fixture::huffmanBmp(realisticPicture(w, h, 1, 9)));
    ok &= save(folder, "64bit-linear.bmp", linear64File());
    ok &= save(folder, "malformed-short-header.bmp", malformed);
    return ok ? 0 : 1;
}
