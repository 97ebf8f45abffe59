// SPDX-License-Identifier: MIT
// bench_files.cpp - the bench's files and their pixels (bench_files.h).
#include "bench_files.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>

#include "support/bmp_fixture.h"

namespace bench {
namespace {

// 0xRRGGBB as 5-5-5 bits, red highest: the 16-bit BI_RGB pixel.
uint32_t to555(uint32_t v)
{
    // Each shift drops the low three bits of its channel and the mask keeps the upper five. For
    // 0xFF8040 the channels become 31, 16 and 8, which pack to 0x7E08.
    return ((v >> 19) & 0x1Fu) << 10 | ((v >> 11) & 0x1Fu) << 5 | ((v >> 3) & 0x1Fu);
}

// The linear value a 64-bit file stores for an 8-bit channel c: c spread
// over -100 .. 8292, so that both ends fall outside 0 .. 8192 (1.0) and are
// clamped by a reader.
int16_t linearOf(uint8_t c)
{
    // The product is at most 255 * 8392 = 2139960, so it needs the 32-bit type. The division
    // truncates before 100 is taken off: 128 gives 4212 - 100 = 4112. Channels 0 to 3 come out
    // negative, 252 to 255 above 8192.
    return int16_t(int32_t(c) * 8392 / 255 - 100);
}

// What a reader makes of a linear value: clamped to 0 .. 1.0, the sRGB
// transfer function, 8 bits rounded half up. The bench's own model, from the
// formula, not the module's table.
uint8_t srgbOf(int16_t v)
{
    // Clamping comes first because std::pow has no real result for a negative base with this
    // exponent. The linear 4112 becomes x = 0.502 and ends as 188, while 8192 gives exactly 1.0
    // and so 255.
    const double x = std::clamp(int32_t(v), 0, 8192) / 8192.0;
    const double s = x <= 0.0031308 ? 12.92 * x : 1.055 * std::pow(x, 1.0 / 2.4) - 0.055;
    return uint8_t(std::floor(s * 255.0 + 0.5));
}

}  // namespace

bool saveBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose comes first in the condition so that the file is closed even after a short write. Its
    // result counts too, since buffered bytes may fail only when they are flushed.
    return std::fclose(f) == 0 && ok;
}

// A file that cannot be opened gives an empty vector, the same as an empty file.
std::vector<uint8_t> loadBytes(const std::string& path)
{
    std::vector<uint8_t> bytes;
    FILE* in = std::fopen(path.c_str(), "rb");
    if (!in) return bytes;
    uint8_t buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, in)) > 0) bytes.insert(bytes.end(), buffer, buffer + n);
    std::fclose(in);
    return bytes;
}

// The cache is keyed by the kind's name alone, so names must be unique and the folder matters only
// on the first call for a name. The result keeps a pointer to k, which must outlive it. References
// handed out stay valid as more files are made, because a std::map does not move its elements.
const BenchFile& benchFile(const Kind& k, const std::string& folder)
{
    static std::map<std::string, BenchFile> made;
    auto found = made.find(k.name);
    if (found != made.end()) return found->second;
    BenchFile f;
    f.kind = &k;
    f.path = folder + "/" + k.name + ".bmp";
    f.expectedPath = folder + "/" + k.name + ".expected";
    f.indexed = k.bits <= 8;
    const size_t count = size_t(k.width) * size_t(k.height);
    fixture::Bytes bytes;
    if (f.indexed) {
        const fixture::Picture pic = fixture::realisticPicture(k.width, k.height, k.bits, 7);
        // A Huffman 1D file's palette is white (index 0) and black.
        const std::vector<fixture::Colour> palette =
            k.coding == Coding::Huffman ? std::vector<fixture::Colour>{{255, 255, 255, 0}, {0, 0, 0, 0}}
                                        : fixture::greyPalette(1u << k.bits);
        // Both forms are kept, the index and the colour it selects, because a reader may hand over
        // either one. Each index must be below the palette's size: 2 for Huffman, 1 << bits
        // otherwise.
        f.indices.resize(count);
        f.rgb.resize(count * 3);
        for (size_t i = 0; i < count; ++i) {
            f.indices[i] = uint8_t(pic.px[i]);
            const fixture::Colour c = palette[pic.px[i]];
            f.rgb[3 * i] = c.r;
            f.rgb[3 * i + 1] = c.g;
            f.rgb[3 * i + 2] = c.b;
        }
        if (k.coding == Coding::Rle) {
            bytes = fixture::rleBmp(pic, k.bits, true);
        } else if (k.coding == Coding::Huffman) {
            bytes = fixture::huffmanBmp(pic);
        } else {
            bytes = fixture::simpleBmp(pic, k.bits);
            // Set only on the uncompressed branches; compressed files keep the default 0.
            f.fileRowBytes = fixture::rowBytesFor(k.width, k.bits);
        }
    } else {
        // The 24-bit picture, stored at the file's depth.
        fixture::Picture pic = fixture::realisticPicture(k.width, k.height, 24, 7);
        f.rgb.resize(count * 3);
        for (size_t i = 0; i < count; ++i) {
            f.rgb[3 * i] = uint8_t(pic.px[i] >> 16);
            f.rgb[3 * i + 1] = uint8_t(pic.px[i] >> 8);
            f.rgb[3 * i + 2] = uint8_t(pic.px[i]);
        }
        if (k.coding == Coding::Rle) {
            bytes = fixture::rle24Bmp(pic, true);
        } else if (k.bits == 64) {
            std::vector<fixture::Deep64> deep(count);
            for (size_t i = 0; i < count; ++i) {
                uint8_t* px = &f.rgb[3 * i];
                // The linear values are stored blue first, and must be taken before the next line
                // overwrites px. That line replaces the source channel with what a reader should
                // produce, so a source channel of 128 is stored as 4112 and expected back as 188.
                deep[i] = {linearOf(px[2]), linearOf(px[1]), linearOf(px[0]), fixture::DEEP64_ONE};
                for (int c = 0; c < 3; ++c) px[c] = srgbOf(linearOf(px[c]));
            }
            bytes = fixture::deep64Bmp(k.width, k.height, deep);
            f.fileRowBytes = fixture::rowBytesFor(k.width, k.bits);
        } else {
            if (k.bits == 16) {
                for (uint32_t& v : pic.px) v = to555(v);
                // f.rgb was filled before the pixels were reduced, so it still holds all 8 bits.
                // The mask leaves out the three lost bits: for a source channel of 0x87, a reader
                // may return 0x80 or 0x84 and still match.
                f.channelMask = 0xF8;
            }
            bytes = fixture::simpleBmp(pic, k.bits);
            f.fileRowBytes = fixture::rowBytesFor(k.width, k.bits);
        }
    }
    f.size = bytes.size();
    // Read back from the finished header, so it follows whatever header and palette the fixture
    // writer put before the pixels.
    f.pixelOffset = fixture::getLE32(bytes, fixture::off::bfOffBits);
    if (!saveBytes(f.path, bytes) || !saveBytes(f.expectedPath, f.indexed ? f.indices : f.rgb))
        std::fprintf(stderr, "bmp_bench: cannot write %s\n", f.path.c_str());
    return made.emplace(k.name, std::move(f)).first->second;
}

std::string comparePicture(const BenchFile& f, const Decoded& d)
{
    const Kind& k = *f.kind;
    if (d.width != k.width || d.height != k.height)
        return "size " + std::to_string(d.width) + " x " + std::to_string(d.height);
    // The form of the decoded picture decides the comparison, not the file's: a palette file read
    // into 24 bits is checked against f.rgb below. The count checks come before the loops, which
    // index both vectors by the expected size.
    if (d.indexed) {
        if (!f.indexed) return "indices for a file without a palette";
        if (d.pixels.size() != f.indices.size()) return "wrong pixel count";
        for (size_t i = 0; i < f.indices.size(); ++i)
            if (d.pixels[i] != f.indices[i])
                return "index " + std::to_string(d.pixels[i]) + " at pixel " + std::to_string(i) + ", not " +
                       std::to_string(f.indices[i]);
        return "";
    }
    if (d.pixels.size() != f.rgb.size()) return "wrong pixel count";
    // XOR leaves the differing bits and the mask drops those that do not count. The reported
    // position is a byte: byte 7 is the green of pixel 2.
    for (size_t i = 0; i < f.rgb.size(); ++i)
        if ((d.pixels[i] ^ f.rgb[i]) & f.channelMask)
            return "channel " + std::to_string(d.pixels[i]) + " at byte " + std::to_string(i) + ", not " +
                   std::to_string(f.rgb[i]);
    return "";
}

}  // namespace bench
