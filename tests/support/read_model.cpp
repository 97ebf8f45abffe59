// SPDX-License-Identifier: MIT
// read_model.cpp - the read model, written from the file format and the
// module's documented rules, not from its code: the whole file in memory,
// 64-bit sizes, one field and one pixel (or RLE code) at a time. A declared
// header size under 40 gives 0 past it; RLE codes (1 byte, a nibble or a
// B, G, R triplet a pixel) are walked with a position that end of line,
// delta and end of bitmap move; Huffman rows are decoded a bit at a time by
// the reference of kind_references.h; 64-bit channels go through its sRGB
// formula. Where a rule leaves the outcome to the reader the model says so
// instead of guessing.
#include "support/read_model.h"

#include <algorithm>

#include "common/internal_codes.h"
#include "support/kind_references.h"

namespace readmodel {

namespace {

// The file's layout, written out here rather than taken from the module.
constexpr uint16_t SIGNATURE = 0x4D42;  // "BM"
constexpr size_t FILE_HEADER_BYTES = 14;
constexpr size_t HEADER_AT = FILE_HEADER_BYTES;  // the bitmap header's start
constexpr uint32_t CORE_HEADER_MAX = 12;         // a size up to this: core header
constexpr uint32_t INFO_HEADER_BYTES = 40;
constexpr uint32_t OS2_INFO_HEADER_BYTES = 64;
constexpr uint64_t MASKS_AT = 54;  // red, green, blue: 12 bytes
constexpr uint64_t MASKS_END = MASKS_AT + 12;
constexpr uint32_t INFO_ENTRY_BYTES = 4;
constexpr uint32_t CORE_ENTRY_BYTES = 3;
constexpr uint32_t COMPRESSION_BITFIELDS = 3;
constexpr uint32_t COMPRESSION_ALPHABITFIELDS = 6;
// In a 64-byte OS/2 2.x header, 3 on a 1-bit file is Huffman 1D and 4 on a
// 24-bit file RLE24.
constexpr uint32_t OS2_HUFFMAN_1D = 3;
constexpr uint32_t OS2_RLE24 = 4;
// A 24-bit file with bit fields: the masks its bytes have anyway.
constexpr uint32_t STANDARD_MASKS[3] = {0x00FF0000, 0x0000FF00, 0x000000FF};

// The reader looks at the file header and 40 bytes behind it.
constexpr size_t HEADERS_READ = FILE_HEADER_BYTES + INFO_HEADER_BYTES;
constexpr uint32_t CORE_HEADER_BYTES = 12;
constexpr size_t SIZE_FIELD_BYTES = 4;
// Entries the host's palette and the expansion table hold: no more are read.
constexpr uint32_t PALETTE_ENTRIES_MAX = 256;
// Widest rows: RLE rows of 32767 bytes (RLE4: pixels), Huffman rows of
// 65535 pixels.
constexpr uint64_t RLE_ROW_LIMIT = 32767;
constexpr uint64_t HUFFMAN_WIDTH_MAX = 65535;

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

// A channel by its mask: the bits under it from its lowest set bit, rounded
// to the nearest of 0..255 (halves up).
uint32_t channel(uint32_t pixel, uint32_t mask)
{
    if (mask == 0) return 0;
    uint32_t shift = 0;
    while (((mask >> shift) & 1u) == 0) ++shift;
    const uint64_t v = (pixel & mask) >> shift;
    const uint64_t max = mask >> shift;
    return uint32_t((2 * v * 255 + max) / (2 * max));
}

// ((bitCount * width + 31) / 32) * height * 4, signed formula, as its
// 32-bit two's-complement result.
uint32_t sizeImageDefault(uint16_t bitCount, int32_t width, int32_t height)
{
    const int64_t dwords = (int64_t(bitCount) * int64_t(width) + 31) / 32;
    return uint32_t(uint64_t(dwords) * uint64_t(int64_t(height)) * 4u);
}

// The reader holds at most this many bytes of one compressed row's codes,
// counted from the byte its first bit is in: a row whose codes go on past
// them is ERR_BAD_COMPRESSION, unless the data ends first.
constexpr uint64_t ROW_CODES_MAX = 65536;

// The value a decoded pixel is stored as: the index, or its colour when a
// palette file goes into a 24-bit image.
uint32_t storedValue(const Read& r, uint32_t index)
{
    return r.expand ? r.colours[index & 0xFFu] : index;
}

// Stores decoded file row fileRow (the row's pixels, one value each) when it
// is one of the rows the rectangle takes, in storing order.
void storeDecodedRow(Read& r, uint32_t fileRow, const std::vector<uint32_t>& row)
{
    const uint32_t passed = r.rows - r.copyHeight;
    if (fileRow < passed) return;
    const uint32_t k = fileRow - passed;  // storing order
    const uint32_t p = r.copyHeight - 1 - k;
    for (uint32_t x = 0; x < r.copyWidth; ++x) r.rlePixels[size_t(p) * r.copyWidth + x] = row[x];
    r.pictureRow.push_back(p);
    r.data.push_back(RowData::Complete);
    r.heldPixels.push_back(r.copyWidth);
}

// RLE rows, code by code, with a position that end of line, delta and end of
// bitmap move: which rows are stored, with which values, and the result.
// Rows are stored when their codes end; a row the data cuts short, or whose
// codes are malformed, is not. Rows a delta passes over are index 0 (RLE24:
// black), as is the rest of a row that ends early. Pixels are an index a
// byte (RLE8), a nibble (RLE4) or a B, G, R triplet (RLE24).
void modelRleRows(const uint8_t* file, size_t size, const Header& h, Read& r)
{
    const BITMAPINFOHEADER& b = h.info;
    const bool nibbles = b.biBitCount == 4;
    const bool triplets = b.biBitCount == 24;
    const uint64_t rowBytes = uint64_t((int64_t(b.biWidth) * b.biBitCount + 31) / 32) * 4;
    const uint64_t width = uint64_t(b.biWidth);
    // A row holds the padded row's whole pixels: its bytes, two nibbles a
    // byte, or a triplet every three bytes.
    const uint64_t capacity = triplets ? rowBytes / 3 : (nibbles ? 2 * rowBytes : rowBytes);
    const uint32_t rows = r.rows;
    r.rle = true;
    r.pixelsKnown = true;
    r.rlePixels.assign(size_t(r.copyHeight) * r.copyWidth, 0);
    if (r.copyWidth == 0 || r.copyHeight == 0) r.storesNothing = true;

    uint64_t pos = h.pixelDataOffset;
    const uint64_t end = size;
    if (pos >= end) {
        r.storesNothing = true;
        return;
    }
    std::vector<uint32_t> row(size_t(capacity) + 1, 0);
    auto store = [&](uint32_t fileRow) {
        std::vector<uint32_t> values(r.copyWidth);
        for (uint32_t x = 0; x < r.copyWidth; ++x) values[x] = triplets ? row[x] : storedValue(r, row[x]);
        storeDecodedRow(r, fileRow, values);
        std::fill(row.begin(), row.end(), 0u);
    };
    // Pixel k of the absolute run whose data starts at `at`.
    auto pixelAt = [&](uint64_t at, uint32_t k) {
        if (triplets) {
            const uint64_t p = at + 3 * uint64_t(k);
            return byteAt(file, size, p) | byteAt(file, size, p + 1) << 8 | byteAt(file, size, p + 2) << 16;
        }
        const uint32_t v = byteAt(file, size, at + (nibbles ? k / 2 : k));
        return nibbles ? (k % 2 == 0 ? v >> 4 : v & 15u) : v;
    };
    uint32_t y = 0;  // file row being decoded
    uint64_t x = 0;  // its column
    uint64_t rowStart = pos;
    // Whether the row's next n bytes are there: within the data and within
    // the bytes the reader holds of one row. When they are not, the read
    // ends there: cut short (RESULT_OK, the row not stored), or a row longer
    // than the reader holds (ERR_BAD_COMPRESSION).
    auto has = [&](uint64_t n) {
        if (pos + n <= end && pos + n - rowStart <= ROW_CODES_MAX) return true;
        if (end - rowStart >= ROW_CODES_MAX) r.result = ERR_BAD_COMPRESSION;
        return false;
    };
    auto bad = [&]() { r.result = ERR_BAD_COMPRESSION; };
    while (y < rows) {
        // RLE8 and RLE4 take a code's two bytes at once; RLE24 a run's four,
        // once its count byte says it is no escape.
        if (!has(triplets ? 1 : 2)) return;
        const uint32_t b0 = byteAt(file, size, pos);
        if (b0 != 0) {
            // n v: a run (RLE24: n B G R); cut short, the end of the data
            // whatever its count.
            if (!has(triplets ? 4 : 2)) return;
            if (b0 > capacity - x) return bad();
            const uint32_t v = triplets ? pixelAt(pos + 1, 0) : byteAt(file, size, pos + 1);
            for (uint32_t k = 0; k < b0; ++k)
                row[size_t(x++)] = triplets ? v : (!nibbles ? v : (k % 2 == 0 ? v >> 4 : v & 15u));
            pos += triplets ? 4 : 2;
            continue;
        }
        if (!has(2)) return;
        const uint32_t b1 = byteAt(file, size, pos + 1);
        pos += 2;
        if (b1 == 0) {
            // 00 00: end of line.
            store(y++);
            x = 0;
            rowStart = pos;
        } else if (b1 == 1) {
            // 00 01: end of bitmap; the row is stored.
            store(y);
            return;
        } else if (b1 == 2) {
            // 00 02 dx dy: delta.
            if (!has(2)) return;
            const uint32_t dx = byteAt(file, size, pos), dy = byteAt(file, size, pos + 1);
            pos += 2;
            if (x + dx > std::min(width, capacity) || uint64_t(y) + dy >= rows) return bad();
            const uint64_t target = x + dx;
            for (uint32_t k = 0; k < dy; ++k) {
                store(y++);
                rowStart = pos;
            }
            x = target;  // the columns before it are index 0
        } else {
            // 00 n ...: an absolute run, padded to an even byte count.
            const uint32_t n = b1;
            if (n > capacity - x) return bad();
            const uint64_t dataBytes = triplets ? 3 * uint64_t(n) : (nibbles ? (n + 1) / 2 : n);
            const uint64_t taken = dataBytes + dataBytes % 2;
            if (!has(taken)) return;
            for (uint32_t k = 0; k < n; ++k) row[size_t(x++)] = pixelAt(pos, k);
            pos += taken;
        }
    }
}

// Huffman 1D rows, each decoded from the bit where the last one ended by the
// bit-at-a-time reference, over the bytes the reader holds of one row (from
// the byte the row's first bit is in). Six EOLs end the data; a bad code or
// a row whose runs pass the width ends the read with ERR_BAD_COMPRESSION; a
// row the data cuts short is not stored and the read answers RESULT_OK,
// unless the row's codes go on past the bytes held (ERR_BAD_COMPRESSION).
void modelHuffmanRows(const uint8_t* file, size_t size, const Header& h, Read& r)
{
    const uint32_t width = uint32_t(h.info.biWidth);
    r.rle = true;
    r.pixelsKnown = true;
    r.rlePixels.assign(size_t(r.copyHeight) * r.copyWidth, 0);
    if (r.copyWidth == 0 || r.copyHeight == 0) r.storesNothing = true;

    uint64_t bit = uint64_t(h.pixelDataOffset) * 8;
    const uint64_t end = size;
    if (h.pixelDataOffset >= end) {
        r.storesNothing = true;
        return;
    }
    for (uint32_t y = 0; y < r.rows; ++y) {
        const uint64_t at = bit / 8;
        if (at >= end) return;  // the data has ended between rows
        const uint64_t held = std::min(end - at, ROW_CODES_MAX);
        const reference::RowAnswer a = reference::huffmanRow(file + at, uint32_t(held), uint32_t(bit % 8), width);
        if (a.result == HUFFMAN_END_OF_DATA) return;
        if (a.result == RLE_ROW_INCOMPLETE) {
            if (end - at >= ROW_CODES_MAX) r.result = ERR_BAD_COMPRESSION;
            return;
        }
        if (a.result < 0) {
            r.result = int16_t(a.result);
            return;
        }
        bit += uint64_t(a.result);
        std::vector<uint32_t> values(r.copyWidth);
        for (uint32_t x = 0; x < r.copyWidth; ++x) values[x] = storedValue(r, (a.pixels[x / 8] >> (7 - x % 8)) & 1u);
        storeDecodedRow(r, y, values);
    }
}

}  // namespace

Header parseHeader(const uint8_t* file, size_t size)
{
    Header h;
    // Bytes a short read does not deliver count as 0 (the reader zeroes its buffers).
    if (le16(file, size, 0) != SIGNATURE) return h;
    h.signature = true;
    h.pixelDataOffset = le32(file, size, 10);
    // Too short: the file ends inside the file header or the size field,
    // before a core header's 12 bytes, or before min(size, 40) bytes of an
    // info header. Past the end everything reads as 0.
    if (size < HEADER_AT + SIZE_FIELD_BYTES) return h;
    const uint32_t headerSize = le32(file, size, HEADER_AT);
    const uint64_t needed = headerSize <= CORE_HEADER_MAX ? CORE_HEADER_BYTES : std::min(headerSize, INFO_HEADER_BYTES);
    if (uint64_t(size) < HEADER_AT + needed) return h;

    BITMAPINFOHEADER& b = h.info;
    b = BITMAPINFOHEADER{};
    if (headerSize > CORE_HEADER_MAX) {
        h.hasInfoHeader = 1;
        // A header shorter than 40 bytes gives 0 past its declared size.
        std::vector<uint8_t> block(HEADERS_READ, 0);
        for (size_t k = 0; k < HEADERS_READ; ++k) {
            if (k < FILE_HEADER_BYTES || k - FILE_HEADER_BYTES < headerSize) block[k] = uint8_t(byteAt(file, size, k));
        }
        const uint8_t* f = block.data();
        const size_t n = block.size();
        b.biSize = headerSize;
        b.biWidth = int32_t(le32(f, n, HEADER_AT + 4));
        b.biHeight = int32_t(le32(f, n, HEADER_AT + 8));
        b.biPlanes = uint16_t(le16(f, n, HEADER_AT + 12));
        b.biBitCount = uint16_t(le16(f, n, HEADER_AT + 14));
        b.biCompression = le32(f, n, HEADER_AT + 16);
        b.biSizeImage = le32(f, n, HEADER_AT + 20);
        b.biXPelsPerMeter = int32_t(le32(f, n, HEADER_AT + 24));
        b.biYPelsPerMeter = int32_t(le32(f, n, HEADER_AT + 28));
        b.biClrUsed = le32(f, n, HEADER_AT + 32);
        b.biClrImportant = le32(f, n, HEADER_AT + 36);
    } else {
        h.hasInfoHeader = 0;
        b.biSize = INFO_HEADER_BYTES;
        b.biWidth = int32_t(le16(file, size, HEADER_AT + 4));
        b.biHeight = int32_t(le16(file, size, HEADER_AT + 6));
        b.biPlanes = uint16_t(le16(file, size, HEADER_AT + 8));
        b.biBitCount = uint16_t(le16(file, size, HEADER_AT + 10));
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
    const bool bm = file[0] == 'B' && file[1] == 'M' && file[6] == 0 && file[7] == 0 && file[8] == 0;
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
    const uint16_t bits = h.info.biBitCount;
    if (bits == 16 || bits == 24 || bits == 32 || bits == 64) {
        // No palette above 8 bits, whatever colour table the file carries.
        p.known = true;
        return p;
    }
    // Only the entries the host's buffer holds are read, however long the
    // table: no count is too large.
    const uint32_t entrySize = h.hasInfoHeader != 0 ? INFO_ENTRY_BYTES : CORE_ENTRY_BYTES;
    p.known = true;
    const uint32_t n = std::min<uint32_t>(h.paletteCount, PALETTE_ENTRIES_MAX);
    p.entries = int16_t(n);
    p.bytes.assign(size_t(n) * 4, 0);
    // The seek from the file's start takes a signed 32-bit offset: a table
    // 2 GiB or more in is not read, and every entry arrives as colour 0.
    if (int32_t(h.paletteOffset) < 0) return p;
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
    // 1-bit files into any image; 2-, 4- and 8-bit ones into 8 or 24 bits;
    // 16-, 24-, 32- and 64-bit ones into 24 bits.
    bool depthFits = false;
    if (depth == 1) depthFits = true;
    else if (depth == 2 || depth == 4 || depth == 8) depthFits = host.bitCount == 8 || host.bitCount == 24;
    else if (depth == 16 || depth == 24 || depth == 32 || depth == 64) depthFits = host.bitCount == 24;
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
    // Compressions decoded: 0 everywhere, RLE8 on 8 bits, RLE4 on 4, bit
    // fields (3) on 16, 24 and 32 (24: the standard masks only, tested
    // below), alpha bit fields (6) on 16 and 32; 64-bit files only
    // uncompressed. In a 64-byte OS/2 header 3 is Huffman 1D (1 bit only) and
    // 4 RLE24 (24 bits only).
    const uint32_t c = b.biCompression;
    const bool os2 = b.biSize == OS2_INFO_HEADER_BYTES;
    const bool huffman = os2 && c == OS2_HUFFMAN_1D;
    const bool rle24 = os2 && c == OS2_RLE24;
    bool decodable = c == BI_RGB || (c == BI_RLE8 && depth == 8) || (c == BI_RLE4 && depth == 4) ||
                     (c == COMPRESSION_BITFIELDS && (depth == 16 || depth == 24 || depth == 32)) ||
                     (c == COMPRESSION_ALPHABITFIELDS && (depth == 16 || depth == 32));
    if (depth == 64) decodable = c == BI_RGB;
    if (huffman) decodable = depth == 1;
    if (rle24) decodable = depth == 24;
    if (!decodable) {
        r.decided = true;
        r.result = ERR_BAD_COMPRESSION;
        r.storesNothing = true;
        return r;
    }
    const bool rle = c == BI_RLE8 || c == BI_RLE4 || rle24;
    const bool compressed = rle || huffman;
    r.topDown = b.biHeight < 0;
    if (r.topDown && compressed) {
        r.decided = true;
        r.result = ERR_BAD_COMPRESSION;
        r.storesNothing = true;
        return r;
    }
    const uint64_t rowBytes64 = uint64_t((int64_t(b.biWidth) * depth + 31) / 32) * 4;
    // The RLE decoders count a row's pixel capacity in a signed 16-bit width
    // (RLE4: two a byte; RLE24 rows of as many bytes as RLE8's); Huffman rows
    // hold at most 65535 pixels.
    const bool tooWide = (rle && (c == BI_RLE4 ? 2 * rowBytes64 : rowBytes64) > RLE_ROW_LIMIT) ||
                         (huffman && uint64_t(b.biWidth) > HUFFMAN_WIDTH_MAX);
    if (tooWide) {
        r.decided = true;
        r.result = ERR_BAD_FORMAT;
        r.storesNothing = true;
        return r;
    }
    // A 65536-row top-down picture is not modelled.
    if (r.topDown && -int64_t(b.biHeight) > 65535) return r;

    // 16- and 32-bit files: default masks, or three at file offset 54 that
    // must be there whole. A 24-bit file with bit fields must have them
    // there too, and they must be the standard ones.
    if (depth == 16) {
        r.masks[0] = 0x7C00;
        r.masks[1] = 0x03E0;
        r.masks[2] = 0x001F;
    } else if (depth == 32) {
        r.masks[0] = 0xFF0000;
        r.masks[1] = 0xFF00;
        r.masks[2] = 0xFF;
    }
    if ((depth == 16 || depth == 24 || depth == 32) &&
        (c == COMPRESSION_BITFIELDS || c == COMPRESSION_ALPHABITFIELDS)) {
        if (size < MASKS_END) {
            r.decided = true;
            r.result = ERR_BAD_FORMAT;
            r.storesNothing = true;
            return r;
        }
        uint32_t masks[3];
        for (uint32_t k = 0; k < 3; ++k) masks[k] = le32(file, size, MASKS_AT + 4 * k);
        if (depth == 24 && !std::equal(masks, masks + 3, STANDARD_MASKS)) {
            r.decided = true;
            r.result = ERR_BAD_COMPRESSION;
            r.storesNothing = true;
            return r;
        }
        if (depth != 24) std::copy(masks, masks + 3, r.masks);
    }
    // Palette files into a 24-bit image: the colour table, read before the
    // first row, as the palette reader reads it.
    if (depth <= 8 && host.bitCount == 24) {
        r.expand = true;
        // Every table can be had: at most 256 entries are read.
        const Palette pal = deliveredPalette(file, size);
        if (!pal.known) return r;
        r.colours.assign(PALETTE_ENTRIES_MAX, 0);
        for (uint32_t k = 0; k < uint32_t(pal.entries); ++k) {
            r.colours[k] =
                uint32_t(pal.bytes[4 * k]) | uint32_t(pal.bytes[4 * k + 1]) << 8 | uint32_t(pal.bytes[4 * k + 2]) << 16;
        }
    }
    // The seek to the pixel data takes a signed 32-bit offset: data 2 GiB or
    // more in is a seek that fails, and the read ends before any row.
    if (int32_t(h.pixelDataOffset) < 0) {
        r.decided = true;
        r.result = ERR_FILE_IO;
        r.storesNothing = true;
        return r;
    }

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
    if (huffman) {
        modelHuffmanRows(file, size, h, r);
        return r;
    }
    if (rle) {
        modelRleRows(file, size, h, r);
        return r;
    }
    if (rowBytes64 > 0xFFFFFFFFu) return r;
    r.fileRowBytes = uint32_t(rowBytes64);
    r.pixelsKnown = true;

    // Rows in storing order. Bottom-up: the file's last copyHeight rows, from
    // the picture's bottom row up; top-down: its first copyHeight rows, top first.
    r.dataOffset = h.pixelDataOffset;
    const uint64_t start = h.pixelDataOffset;
    const uint64_t avail = start >= size ? 0 : size - start;
    r.complete = true;
    for (uint32_t k = 0; k < r.copyHeight; ++k) {
        const uint32_t p = r.topDown ? k : r.copyHeight - 1 - k;
        const uint64_t fileRow = r.topDown ? p : uint64_t(r.rows) - 1 - p;
        const uint64_t from = fileRow * r.fileRowBytes;
        const uint64_t to = from + r.fileRowBytes;
        RowData d = RowData::None;
        uint32_t held = 0;
        if (to <= avail) {
            d = RowData::Complete;
            held = r.copyWidth;
        } else if (from < avail) {
            d = RowData::Partial;
            held = uint32_t(std::min<uint64_t>(r.copyWidth, (avail - from) * 8 / depth));
        }
        if (d != RowData::Complete) r.complete = false;
        r.pictureRow.push_back(p);
        r.data.push_back(d);
        r.heldPixels.push_back(held);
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
    if (r.rle) return r.rlePixels[size_t(p) * r.copyWidth + x];
    const uint64_t fileRow = r.topDown ? p : uint64_t(r.rows) - 1 - p;
    const uint64_t row = uint64_t(r.dataOffset) + fileRow * r.fileRowBytes;
    const uint16_t depth = r.fileBitCount;
    if (depth <= 8) {
        // The index's bits one at a time, most significant first.
        uint32_t index = 0;
        for (uint32_t k = 0; k < depth; ++k) {
            const uint64_t bit = uint64_t(x) * depth + k;
            index = index << 1 | ((byteAt(file, size, row + bit / 8) >> (7 - bit % 8)) & 1u);
        }
        return r.expand ? r.colours[index] : index;
    }
    switch (depth) {
    case 16:
    case 32: {
        const uint64_t at = row + uint64_t(x) * (depth / 8u);
        const uint32_t pixel = depth == 16 ? le16(file, size, at) : le32(file, size, at);
        return channel(pixel, r.masks[2]) | channel(pixel, r.masks[1]) << 8 | channel(pixel, r.masks[0]) << 16;
    }
    case 64: {
        // Blue, green, red as signed 16-bit linear levels; alpha dropped.
        const uint64_t at = row + uint64_t(x) * 8;
        uint32_t value = 0;
        for (uint32_t k = 0; k < 3; ++k) {
            const int16_t level = int16_t(uint16_t(le16(file, size, at + 2 * k)));
            value |= uint32_t(reference::srgbOfLinear(level)) << (8 * k);
        }
        return value;
    }
    default:
        return byteAt(file, size, row + uint64_t(x) * 3) | (byteAt(file, size, row + uint64_t(x) * 3 + 1) << 8) |
               (byteAt(file, size, row + uint64_t(x) * 3 + 2) << 16);
    }
}

Expected expectRead(const std::vector<uint8_t>& file, uint16_t hostDepth)
{
    Expected e;
    const Header h = parseHeader(file.data(), file.size());
    if (h.result != RESULT_OK) {
        // No signature, or too short for its header.
        e.result = h.result;
        return e;
    }
    // The picture must fit a host image of its own size, kept small.
    constexpr int32_t SIDE_MAX = 4096;
    const int32_t width = h.info.biWidth;
    const int64_t height = h.info.biHeight < 0 ? -int64_t(h.info.biHeight) : int64_t(h.info.biHeight);
    if (width > SIDE_MAX || height > SIDE_MAX) {
        e.decided = false;
        return e;
    }
    HostView view;
    view.bitCount = hostDepth;
    // A picture without rows or columns still goes into a 1 x 1 rectangle:
    // nothing of it is stored.
    view.right = uint16_t(std::max<int32_t>(width, 1) - 1);
    view.bottom = uint16_t(std::max<int64_t>(height, 1) - 1);
    const Read r = modelRead(file.data(), file.size(), view);
    if (!r.decided || !r.resultKnown) {
        e.decided = false;
        return e;
    }
    e.result = r.result;
    if (width < 0) return e;  // refused before any pixel (ERR_BAD_FORMAT)
    e.width = width;
    e.height = int32_t(height);
    e.px.assign(size_t(e.width) * size_t(e.height), UNTOUCHED);
    if (r.storesNothing) return e;
    if (!r.pixelsKnown) {
        e.decided = false;
        return e;
    }
    for (size_t k = 0; k < r.pictureRow.size(); ++k) {
        const uint32_t p = r.pictureRow[k];
        const uint32_t held = r.data[k] == RowData::None ? 0 : r.heldPixels[k];
        for (uint32_t x = 0; x < held; ++x) {
            e.px[size_t(p) * size_t(e.width) + x] = filePixel(file.data(), file.size(), r, p, x);
        }
    }
    return e;
}

}  // namespace readmodel
