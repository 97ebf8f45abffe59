// SPDX-License-Identifier: MIT
// bench_files.h - the files the bench reads and writes, and the pixels each
// of them holds, against which every reader's picture is checked before it
// is timed.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace bench {

// How a kind of file stores its rows: uncompressed, run-length coded (RLE8,
// RLE4, and RLE24 in a 64-byte OS/2 header), or Huffman 1D (1-bit rows in a
// 64-byte OS/2 header).
enum class Coding : uint8_t { Plain, Rle, Huffman };

// One kind of file at one size. 16-, 32- and 64-bit and RLE24 files hold the
// picture of the 24-bit file of the same size (5 bits a channel for 16 bits;
// for 64 bits each channel's linear value whose sRGB value it is).
struct Kind {
    const char* name;
    uint16_t bits;
    Coding coding;
    int32_t width, height;
};

inline bool compressed(const Kind& k)
{
    return k.coding != Coding::Plain;
}

struct BenchFile {
    const Kind* kind = nullptr;
    std::string path;
    uint64_t size = 0;
    uint32_t pixelOffset = 0;
    uint32_t fileRowBytes = 0;     // uncompressed files; 0 for RLE
    bool indexed = false;          // 1-, 4- and 8-bit files (RLE too)
    std::vector<uint8_t> indices;  // width x height, top row first (indexed files)
    std::vector<uint8_t> rgb;      // width x height x (R, G, B), top row first
    uint8_t channelMask = 0xFF;    // the bits of each channel a reader must match
    std::string expectedPath;      // indices (indexed) or rgb, for the Python peer
};

// Made on first use in the bench's folder, with the project's fixture writer.
const BenchFile& benchFile(const Kind& k, const std::string& folder);

// A decoded picture, as a reader hands it over: indices or R, G, B bytes,
// one pixel after the other, top row first, no padding.
struct Decoded {
    int32_t width = 0, height = 0;
    bool indexed = false;
    std::vector<uint8_t> pixels;
};

// "" when the picture is the file's, else what differs first.
std::string comparePicture(const BenchFile& f, const Decoded& d);

bool saveBytes(const std::string& path, const std::vector<uint8_t>& bytes);
std::vector<uint8_t> loadBytes(const std::string& path);

}  // namespace bench
