// bmp_model.cpp - the fuzz targets' model of header, palette and pixel
// reading, written from the file format and the module's documented rules,
// not from the module's code: whole file in memory, 64-bit sizes, one field
// and one pixel at a time. Where a rule leaves the outcome to the reader
// (compressed rows, a row the file holds only in part) the model says so
// instead of guessing.
#include "fuzz/bmp_model.h"

#include <algorithm>

#include "host/bmp_file_layout.h"

namespace model {

namespace {

using namespace bmpfile;

// The reader always reads the file header and 40 bytes behind it.
constexpr size_t HEADERS_READ = HEADERS_BYTES;
constexpr uint32_t PALETTE_BYTES_MAX = 32767;
constexpr uint32_t PALETTE_ENTRIES_MAX = 256;

uint32_t byteAt(const uint8_t* file, size_t size, uint64_t at)
{
    return at < size ? file[at] : 0u;
}

uint32_t le16(const uint8_t* file, size_t size, uint64_t at)
{
    return byteAt(file, size, at) | (byteAt(file, size, at + 1) << 8);
}

uint32_t le32(const uint8_t* file, size_t size, uint64_t at)
{
    return le16(file, size, at) | (le16(file, size, at + 2) << 16);
}

// ((bitCount * width + 31) / 32) * height * 4, signed formula, as its
// 32-bit two's-complement result.
uint32_t sizeImageDefault(uint16_t bitCount, int32_t width, int32_t height)
{
    const int64_t dwords = (int64_t(bitCount) * int64_t(width) + 31) / 32;
    return uint32_t(uint64_t(dwords) * uint64_t(int64_t(height)) * 4u);
}

}  // namespace

Header parseHeader(const uint8_t* file, size_t size)
{
    Header h;
    // Bytes a short read does not deliver count as 0 (the reader zeroes its buffers).
    if (le16(file, size, at::bfType) != SIGNATURE) return h;
    h.signature = true;
    h.pixelDataOffset = le32(file, size, at::bfOffBits);
    if (size < HEADERS_READ) return h;

    constexpr size_t HEADER_AT = FILE_HEADER_BYTES;   // the bitmap header's start
    const uint32_t headerSize = le32(file, size, HEADER_AT + at::biSize);
    BITMAPINFOHEADER& b = h.info;
    b = BITMAPINFOHEADER{};
    if (headerSize > CORE_HEADER_MAX) {
        h.hasInfoHeader = 1;
        b.biSize = headerSize;
        b.biWidth = int32_t(le32(file, size, HEADER_AT + at::biWidth));
        b.biHeight = int32_t(le32(file, size, HEADER_AT + at::biHeight));
        b.biPlanes = uint16_t(le16(file, size, HEADER_AT + at::biPlanes));
        b.biBitCount = uint16_t(le16(file, size, HEADER_AT + at::biBitCount));
        b.biCompression = le32(file, size, HEADER_AT + at::biCompression);
        b.biSizeImage = le32(file, size, HEADER_AT + at::biSizeImage);
        b.biXPelsPerMeter = int32_t(le32(file, size, HEADER_AT + at::biXPelsPerMeter));
        b.biYPelsPerMeter = int32_t(le32(file, size, HEADER_AT + at::biYPelsPerMeter));
        b.biClrUsed = le32(file, size, HEADER_AT + at::biClrUsed);
        b.biClrImportant = le32(file, size, HEADER_AT + at::biClrImportant);
    } else {
        h.hasInfoHeader = 0;
        b.biSize = INFO_HEADER_BYTES;
        b.biWidth = int32_t(le16(file, size, HEADER_AT + at::bcWidth));
        b.biHeight = int32_t(le16(file, size, HEADER_AT + at::bcHeight));
        b.biPlanes = uint16_t(le16(file, size, HEADER_AT + at::bcPlanes));
        b.biBitCount = uint16_t(le16(file, size, HEADER_AT + at::bcBitCount));
        b.biCompression = BI_RGB;
    }
    if (b.biClrUsed == 0) b.biClrUsed = b.biBitCount == 24 ? 0u : uint32_t(1) << (b.biBitCount % 32u);
    if (b.biClrImportant == 0) b.biClrImportant = b.biClrUsed;
    if (b.biSizeImage == 0) b.biSizeImage = sizeImageDefault(b.biBitCount, b.biWidth, b.biHeight);
    h.paletteOffset = headerSize + FILE_HEADER_BYTES;
    h.paletteCount = uint16_t(b.biClrUsed);
    h.result = RESULT_OK;
    return h;
}

int32_t probeAnswer(const uint8_t* file, size_t size)
{
    if (size < 9) return BMP_NOT_A_BITMAP;
    const bool bm =
        file[0] == SIGNATURE_FIRST && file[1] == SIGNATURE_SECOND && file[6] == 0 && file[7] == 0 && file[8] == 0;
    return bm ? RESULT_OK : BMP_NOT_A_BITMAP;
}

int32_t infoAnswer(const Header& h, BitmapInfoRecord* record)
{
    *record = BitmapInfoRecord{0, 0, 0};
    if (h.result != RESULT_OK) return h.result;
    record->width = int16_t(uint16_t(uint32_t(h.info.biWidth)));
    record->height = int16_t(uint16_t(uint32_t(h.info.biHeight)));
    record->bitCount = int16_t(h.info.biBitCount);
    const uint16_t depth = h.info.biBitCount;
    if (h.info.biCompression == BI_RLE8) {
        if (depth == 8) return RESULT_OK;
        return depth == 4 ? ERR_RLE_DEPTH_4 : ERR_RLE_DEPTH_OTHER;
    }
    if (h.info.biCompression == BI_RLE4) {
        if (depth == 4) return RESULT_OK;
        return depth == 8 ? ERR_BAD_FORMAT : ERR_RLE_DEPTH_OTHER;
    }
    return RESULT_OK;
}

Palette deliveredPalette(const uint8_t* file, size_t size)
{
    Palette p;
    const Header h = parseHeader(file, size);
    if (h.result != RESULT_OK) {
        p.known = true;
        p.entries = h.result;
        return p;
    }
    if (h.info.biBitCount == 24) {
        p.known = true;
        return p;
    }
    const uint32_t entrySize = h.hasInfoHeader != 0 ? INFO_ENTRY_BYTES : CORE_ENTRY_BYTES;
    if (uint64_t(entrySize) * h.paletteCount > PALETTE_BYTES_MAX) {
        p.known = true;
        p.entries = ERR_NO_MEMORY;
        return p;
    }
    // The seek from the file's start takes a signed 32-bit offset.
    if (int32_t(h.paletteOffset) < 0) return p;
    p.known = true;
    const uint32_t n = std::min<uint32_t>(h.paletteCount, PALETTE_ENTRIES_MAX);
    p.entries = int16_t(n);
    p.bytes.assign(size_t(n) * 4, 0);
    for (uint32_t k = 0; k < n; ++k) {
        for (uint32_t c = 0; c < 3; ++c) {
            // Entries the file does not hold arrive as 0.
            p.bytes[k * 4 + c] = uint8_t(byteAt(file, size, uint64_t(h.paletteOffset) + k * entrySize + c));
        }
    }
    return p;
}

Read modelRead(const uint8_t* file, size_t size, const HostView& host)
{
    Read r;
    const Header h = parseHeader(file, size);
    if (h.result != RESULT_OK) {
        r.decided = true;
        r.result = h.result;
        r.storesNothing = true;
        return r;
    }
    const BITMAPINFOHEADER& b = h.info;
    const uint16_t depth = b.biBitCount;
    const bool depthFits = (depth == 1 || depth == 4 || depth == 8 || depth == 24) &&
                           (host.bitCount == depth || host.bitCount == uint16_t(2 * depth));
    const bool badSize = b.biWidth < 0 || b.biHeight == INT32_MIN;
    if (badSize) {
        // Which of a bad size and a bad depth is named first is the reader's choice.
        if (!depthFits) return r;
        r.decided = true;
        r.result = ERR_BAD_FORMAT;
        r.storesNothing = true;
        return r;
    }
    if (!depthFits) {
        r.decided = true;
        r.result = ERR_BAD_DEPTH;
        r.storesNothing = true;
        return r;
    }
    if ((b.biCompression == BI_RLE8 && depth != 8) || (b.biCompression == BI_RLE4 && depth != 4)) {
        r.decided = true;
        r.result = ERR_BAD_COMPRESSION;
        r.storesNothing = true;
        return r;
    }
    const bool compressed = (depth == 4 || depth == 8) && b.biCompression != BI_RGB;
    r.topDown = b.biHeight < 0;
    if (r.topDown && compressed) {
        r.decided = true;
        r.result = ERR_BAD_COMPRESSION;
        r.storesNothing = true;
        return r;
    }
    const uint64_t rowBytes64 = uint64_t((int64_t(b.biWidth) * depth + 31) / 32) * 4;
    // The RLE decoders count a row's pixel capacity in a signed 16-bit width.
    if (compressed && (depth == 8 ? rowBytes64 : 2 * rowBytes64) > 32767) {
        r.decided = true;
        r.result = ERR_BAD_FORMAT;
        r.storesNothing = true;
        return r;
    }
    // Top-down files: only uncompressed depths 4, 8 (no compression value to
    // argue about) are modelled; a 65536-row top-down picture is not.
    if (r.topDown && (depth == 1 || depth == 24) && b.biCompression != BI_RGB) return r;
    if (r.topDown && -int64_t(b.biHeight) > 65535) return r;

    r.fileBitCount = depth;
    r.rows = r.topDown ? uint32_t(-int64_t(b.biHeight)) : uint32_t(b.biHeight) & 0xFFFFu;
    const uint32_t rectWidth = uint32_t(host.right) - host.left + 1;
    const uint32_t rectHeight = uint32_t(host.bottom) - host.top + 1;
    r.copyWidth = uint32_t(std::min<int64_t>(rectWidth, b.biWidth));
    r.copyHeight = std::min(rectHeight, r.rows);
    // Reports: before stored row j, when j * 100 / copyHeight rises.
    int32_t last = -1;
    for (uint32_t j = 0; j < r.copyHeight; ++j) {
        const int32_t pc = int32_t(uint64_t(j) * 100 / r.copyHeight);
        if (pc > last) {
            r.percent.push_back(pc);
            r.beforeRow.push_back(j);
            last = pc;
        }
    }
    r.decided = true;
    r.result = RESULT_OK;
    if (compressed) {
        // RLE rows: malformed data may end the read; the invariants and the
        // progress hold.
        r.resultKnown = false;
        return r;
    }
    if (rowBytes64 > 0xFFFFFFFFu) return r;
    r.fileRowBytes = uint32_t(rowBytes64);
    r.pixelsKnown = true;

    // Rows in storing order. Bottom-up: the file's last copyHeight rows, from
    // the picture's bottom row up; top-down: its first copyHeight rows, top first.
    r.dataOffset = h.pixelDataOffset;
    const uint64_t start = h.pixelDataOffset;
    const bool seekFails = int32_t(h.pixelDataOffset) < 0;
    const uint64_t avail = (seekFails || start >= size) ? 0 : size - start;
    r.complete = true;
    for (uint32_t k = 0; k < r.copyHeight; ++k) {
        const uint32_t p = r.topDown ? k : r.copyHeight - 1 - k;
        const uint64_t fileRow = r.topDown ? p : uint64_t(r.rows) - 1 - p;
        const uint64_t from = fileRow * r.fileRowBytes;
        const uint64_t to = from + r.fileRowBytes;
        RowData d = RowData::None;
        if (to <= avail) {
            d = RowData::Complete;
        } else if (from < avail) {
            d = RowData::Partial;
        }
        if (d != RowData::Complete) r.complete = false;
        r.pictureRow.push_back(p);
        r.data.push_back(d);
    }
    if (r.copyWidth == 0 || r.copyHeight == 0) r.storesNothing = true;
    if (avail == 0) {
        // No pixel data at all: the read ends at its first refill (rows of
        // 0 bytes, a width of 0, take no data but need some to begin).
        r.storesNothing = true;
        r.complete = false;
    }

    return r;
}

uint32_t filePixel(const uint8_t* file, size_t size, const Read& r, uint32_t p, uint32_t x)
{
    const uint64_t fileRow = r.topDown ? p : uint64_t(r.rows) - 1 - p;
    const uint64_t row = uint64_t(r.dataOffset) + fileRow * r.fileRowBytes;
    switch (r.fileBitCount) {
    case 1:
        return (byteAt(file, size, row + x / 8) >> (7 - x % 8)) & 1u;
    case 4:
        return (x % 2 == 0) ? byteAt(file, size, row + x / 2) >> 4 : byteAt(file, size, row + x / 2) & 15u;
    case 8:
        return byteAt(file, size, row + x);
    default:
        return byteAt(file, size, row + uint64_t(x) * 3) | (byteAt(file, size, row + uint64_t(x) * 3 + 1) << 8) |
               (byteAt(file, size, row + uint64_t(x) * 3 + 2) << 16);
    }
}

}  // namespace model
