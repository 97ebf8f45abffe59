// SPDX-License-Identifier: MIT
// read_model.cpp - the read model: the header (a declared size shorter than
// 40 bytes gives 0 past it; masks at file offset 54), the colour table (the
// first 256 entries, black where missing), the pixels of every row kind, and
// RLE codes walked with a position (x, y) that end of line, delta and end of
// bitmap move. A row is stored once its codes end; a row the data cuts short,
// or one with malformed codes, is not.
#include "support/read_model.h"

#include <algorithm>

#include "bmp.h"

namespace readmodel {

namespace {

using fixture::Bytes;

uint32_t byteAt(const Bytes& f, uint64_t at) { return at < f.size() ? f[size_t(at)] : 0u; }
uint32_t le16(const Bytes& f, uint64_t at) { return byteAt(f, at) | byteAt(f, at + 1) << 8; }
uint32_t le32(const Bytes& f, uint64_t at) { return le16(f, at) | le16(f, at + 2) << 16; }

// The nearest 8-bit value to v * 255 / max, halves up.
uint32_t scale(uint64_t v, uint64_t max)
{
    if (max == 0) return 0;
    const uint64_t twice = (2 * v * 255 + max) / (2 * max);   // floor(x + 1/2)
    return uint32_t(twice);
}

uint32_t channel(uint32_t pixel, uint32_t mask)
{
    if (mask == 0) return 0;
    uint32_t shift = 0;
    while (((mask >> shift) & 1u) == 0) ++shift;
    return scale((pixel & mask) >> shift, mask >> shift);
}

struct Header {
    uint32_t headerSize = 0;
    int32_t width = 0, height = 0;
    uint16_t bitCount = 0;
    uint32_t compression = 0;
    uint32_t clrUsed = 0;
    uint32_t offBits = 0;
};

Header readHeader(const Bytes& f)
{
    Header h;
    h.offBits = le32(f, 10);
    h.headerSize = le32(f, 14);
    if (h.headerSize <= 12) {
        h.width = int32_t(le16(f, 18));
        h.height = int32_t(le16(f, 20));
        h.bitCount = uint16_t(le16(f, 24));
        return h;
    }
    // A field's bytes past the declared size read as 0.
    auto field = [&](uint32_t at, uint32_t bytes) {
        uint32_t v = 0;
        for (uint32_t k = 0; k < bytes; ++k) {
            if (at + k < h.headerSize) v |= byteAt(f, 14 + at + k) << (8 * k);
        }
        return v;
    };
    h.width = int32_t(field(4, 4));
    h.height = int32_t(field(8, 4));
    h.bitCount = uint16_t(field(14, 2));
    h.compression = field(16, 4);
    h.clrUsed = field(32, 4);
    return h;
}

}  // namespace

Expected expectRead(const Bytes& f, uint16_t hostDepth)
{
    Expected e;
    if (f.size() < 54 || le16(f, 0) != 0x4D42) {
        // No signature, or fewer than 40 bytes behind the file header.
        e.result = ERR_BAD_FORMAT;
        return e;
    }
    const Header h = readHeader(f);
    e.width = h.width;
    e.height = h.height < 0 ? -h.height : h.height;
    const bool topDown = h.height < 0;
    if (h.width < 0 || e.height > 4096 || h.width > 4096) {
        e.decided = false;
        return e;
    }
    e.px.assign(size_t(e.width) * size_t(e.height), UNTOUCHED);
    const uint16_t depth = h.bitCount;
    const uint32_t c = h.compression;
    const bool core = h.headerSize <= 12;

    // Which host depth takes which file depth.
    const bool paletted = depth == 1 || depth == 2 || depth == 4 || depth == 8;
    const bool deep = depth == 16 || depth == 24 || depth == 32;
    bool fits = false;
    if (depth == 1) fits = hostDepth == 1 || hostDepth == 8 || hostDepth == 24;
    else if (paletted) fits = hostDepth == 8 || hostDepth == 24;
    else if (deep) fits = hostDepth == 24;
    if (!fits) {
        e.result = ERR_BAD_DEPTH;
        return e;
    }
    const bool os2Big = h.headerSize == 64 && (c == 3 || c == 4);
    bool readable = c == 0 || (c == 1 && depth == 8) || (c == 2 && depth == 4) ||
                    ((c == 3 || c == 6) && (depth == 16 || depth == 32));
    if (os2Big) readable = false;
    if (!readable) {
        e.result = ERR_BAD_COMPRESSION;
        return e;
    }
    const bool rle = c == 1 || c == 2;
    if (rle && topDown) {
        e.result = ERR_BAD_COMPRESSION;
        return e;
    }

    // Masks: defaults for compression 0, else the 12 bytes at offset 54.
    uint32_t masks[3] = {0x7C00, 0x03E0, 0x001F};   // red, green, blue
    if (depth == 32) {
        masks[0] = 0xFF0000;
        masks[1] = 0xFF00;
        masks[2] = 0xFF;
    }
    if (deep && depth != 24 && c != 0) {
        if (f.size() < 66) {
            e.result = ERR_BAD_FORMAT;
            return e;
        }
        for (int k = 0; k < 3; ++k) masks[k] = le32(f, 54 + 4u * uint32_t(k));
    }

    // The colour table, as a 24-bit image takes it.
    uint32_t colours[256] = {};
    if (paletted) {
        uint32_t count = h.clrUsed == 0 ? (1u << depth) : h.clrUsed;
        const uint32_t entry = core ? 3 : 4;
        if (uint64_t(uint16_t(count)) * entry > 32767) {
            if (hostDepth == 24) {
                e.result = ERR_NO_MEMORY;
                return e;
            }
        }
        count = uint16_t(count);
        const uint64_t at = 14ull + h.headerSize;
        for (uint32_t k = 0; k < std::min<uint32_t>(count, 256); ++k) {
            const uint64_t p = at + uint64_t(k) * entry;
            colours[k] = byteAt(f, p) | byteAt(f, p + 1) << 8 | byteAt(f, p + 2) << 16;
        }
    }
    auto hostValue = [&](uint32_t index) -> int64_t { return hostDepth == 24 ? colours[index & 255] : index; };

    const uint64_t rowBytes = (uint64_t(h.width) * depth + 31) / 32 * 4;
    const uint64_t dataStart = h.offBits;
    const uint64_t dataEnd = f.size();
    auto inData = [&](uint64_t at) { return at >= dataStart && at < dataEnd; };
    e.result = RESULT_OK;

    if (!rle) {
        // Row r of the file is picture row height-1-r (top-down: r).
        for (int32_t r = 0; r < e.height; ++r) {
            const uint64_t row = dataStart + uint64_t(r) * rowBytes;
            if (!inData(row)) break;   // the data has ended before this row
            const int32_t y = topDown ? r : e.height - 1 - r;
            for (int32_t x = 0; x < e.width; ++x) {
                int64_t v;
                if (paletted) {
                    const uint64_t bit = uint64_t(x) * depth;
                    uint32_t index = 0;
                    for (uint32_t b = 0; b < depth; ++b) {
                        const uint64_t p = bit + b;
                        index = index << 1 | ((byteAt(f, row + p / 8) >> (7 - p % 8)) & 1u);
                    }
                    v = hostValue(index);
                } else if (depth == 24) {
                    const uint64_t p = row + uint64_t(x) * 3;
                    v = byteAt(f, p) | byteAt(f, p + 1) << 8 | byteAt(f, p + 2) << 16;
                } else {
                    const uint64_t p = row + uint64_t(x) * (depth / 8u);
                    const uint32_t pixel = depth == 16 ? le16(f, p) : le32(f, p);
                    v = int64_t(channel(pixel, masks[2]) | channel(pixel, masks[1]) << 8 |
                                channel(pixel, masks[0]) << 16);
                }
                // Bytes past the data's end: the model leaves such rows' tails
                // to the reader.
                const uint64_t lastByte = row + (uint64_t(x + 1) * depth + 7) / 8 - 1;
                if (!inData(lastByte)) {
                    e.decided = false;
                    return e;
                }
                e.px[size_t(y) * size_t(e.width) + size_t(x)] = v;
            }
        }
        return e;
    }

    // RLE: a position walks the picture in file order; a row is stored when
    // its codes end.
    const bool nibbles = depth == 4;
    const uint64_t capacity = nibbles ? 2 * rowBytes : rowBytes;
    std::vector<int64_t> row(size_t(capacity), -2);   // -2: not yet written
    uint32_t x = 0;
    int32_t y = 0;          // file row
    uint64_t pos = dataStart;
    uint64_t rowStart = pos;
    auto store = [&](int32_t fileRow) {
        const int32_t py = e.height - 1 - fileRow;
        for (int32_t k = 0; k < e.width; ++k) {
            const int64_t idx = row[size_t(k)] == -2 ? 0 : row[size_t(k)];
            e.px[size_t(py) * size_t(e.width) + size_t(k)] = hostValue(uint32_t(idx));
        }
        std::fill(row.begin(), row.end(), -2);
    };
    auto endRowLimitExceeded = [&](uint64_t end) {
        // The reader holds at most this much of one row's codes.
        const uint64_t longest = 65536;
        return end - rowStart > longest;
    };
    while (y < e.height) {
        if (pos + 2 > dataEnd) return e;   // cut short: this row is not stored
        const uint32_t b0 = byteAt(f, pos), b1 = byteAt(f, pos + 1);
        pos += 2;
        if (endRowLimitExceeded(pos)) {
            e.decided = false;
            return e;
        }
        if (b0 != 0) {
            if (b0 > capacity - x) {
                e.result = ERR_BAD_COMPRESSION;
                return e;
            }
            for (uint32_t k = 0; k < b0; ++k) row[x++] = nibbles ? (k % 2 == 0 ? b1 >> 4 : b1 & 15) : b1;
            continue;
        }
        if (b1 == 0) {   // end of line
            store(y);
            ++y;
            x = 0;
            rowStart = pos;
            continue;
        }
        if (b1 == 1) {   // end of bitmap
            store(y);
            return e;
        }
        if (b1 == 2) {   // delta
            if (pos + 2 > dataEnd) return e;
            const uint32_t dx = byteAt(f, pos), dy = byteAt(f, pos + 1);
            pos += 2;
            if (endRowLimitExceeded(pos)) {
                e.decided = false;
                return e;
            }
            if (x + dx > uint32_t(h.width) || y + int32_t(dy) >= e.height) {
                e.result = ERR_BAD_COMPRESSION;
                return e;
            }
            // The rest of row y and the rows passed over are index 0, as are
            // the columns before the target in row y + dy.
            const uint32_t target = x + dx;
            for (uint32_t k = 0; k < dy; ++k) {
                store(y);
                ++y;
                rowStart = pos;
            }
            while (x < target) row[x++] = 0;
            x = target;
            continue;
        }
        const uint32_t n = b1;
        if (n > capacity - x) {
            e.result = ERR_BAD_COMPRESSION;
            return e;
        }
        const uint64_t dataBytes = nibbles ? (n + 1) / 2 : n;
        const uint64_t taken = dataBytes + dataBytes % 2;
        if (pos + taken > dataEnd) return e;
        for (uint32_t k = 0; k < n; ++k) {
            const uint32_t b = byteAt(f, pos + (nibbles ? k / 2 : k));
            row[x++] = nibbles ? (k % 2 == 0 ? b >> 4 : b & 15) : b;
        }
        pos += taken;
        if (endRowLimitExceeded(pos)) {
            e.decided = false;
            return e;
        }
    }
    return e;
}

}  // namespace readmodel
