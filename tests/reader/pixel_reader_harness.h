// SPDX-License-Identifier: MIT
// pixel_reader_harness.h - what the pixel reader's tests share: files made
// by the fixture writer, a read through readBitmapInto with the progress logged,
// the landing model of a rectangle read, and an image comparison that names
// the first wrong byte.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "common/cpu_features.h"
#include "host/progress_relay.h"
#include "reader/pixel_reader.h"
#include "support/bmp_fixture.h"
#include "support/codes.h"
#include "support/file_record.h"
#include "support/host_image.h"
#include "support/progress_log.h"
#include "support/temp_files.h"

namespace harness {

using fixture::Bytes;
using fixture::Picture;

// How a host image is made: its size and depth, its stride (0: padded to 4),
// which side its guard page is on, its first content and its rectangle.
struct HostImageShape {
    int32_t width = 1;
    int32_t height = 1;        // negative: a top-down host image
    uint16_t bitCount = 8;
    uint16_t rowBytes = 0;
    GuardSide side = GuardSide::After;
    uint8_t fill = 0xCD;
    uint16_t left = 0, top = 0, right = 0, bottom = 0;
};

// The tightest stride validation lets through for every width: whole bytes
// for the pixels, no pad, so the guard page sits right behind the last pixel
// of the row last in memory.
inline uint16_t exactRowBytes(int32_t width, uint16_t bitCount)
{
    return uint16_t((uint32_t(width) * bitCount + 7) / 8);
}

inline HostImageShape wholeImage(int32_t width, int32_t height, uint16_t bitCount, bool exact = true)
{
    HostImageShape s;
    s.width = width;
    s.height = height;
    s.bitCount = bitCount;
    s.rowBytes = exact ? exactRowBytes(width, bitCount) : 0;
    s.right = uint16_t(width - 1);
    s.bottom = uint16_t((height < 0 ? -height : height) - 1);
    return s;
}

inline HostImage makeImage(const HostImageShape& s)
{
    HostImage image(s.width, s.height, s.bitCount, s.rowBytes, s.side, s.fill);
    image.setRect(s.left, s.top, s.right, s.bottom);
    return image;
}

// A file of the picture: info header (or core header), a palette of
// distinct entries for depths up to 8, rows packed or RLE-encoded.
inline Bytes fileOf(const Picture& pic, uint16_t bitCount, uint32_t compression = BI_RGB, bool topDown = false,
                    bool core = false)
{
    fixture::BmpFile f;
    f.headerSize = core ? 12 : 40;
    f.width = pic.width;
    f.height = topDown ? -pic.height : pic.height;
    f.bitCount = bitCount;
    f.compression = compression;
    if (bitCount <= 8) f.palette = fixture::greyPalette(1u << bitCount);
    if (compression == BI_RLE8) f.pixels = fixture::encodeRle8(pic);
    else if (compression == BI_RLE4) f.pixels = fixture::encodeRle4(pic);
    else f.pixels = fixture::packRows(pic, bitCount, topDown);
    return fixture::buildBmp(f);
}

// A file of a case's shape with its pixel data as given: info header, a
// palette of distinct entries for depths up to 8, the bytes behind it.
inline Bytes dataFile(int32_t width, int32_t height, uint16_t bitCount, uint32_t compression, const Bytes& data)
{
    return fixture::buildBmp(fixture::shapedFile(width, height, bitCount, compression, data));
}

// The host depth a file of this depth is read into.
inline uint16_t hostDepthFor(uint16_t fileBitCount) { return fileBitCount == 4 ? uint16_t(8) : fileBitCount; }

// Sets in `want` every pixel a read of the picture stores: picture row t
// (from its top) goes to host row bottom - copyHeight + 1 + t, picture
// column x to host column left + x, for the first copyHeight rows and
// copyWidth columns, copyHeight = min(rectangle rows, file rows) and
// copyWidth = min(rectangle columns, file columns).
inline void placePicture(HostImage& want, const Picture& pic, int64_t fileWidth = -1)
{
    const ImageDescriptor& d = want.desc;
    const int64_t rectWidth = int64_t(d.right) - d.left + 1;
    const int64_t rectRows = int64_t(d.bottom) - d.top + 1;
    const int64_t copyWidth = std::min(rectWidth, fileWidth < 0 ? int64_t(pic.width) : fileWidth);
    const int64_t copyHeight = std::min(rectRows, int64_t(pic.height));
    for (int64_t t = 0; t < copyHeight; ++t) {
        for (int64_t x = 0; x < copyWidth; ++x) {
            want.setPixel(uint32_t(d.left + x), uint32_t(d.bottom - copyHeight + 1 + t),
                          pic.at(int32_t(x), int32_t(t)));
        }
    }
}

// The percentages a read of copyHeight stored rows reports: k * 100 /
// copyHeight for the k-th stored row, each only when it rises.
inline std::vector<int32_t> progressFor(uint32_t copyHeight)
{
    std::vector<int32_t> out;
    int32_t last = -1;
    for (uint32_t k = 0; k < copyHeight; ++k) {
        const int32_t p = int32_t(k * 100 / copyHeight);
        if (p > last) out.push_back(p);
        last = std::max(last, p);
    }
    return out;
}

inline std::string listText(const std::vector<int32_t>& v)
{
    std::ostringstream s;
    s << "{";
    for (size_t i = 0; i < v.size(); ++i) s << (i ? ", " : "") << v[i];
    s << "}";
    return s.str();
}

// Equal pixel buffers, or the first byte that differs, with the picture row
// (from the top) it belongs to.
inline ::testing::AssertionResult sameImage(const HostImage& have, const HostImage& want)
{
    const std::vector<uint8_t> a = have.snapshot();
    const std::vector<uint8_t> b = want.snapshot();
    if (a.size() != b.size()) return ::testing::AssertionFailure() << "buffer sizes differ";
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i] == b[i]) continue;
        const size_t stride = have.rowBytes();
        const size_t bufferRow = i / stride;
        const size_t pictureRow = have.header.biHeight < 0 ? bufferRow : size_t(have.rows()) - 1 - bufferRow;
        return ::testing::AssertionFailure()
               << "first difference at buffer byte " << i << " (picture row " << pictureRow << ", byte "
               << i % stride << " of the row): have 0x" << std::hex << int(a[i]) << ", want 0x" << int(b[i]);
    }
    return ::testing::AssertionSuccess();
}

inline ::testing::AssertionResult untouched(const HostImage& have, uint8_t fill)
{
    const std::vector<uint8_t> a = have.snapshot();
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i] != fill) {
            return ::testing::AssertionFailure() << "byte " << i << " changed to 0x" << std::hex << int(a[i]);
        }
    }
    return ::testing::AssertionSuccess();
}

// Reads files through readBitmapInto, as READBITMAP runs it: the file closed on
// entry, the host callback behind the relay, the processor's features as the
// export asks them (none in the test programs linked with the module's plain
// build).
class Reader {
public:
    // The file's path; tests that need the record themselves use it.
    std::string path() const { return dir_.path("in.bmp"); }

    int16_t read(const Bytes& file, HostImage& image, ProgressLog* log = nullptr)
    {
        writeFile(path(), file);
        FileRecordBlock record(path());
        return readWith(record, image, log);
    }

    int16_t readWith(FileRecordBlock& record, HostImage& image, ProgressLog* log = nullptr)
    {
        ProgressRecord progress{};
        if (log != nullptr) progress = log->record();
        return readBitmapInto(record.handle(), &image.desc, relayFor(&progress), processorFeatures);
    }

private:
    TempDir dir_;
};

// Leaves freed heap memory full of a pattern, so that a buffer the module
// does not clear shows the pattern instead of the zeros of fresh pages. A
// small block kept behind the freed ones stops the heap from handing them
// back to the system.
inline void dirtyHeap()
{
    constexpr size_t BLOCK = 16384;
    constexpr size_t COUNT = 32;
    void* blocks[COUNT];
    for (size_t i = 0; i < COUNT; ++i) {
        blocks[i] = std::malloc(BLOCK);
        if (blocks[i] != nullptr) std::memset(blocks[i], 0xA5, BLOCK);
    }
    static struct Plugs {
        std::vector<void*> blocks;
        ~Plugs()
        {
            for (void* p : blocks) std::free(p);
        }
    } plugs;
    plugs.blocks.push_back(std::malloc(16));
    for (size_t i = 0; i < COUNT; ++i) std::free(blocks[i]);
}

}  // namespace harness
