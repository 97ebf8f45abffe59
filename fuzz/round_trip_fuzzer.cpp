// SPDX-License-Identifier: MIT
// round_trip_fuzzer.cpp - a host image made from the input, WRITEBITMAP of a
// rectangle of it, then READBITMAP of the file into a fresh image: the
// rectangle must come back pixel for pixel, with the palette. Input: pixel
// and palette bytes (repeated to fill the image), then 15 option bytes at
// the end (depth, sizes, rectangle, stride slack, orientations, a cancel of
// the write, where the rectangle goes in the second image). Also checked:
// the file's headers and size, the writer's progress, that the host's image
// and descriptor are only read, that a cancelled write leaves no file.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "format/bmp_file_layout.h"

namespace {

constexpr size_t OPTION_BYTES = 15;
constexpr uint8_t OPT_DEPTH_MASK = 0x03;   // 0: 1 bit, 1: 8 bits, 2: 24 bits, 3: 8 bits
constexpr uint8_t OPT_SOURCE_TOP_DOWN = 0x04;
constexpr uint8_t OPT_CANCEL = 0x08;
constexpr uint8_t OPT_WIDE = 0x10;
constexpr uint8_t OPT_TARGET_TOP_DOWN = 0x20;
constexpr uint8_t OPT_NO_CALLBACK = 0x40;

constexpr ImageLimits LIMITS = {200, 40, 4};

// A host image of the depth with the stride the slack gives; the writer
// must not consult the header's colour count.
struct Image : FuzzImage {
    Image(int32_t w, int32_t h, uint16_t bc, uint16_t slack)
        : FuzzImage(w, h, bc, uint16_t((uint32_t(w) * bc + 7) / 8 + slack))
    {
        header->biClrUsed = 16;
        desc->hostReserved28 = 0xA1B2C3D4u;
    }
};

uint32_t le32(const uint8_t* p)
{
    return p[0] | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

uint16_t le16(const uint8_t* p)
{
    return uint16_t(p[0] | (p[1] << 8));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TailOptions opt(data, size, OPTION_BYTES);
    const ImageOptions o = takeImageOptions(opt);
    const uint8_t dx = opt.take();
    const uint8_t dy = opt.take();
    const FaultOption fault = faultOption(opt.take(), true);

    const uint16_t depths[4] = {1, 8, 24, 8};
    const uint16_t bitCount = depths[o.flags & OPT_DEPTH_MASK];
    const uint32_t limit = widthLimit(bitCount);
    const ImageSize sized = imageSize(o, bitCount, (o.flags & OPT_WIDE) != 0, LIMITS);
    const int32_t width = sized.width;
    const uint32_t rows = sized.rows;
    Image src(width, (o.flags & OPT_SOURCE_TOP_DOWN) != 0 ? -int32_t(rows) : int32_t(rows), bitCount,
              uint16_t(o.slack % 5));

    // Pixels and palette from the input, repeated; a pattern when it is empty.
    const uint8_t* body = opt.body();
    const size_t bodySize = opt.bodySize();
    for (size_t i = 0; i < src.bytes(); ++i) src.bits[i] = bodySize > 0 ? body[i % bodySize] : uint8_t(i * 13 + 7);
    for (size_t i = 0; i < FuzzImage::PALETTE_BYTES; ++i) {
        src.palette[i] = bodySize > 0 ? uint8_t(body[(i * 7) % bodySize] ^ i) : uint8_t(i * 3);
    }
    placeRectangle(o, src.desc, width, rows);
    const Corners corners = normalised(*src.desc);
    const uint16_t left = corners.left;
    const uint16_t right = corners.right;
    const uint16_t top = corners.top;
    const uint16_t bottom = corners.bottom;
    const uint32_t copyWidth = uint32_t(right) - left + 1;
    const uint32_t copyHeight = uint32_t(bottom) - top + 1;

    const std::vector<uint8_t> pixelsBefore(src.bits, src.bits + src.bytes());
    const std::vector<uint8_t> paletteBefore(src.palette, src.palette + FuzzImage::PALETTE_BYTES);
    const ImageDescriptor descBefore = *src.desc;
    const BITMAPINFOHEADER headerBefore = *src.header;

    ProgressAnswers progress;
    progress.cancel = (o.flags & OPT_CANCEL) != 0;
    progress.cancelAt = o.cancel;
    // A compression request has no effect.
    ProgressRecord record = progress.record((o.flags & OPT_NO_CALLBACK) == 0, 1);

    // A file already at the path is replaced by a save, and stays as it was
    // when the save fails.
    const uint8_t stale[3] = {'o', 'l', 'd'};
    writeScratch(stale, sizeof stale);
    ScratchRecord file;
    startCall(fault);
    const int32_t wrote = WRITEBITMAP(src.desc, file.handle(), &record);
    const bool faulted = checkModuleMemory("WRITEBITMAP");

    FUZZ_CHECK(!file.isOpen(), "WRITEBITMAP left the file open");
    FUZZ_CHECK(record.compress == 0, "compress: have %u, want 0", record.compress);
    FUZZ_CHECK(std::memcmp(src.desc, &descBefore, sizeof descBefore) == 0, "WRITEBITMAP wrote the host's descriptor");
    FUZZ_CHECK(std::memcmp(src.header, &headerBefore, sizeof headerBefore) == 0, "WRITEBITMAP wrote the header");
    FUZZ_CHECK(std::memcmp(src.bits, pixelsBefore.data(), src.bytes()) == 0, "WRITEBITMAP wrote the pixels");
    FUZZ_CHECK(std::memcmp(src.palette, paletteBefore.data(), FuzzImage::PALETTE_BYTES) == 0,
               "WRITEBITMAP wrote the palette");

    size_t fileSize = 0;
    bool exists = false;
    const uint8_t* bytes = readScratch(&fileSize, &exists);
    if (faulted) {
        // Every failed allocation, write or seek fails the write, and the
        // old file stays, with nothing beside it.
        FUZZ_CHECK(wrote == ERR_NO_MEMORY || wrote == ERR_WRITE_FAILED || wrote == ERR_CANCELLED,
                   "WRITEBITMAP with a failed platform call: have %s", codeName(wrote));
        FUZZ_CHECK(exists && fileSize == sizeof stale && std::memcmp(bytes, stale, sizeof stale) == 0,
                   "a failed write changed the old file (%u bytes now)", unsigned(fileSize));
        FUZZ_CHECK(scratchStrays() == 0, "a failed write left %u files beside its target", scratchStrays());
        return 0;
    }

    // One report per row, before it: 0, then k * 100 / copyHeight.
    const bool cancelled = record.callback != nullptr && progress.cancel && progress.cancelAt < copyHeight;
    if (record.callback != nullptr) {
        const size_t wantReports = cancelled ? size_t(progress.cancelAt) + 1 : copyHeight;
        FUZZ_CHECK(progress.percents.size() == wantReports, "%u write reports, want %u",
                   unsigned(progress.percents.size()), unsigned(wantReports));
        for (size_t k = 0; k < progress.percents.size(); ++k) {
            const int32_t want = int32_t(uint64_t(k) * 100 / copyHeight);
            FUZZ_CHECK(progress.percents[k] == want, "write report %u: have %d, want %d", unsigned(k),
                       int(progress.percents[k]), int(want));
        }
    }
    if (cancelled) {
        FUZZ_CHECK(wrote == ERR_CANCELLED, "cancelled write: have %s", codeName(wrote));
        FUZZ_CHECK(exists && fileSize == sizeof stale && std::memcmp(bytes, stale, sizeof stale) == 0,
                   "a cancelled write changed the old file (%u bytes now)", unsigned(fileSize));
        FUZZ_CHECK(scratchStrays() == 0, "a cancelled write left %u files beside its target", scratchStrays());
        return 0;
    }
    FUZZ_CHECK(wrote == RESULT_OK, "WRITEBITMAP %d x %d x %u, rect %u,%u-%u,%u: have %s", width, src.height,
               bitCount, left, top, right, bottom, codeName(wrote));

    // The file: headers as the writer builds them, palette, padded rows.
    const uint32_t colors = bitCount == 24 ? 0 : (1u << bitCount);
    const uint32_t fileRowBytes = ((copyWidth * bitCount + 31) / 32) * 4;
    const uint32_t offBits = bmpfile::HEADERS_BYTES + 4 * colors;
    const uint32_t wantSize = offBits + copyHeight * fileRowBytes;
    FUZZ_CHECK(exists && fileSize == wantSize, "file of %u bytes, want %u", unsigned(fileSize), wantSize);
    FUZZ_CHECK(scratchStrays() == 0, "a save left %u files beside its target", scratchStrays());
    using namespace bmpfile;
    FUZZ_CHECK(le16(bytes + at::bfType) == SIGNATURE && le32(bytes + at::bfSize) == wantSize &&
                   le32(bytes + at::bfReserved1) == 0 && le32(bytes + at::bfOffBits) == offBits,
               "file header: size %u, offBits %u", le32(bytes + at::bfSize), le32(bytes + at::bfOffBits));
    const uint8_t* info = bytes + FILE_HEADER_BYTES;
    FUZZ_CHECK(le32(info + at::biSize) == INFO_HEADER_BYTES && le32(info + at::biWidth) == copyWidth &&
                   le32(info + at::biHeight) == copyHeight && le16(info + at::biPlanes) == 1 &&
                   le16(info + at::biBitCount) == bitCount && le32(info + at::biCompression) == 0 &&
                   le32(info + at::biSizeImage) == copyHeight * fileRowBytes &&
                   le32(info + at::biXPelsPerMeter) == 0 && le32(info + at::biYPelsPerMeter) == 0 &&
                   le32(info + at::biClrUsed) == colors && le32(info + at::biClrImportant) == colors,
               "info header of %u x %u x %u", copyWidth, copyHeight, bitCount);
    FUZZ_CHECK(std::memcmp(bytes + HEADERS_BYTES, src.palette, 4 * colors) == 0, "palette differs");
    for (uint32_t k = 0; k < copyHeight; ++k) {
        const uint8_t* row = bytes + offBits + size_t(k) * fileRowBytes;
        const uint32_t usedBits = copyWidth * bitCount;
        for (uint32_t b = usedBits; b < fileRowBytes * 8; ++b) {
            FUZZ_CHECK(((row[b / 8] >> (7 - b % 8)) & 1u) == 0, "file row %u: padding bit %u set", k, b);
        }
    }

    // Read it back into a fresh image, the rectangle at (dx, dy).
    const uint32_t offsetX = std::min<uint32_t>(dx, limit - copyWidth);
    const int32_t backWidth = int32_t(copyWidth + offsetX);
    const uint32_t backRows = copyHeight + dy % 8;
    Image back(backWidth, (o.flags & OPT_TARGET_TOP_DOWN) != 0 ? -int32_t(backRows) : int32_t(backRows), bitCount,
               uint16_t(o.slack % 3));
    std::memset(back.bits, 0xC6, back.bytes());
    std::memset(back.palette, 0xEE, FuzzImage::PALETTE_BYTES);
    back.desc->left = uint16_t(offsetX);
    back.desc->right = uint16_t(offsetX + copyWidth - 1);
    back.desc->top = uint16_t(dy % 8);
    back.desc->bottom = uint16_t(dy % 8 + copyHeight - 1);
    const std::vector<uint8_t> backBefore(back.bits, back.bits + back.bytes());
    ProgressRecord quiet{};
    startCall();
    const int32_t read = READBITMAP(file.handle(), back.desc, &quiet);
    checkModuleMemory("READBITMAP");
    FUZZ_CHECK(read == RESULT_OK, "READBITMAP of the written file: have %s", codeName(read));
    FUZZ_CHECK(back.desc->paletteEntries == int16_t(colors), "palette entries: have %d, want %u",
               int(back.desc->paletteEntries), colors);
    for (uint32_t i = 0; i < FuzzImage::PALETTE_BYTES; ++i) {
        const uint8_t want = i >= 4 * colors ? 0xEE : (i % 4 == 3 ? 0 : src.palette[i]);
        FUZZ_CHECK(back.palette[i] == want, "palette byte %u: have 0x%02X, want 0x%02X", i, back.palette[i], want);
    }
    for (uint32_t y = 0; y < backRows; ++y) {
        for (uint32_t x = 0; x < uint32_t(backWidth); ++x) {
            const bool inRect = x >= offsetX && y >= uint32_t(dy % 8) && y < dy % 8 + copyHeight;
            const uint32_t have = back.pixel(x, y);
            if (inRect) {
                const uint32_t want = src.pixel(left + (x - offsetX), top + (y - dy % 8));
                FUZZ_CHECK(have == want, "pixel %u,%u: have 0x%06X, want 0x%06X (source %u,%u)", x, y, have, want,
                           left + (x - offsetX), top + (y - dy % 8));
            }
        }
    }
    // Outside the rectangle nothing changed: compare the bytes that hold no
    // rectangle pixel, and every bit outside it in 1-bit images.
    for (uint32_t y = 0; y < backRows; ++y) {
        const size_t rowAt = size_t(back.row(back.bits, y) - back.bits);
        for (uint32_t u = 0; u < uint32_t(back.rowBytes) * (bitCount == 1 ? 8 : 1); ++u) {
            const uint32_t x = bitCount == 24 ? u / 3 : u;
            const bool inRect = x >= offsetX && x < offsetX + copyWidth && y >= uint32_t(dy % 8) &&
                                y < dy % 8 + copyHeight;
            if (inRect) continue;
            const uint32_t have = bitCount == 1 ? (back.bits[rowAt + u / 8] >> (7 - u % 8)) & 1u : back.bits[rowAt + u];
            const uint32_t was =
                bitCount == 1 ? (backBefore[rowAt + u / 8] >> (7 - u % 8)) & 1u : backBefore[rowAt + u];
            FUZZ_CHECK(have == was, "read back: row %u unit %u outside the rectangle changed", y, u);
        }
    }
    return 0;
}
