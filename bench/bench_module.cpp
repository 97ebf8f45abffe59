// SPDX-License-Identifier: MIT
// bench_module.cpp - the module as a host calls it (bench_module.h).
#include "bench_module.h"

#include <cstring>

#include "support/bmp_fixture.h"

namespace bench {
namespace {

// Both pointers are null until loadModule has run, so it must come before readBitmap, writeBitmap
// and readWhole.
ReadBitmapFn readFn = nullptr;
WriteBitmapFn writeFn = nullptr;

}  // namespace

bool loadModule()
{
    readFn = READBITMAP;
    writeFn = WRITEBITMAP;
    return true;
}

int32_t readBitmap(HGLOBAL file, ImageDescriptor* desc, ProgressRecord* progress)
{
    return readFn(file, desc, progress);
}

int32_t writeBitmap(ImageDescriptor* desc, HGLOBAL file, ProgressRecord* progress)
{
    return writeFn(desc, file, progress);
}

// The block holds a 4-byte payload length, then the FileRecord, with the path and its terminating
// zero at a fixed offset inside it. The length does not count its own 4 bytes. The caller owns the
// block and releases it with GlobalFree.
HGLOBAL newFileRecord(const std::string& path)
{
    const int32_t payload = int32_t(BMP_FILE_RECORD_PATH_OFFSET + path.size() + 1);
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, SIZE_T(payload) + 4);
    uint8_t* base = block ? static_cast<uint8_t*>(GlobalLock(block)) : nullptr;
    if (!base) return nullptr;
    std::memcpy(base, &payload, 4);
    // The block is zero-filled, and 0 would not read as the Win32 error value for a file handle,
    // so the field is set explicitly.
    reinterpret_cast<FileRecord*>(base + 4)->hFile = HFILE_ERROR;
    std::memcpy(base + 4 + BMP_FILE_RECORD_PATH_OFFSET, path.c_str(), path.size() + 1);
    GlobalUnlock(block);
    return block;
}

int32_t BMP_CDECL keepGoing(uint32_t, int32_t)
{
    return 0;
}

// The descriptor points into this object's own pixels, palette and header, which is why copying is
// deleted: a copy would still point at the source.
HostImage::HostImage(int32_t width, int32_t height, uint16_t bits)
{
    header.biSize = 40;
    header.biWidth = width;
    header.biHeight = height;
    header.biPlanes = 1;
    header.biBitCount = bits;
    const uint32_t rowBytes = fixture::rowBytesFor(width, bits);
    pixels.assign(size_t(rowBytes) * size_t(height), 0);
    desc.bits = pixels.data();
    desc.left = 0;
    desc.top = 0;
    // The edges are inclusive, so a width of 4048 gives right = 4047. Width and height must be at
    // least 1.
    desc.right = uint16_t(width - 1);
    desc.bottom = uint16_t(height - 1);
    desc.rowBytes = uint16_t(rowBytes);
    desc.palette = palette.data();
    desc.header = &header;
}

Decoded HostImage::decoded() const
{
    Decoded d;
    d.width = header.biWidth;
    d.height = header.biHeight;
    d.indexed = header.biBitCount <= 8;
    d.pixels.reserve(size_t(d.width) * size_t(d.height) * (d.indexed ? 1 : 3));
    for (int32_t y = 0; y < d.height; ++y) {
        // bottom-up rows: the top row is the last
        const uint8_t* row = pixels.data() + size_t(d.height - 1 - y) * desc.rowBytes;
        for (int32_t x = 0; x < d.width; ++x) {
            if (header.biBitCount == 1) {
                // The leftmost pixel is the highest bit: x = 10 reads bit 5 of byte 1.
                d.pixels.push_back(uint8_t(row[x / 8] >> (7 - x % 8) & 1));
            } else if (header.biBitCount == 8) {
                d.pixels.push_back(row[x]);
            } else {
                // Any depth other than 1 or 8 is taken as three bytes a pixel, stored B, G, R and
                // turned round here.
                const uint8_t* px = row + size_t(x) * 3;
                d.pixels.insert(d.pixels.end(), {px[2], px[1], px[0]});
            }
        }
    }
    return d;
}

int32_t readWhole(const std::string& path, HostImage& image)
{
    HGLOBAL file = newFileRecord(path);
    ProgressRecord progress{nullptr, 0, 0};
    const int32_t code = readFn(file, &image.desc, &progress);
    // The record serves this one call and is freed whatever the code says.
    GlobalFree(file);
    return code;
}

}  // namespace bench
