// SPDX-License-Identifier: MIT
// row_loop.cpp - readRows in two parts. planRows works out once, from the
// file's header, the host's descriptor and the copy size, what the read
// does: the row kind, the bytes of a file row, how much of it is kept ready,
// how many rows are passed over and stored, where the first one lands and how
// far apart they are. The loop then reads the pixel data once, front to back,
// through a read area of READ_AREA_BYTES, and turns each file row into host
// pixels by its kind (RLE codes through reader/rle_decoders.cpp, bit rows
// through raster/row_primitives.cpp), with progress and cancel between rows.
// Data that ends early ends the read with the rows stored so far; no file can
// make the loop read or write outside the work buffer or the host's
// rectangle, and working memory stays bounded.
#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "common/internal_codes.h"
#include "common/narrowing.h"
#include "common/work_buffer.h"
#include "fileio/file_ops.h"
#include "format/bmp_file_layout.h"
#include "host/image_descriptor.h"
#include "host/progress_relay.h"
#include "raster/row_primitives.h"
#include "reader/channel_scaling.h"
#include "reader/huffman_1d.h"
#include "reader/linear64_pixels.h"
#include "reader/palette_expansion.h"
#include "reader/pixel_reader.h"
#include "reader/rle24_decoder.h"
#include "reader/rle_decoders.h"

namespace {

// The longest legal RLE row: two code bytes per pixel plus its end escape.
// It fits the read area, so a row that fills the whole area without ending
// is malformed.
constexpr uint64_t RLE_LONGEST_ROW = 2 * RLE_CAPACITY_LIMIT + 2;
static_assert(RLE_LONGEST_ROW <= READ_AREA_BYTES, "the read area holds the longest legal compressed row");
// Two compressed rows kept ready stay inside the area.
static_assert(2 * RLE_CAPACITY_LIMIT < READ_AREA_BYTES, "two compressed rows fit the read area");

// How a file row becomes host pixels.
enum class RowKind : uint8_t {
    Bits1,     // 1-bit rows merged into the 1-bit host row
    Nibbles4,  // 4-bit rows spread to one byte a pixel
    Indices,   // 1- and 2-bit rows spread to one byte a pixel
    Bytes8,    // 8- and 24-bit rows copied as they are
    Bytes24,
    Colours,   // 1-, 2-, 4- and 8-bit rows through the colour table
    Channels,  // 16- and 32-bit rows by their channel masks
    Linear64,  // 64-bit linear-light rows into sRGB colours
    Rle4,      // compressed rows decoded to one byte a pixel
    Rle8,
    Rle24,     // compressed rows decoded to three bytes a pixel
    Huffman1,  // Modified Huffman rows decoded to a 1-bit row
};

// The read area and where the loop stands in it.
//
// The rule of the area. A refill moves the bytes not yet used to the front
// and fills the area from the file up to `fill`. A row is handled once its
// first byte is in (readPos below bytesWaiting); a row beginning at or past
// refillAt refills first. How much of a row is then in the area depends on
// its kind:
// - An uncompressed row of a file whose rows fit the area: fill is a whole
//   number of rows, so rows begin at multiples of the row size from the
//   area's start and never straddle a refill; every byte of the row is in,
//   unless the data ends inside it.
// - A streamed row (uncompressed, wider than the area): only its first
//   rowNeed bytes, the ones that hold the stored pixels, are kept ready
//   (lookAhead = rowNeed - 1 past its first byte); passRow reads and drops
//   the rest.
// - A compressed row: its length is known only once decoded, so two rows'
//   worth of codes are kept ready (lookAhead); a row that does not end
//   within the bytes ready is moved to the front and decoded again after a
//   refill.
// While the data is ending (no more than lookAhead bytes waiting), rows of
// a file that fits the area go on in place up to the end of the data, and
// streamed rows, which may begin anywhere, refill before every row.
//
// Rows straight into the host. When the host's rows are the file's rows
// byte for byte (RowPlan::inPlace), a refill may read into the host's next
// rows instead of the area, as many as come before the next progress report
// (or all of them), in one read: `bytes` then points there for as long as
// those rows last, and the rows are not stored again. Only whole rows the
// host takes are read so, and no report falls among them, so no callback
// can see or stop a row before its turn.
struct ReadArea {
    HGLOBAL file;
    uint8_t* own;           // the work buffer's area, READ_AREA_BYTES long
    uint8_t* bytes;         // where the bytes since the last refill are: own, or the host's rows
    uint32_t fill;          // how far a refill fills the area
    uint32_t readPos;       // where the current row begins
    uint32_t bytesWaiting;  // valid bytes at the front since the last refill
    uint32_t refillAt;      // a row beginning at or beyond this refills first
    uint32_t lookAhead;     // bytes kept ready past a row's first byte when the file has them
    bool streamed;          // uncompressed rows wider than the area
    uint64_t dataRead = 0;  // bytes of pixel data read so far
};

// Where the next refill falls, by the rule above.
void setRefillPoint(ReadArea& a)
{
    if (a.bytesWaiting > a.lookAhead) a.refillAt = a.bytesWaiting - a.lookAhead;
    else a.refillAt = a.streamed ? 0 : a.bytesWaiting;
}

// One fileRead of up to count bytes. Returns the bytes delivered (0 once
// the data has ended: a read that gives nothing back), or ERR_FILE_IO when
// the platform's read failed, which ends the read as a failure.
int32_t readOnce(HGLOBAL file, uint8_t* dst, uint32_t count)
{
    const int32_t n = fileRead(file, dst, count);
    if (n == ERR_FILE_IO) return ERR_FILE_IO;
    return n > 0 ? n : 0;  // ERR_END_OF_FILE: nothing delivered
}

// readOnce into the area's file, counting what it brings.
int32_t readCounted(ReadArea& a, uint8_t* dst, uint32_t count)
{
    const int32_t got = readOnce(a.file, dst, count);
    if (got > 0) a.dataRead += uint32_t(got);
    return got;
}

// Moves the bytes not yet used to the front of the area and fills it from
// the file up to its fill mark, or up to `wanted` bytes when fewer are
// needed (the last rows of an uncompressed file). Returns the bytes the file
// delivered, or ERR_FILE_IO.
int32_t refill(ReadArea& a, uint64_t wanted = READ_AREA_BYTES)
{
    const uint32_t keep = a.bytesWaiting > a.readPos ? a.bytesWaiting - a.readPos : 0;
    // An overlapping move toward lower addresses, of fewer than fill bytes.
    if (keep > 0 && a.readPos > 0) memmove(a.own, a.bytes + a.readPos, keep);
    a.bytes = a.own;
    const uint32_t limit = wanted < a.fill ? uint32_t(wanted) : a.fill;
    const int32_t got = keep < limit ? readCounted(a, a.bytes + keep, limit - keep) : 0;
    if (got < 0) return got;
    a.bytesWaiting = keep + uint32_t(got);
    a.readPos = 0;
    setRefillPoint(a);
    return got;
}

// The same refill, read straight into the host's rows at dest: `bytes`
// whole rows the host takes, at a row boundary with nothing kept.
int32_t refillInPlace(ReadArea& a, uint8_t* dest, uint32_t bytes)
{
    assert(a.bytesWaiting <= a.readPos);
    a.bytes = dest;
    const int32_t got = readCounted(a, dest, bytes);
    if (got < 0) return got;
    a.bytesWaiting = uint32_t(got);
    a.readPos = 0;
    setRefillPoint(a);
    return got;
}

// A row handler's answer to the loop: go on with the next row, end the read
// with the rows stored so far (RESULT_OK), or a code.
constexpr int16_t ROW_DONE = RESULT_OK;
constexpr int16_t READ_ENDS = 1;

// Moves past an uncompressed row of rowBytes that began at readPos. A
// streamed row's bytes beyond the area are read and dropped: READ_ENDS when
// the data ends among them, ERR_FILE_IO when a read fails. Any other row
// just moves readPos on (past bytesWaiting when the data was cut short
// inside it; the next refill then finds the end).
int16_t passRow(ReadArea& a, uint64_t rowBytes)
{
    const uint64_t end = uint64_t(a.readPos) + rowBytes;
    if (!a.streamed || end <= a.bytesWaiting) {
        a.readPos = uint32_t(end);  // streamed: within bytesWaiting; else below 2 areas
        return ROW_DONE;
    }
    uint64_t toDrop = end - a.bytesWaiting;
    a.bytes = a.own;  // streamed rows never go in place
    for (;;) {
        const int32_t got = readCounted(a, a.bytes, READ_AREA_BYTES);
        if (got < 0) return int16_t(got);
        if (got == 0) {
            a.bytesWaiting = 0;
            a.readPos = 0;
            return READ_ENDS;
        }
        if (toDrop < uint32_t(got)) {
            a.bytesWaiting = uint32_t(got);
            a.readPos = uint32_t(toDrop);
            setRefillPoint(a);
            return ROW_DONE;
        }
        toDrop -= uint32_t(got);
    }
}

// sse2: the processor has SSE2, asked once per read.
int32_t decodeRleRow(RowKind kind, bool sse2, uint8_t* out, const ReadArea& a, int16_t capacity, RleCursor& cursor)
{
    const uint8_t* src = a.bytes + a.readPos;
    const uint32_t available = a.bytesWaiting - a.readPos;
    switch (kind) {
    case RowKind::Rle8:
        return sse2 ? decodeRle8RowSse2(out, src, capacity, available, cursor)
                    : decodeRle8RowWide(out, src, capacity, available, cursor);
    case RowKind::Rle4:
        return sse2 ? decodeRle4RowSse2(out, src, capacity, available, cursor)
                    : decodeRle4RowWide(out, src, capacity, available, cursor);
    default:
        return sse2 ? decodeRle24RowSse2(out, src, capacity, available, cursor)
                    : decodeRle24Row(out, src, capacity, available, cursor);
    }
}

// What one read does, worked out once from the file's header, the host's
// descriptor and the copy sizes before the first byte is read.
struct RowPlan {
    RowKind kind;
    bool compressed;
    bool sse2;              // RLE, 4-bit rows, common 16-bit layouts: the processor has SSE2 for them
    Common16 common16;      // 16-bit files: whether their layout is a common one
    bool streamed;          // uncompressed rows wider than the read area
    uint16_t fileBits;      // bits of one file pixel
    uint64_t fileRowBytes;  // one uncompressed row as the file stores it
    uint32_t rowNeed;       // bytes of an uncompressed row the area must hold
    uint32_t lookAhead;     // bytes the loop keeps ready past a row's first byte
    uint32_t fill;          // how far a refill fills the read area
    int16_t capacity;       // RLE: the decoders' row width in pixels
    uint16_t codedWidth;    // Huffman: the file's width, every row's pixels
    RowKind storeKind;      // how a decoded Huffman row is stored: as a 1-bit file row
    uint32_t decodeBytes;   // compressed: the decode area behind the read area
    uint16_t storeWidth;    // pixels stored a row (the copy width)
    uint32_t storeBytes;    // bytes stored a row, byte kinds (0 for a 1-bit host)
    uint16_t column;        // the rectangle's left column, for bit rows
    uint32_t rowsToPass;    // rows gone through before the first stored one
    uint16_t rowsToStore;   // the copy height
    uint8_t* firstDest;     // host address of the first stored row
    ptrdiff_t destStep;     // from one stored row to the next
    uint16_t fileWidth;     // compressed: the file's width, which bounds a delta
    bool expand;            // palette indices become colours (24-bit host)
    bool inPlace;           // the host's rows are the file's rows, byte for byte
    uint64_t dataHeld;      // the pixel data's bytes the file holds, where a 24-bit read needs to know
    ReadTables tables;      // colours or channel scales, when the kind needs them
};

// How a 1-bit row is stored into a host image of hostBits.
RowKind bitRowKind(uint16_t hostBits)
{
    if (hostBits == 24) return RowKind::Colours;
    return hostBits == 1 ? RowKind::Bits1 : RowKind::Indices;
}

// The row kind of a file read into a host image of hostBits (a pairing that
// checkFileSuitsHost accepted). In a 64-byte OS/2 header, 4 is RLE24 and 3
// Huffman 1D.
RowKind rowKindOf(const BITMAPINFOHEADER& fileHeader, uint16_t hostBits)
{
    const uint16_t depth = fileHeader.biBitCount;
    const uint32_t compression = fileHeader.biCompression;
    const bool os2 = fileHeader.biSize == bmpfile::OS2_INFO_HEADER_BYTES;
    if (os2 && compression == 4) return RowKind::Rle24;
    if (os2 && compression == 3) return RowKind::Huffman1;
    if (compression == BI_RLE8) return RowKind::Rle8;
    if (compression == BI_RLE4) return RowKind::Rle4;
    if (depth == 64) return RowKind::Linear64;
    if (depth == 16 || depth == 32) return RowKind::Channels;
    if (depth == 24) return RowKind::Bytes24;
    if (hostBits == 24) return RowKind::Colours;
    if (depth == 1) return bitRowKind(hostBits);
    if (depth == 2) return RowKind::Indices;
    return depth == 4 ? RowKind::Nibbles4 : RowKind::Bytes8;
}

// How much of a row must be ready in the read area, how far ahead the loop
// keeps bytes ready and how far a refill fills the area (the area's rule
// at ReadArea).
void planArea(RowPlan& plan)
{
    const uint64_t rowBytes = plan.fileRowBytes;
    plan.streamed = !plan.compressed && rowBytes > READ_AREA_BYTES;
    uint64_t rowNeed = rowBytes;
    if (plan.streamed) rowNeed = (uint64_t(plan.storeWidth) * plan.fileBits + 7) / 8;
    const uint64_t lookAhead = plan.compressed ? 2 * rowBytes : (rowNeed > 0 ? rowNeed - 1 : 0);
    // An uncompressed row within the area, or the kept part of a streamed
    // one (at most the widest rectangle's row, 4 bytes a pixel for 32-bit
    // files: 16192 bytes), fits the area; lookAhead is at most two rows of a
    // compressed file (below 65536 bytes) or one area.
    assert(plan.compressed || rowNeed <= READ_AREA_BYTES);
    assert(lookAhead < READ_AREA_BYTES);
    plan.rowNeed = plan.compressed ? 0 : uint32_t(rowNeed);
    plan.lookAhead = uint32_t(lookAhead);
    plan.fill = READ_AREA_BYTES;
    if (!plan.compressed && !plan.streamed && rowBytes > 0) plan.fill = uint32_t(READ_AREA_BYTES / rowBytes * rowBytes);
}

// Compressed rows: the decoders' width is the row's pixel capacity, and one
// decoded row needs that many bytes of decode area, with the margin the
// decoders' runs reach into behind the row (what they leave there, and at
// and past the pixels a row reached, is cleared before the row is stored).
// The row's stored pixels (copy width, never more than the file's width)
// fit it. Uncompressed rows need no decode area.
void planDecoding(RowPlan& plan, const BITMAPINFOHEADER& fileHeader, uint16_t hostBits)
{
    if (!plan.compressed) return;
    const uint32_t width = uint32_t(fileHeader.biWidth);
    if (plan.kind == RowKind::Huffman1) {
        // Every row codes the file's whole width, one bit a pixel.
        assert(width <= HUFFMAN_WIDTH_LIMIT);
        plan.codedWidth = uint16_t(width);
        plan.decodeBytes = (width + 7) / 8;
        plan.storeKind = bitRowKind(hostBits);
        assert(plan.storeWidth <= width);
        return;
    }
    // An RLE24 row's capacity is the padded row's whole pixels, as RLE8's
    // and RLE4's are their padded rows': rows of at most RLE_CAPACITY_LIMIT
    // bytes, as for the other RLE kinds.
    uint64_t capacity = plan.kind == RowKind::Rle8 ? plan.fileRowBytes : 2 * plan.fileRowBytes;
    if (plan.kind == RowKind::Rle24) capacity = plan.fileRowBytes / 3;
    assert(capacity <= RLE_CAPACITY_LIMIT && plan.fileRowBytes <= RLE_CAPACITY_LIMIT);
    plan.capacity = int16_t(capacity);
    plan.decodeBytes = plan.kind == RowKind::Rle24 ? 3 * uint32_t(capacity) + RLE24_STORE_MARGIN
                                                   : uint32_t(capacity) + RLE_STORE_MARGIN;
    // The width is at most the capacity, so below 32768.
    plan.fileWidth = uint16_t(width);
    assert(plan.storeWidth <= plan.capacity);
}

// Rows the loop goes through. A bottom-up file: all of its H rows (the low
// 16 bits of biHeight), the last copy height of them stored, from host row
// bottom upward. A top-down file lands its picture where the same picture
// stored bottom-up would: that file's H rows leave out the picture's top
// |biHeight| - H rows (none below 65536 rows), so these are passed over
// first, then the copy height's rows are stored from host row
// bottom - height + 1 downward, and the read stops.
void planRowOrder(RowPlan& plan, const ImageDescriptor& image, const BITMAPINFOHEADER& fileHeader)
{
    const bool topDown = fileHeader.biHeight < 0;
    if (!topDown) {
        plan.rowsToPass = uint32_t(low16(fileHeader.biHeight)) - plan.rowsToStore;
    } else if (plan.rowsToStore > 0) {
        const uint32_t magnitude = uint32_t(-fileHeader.biHeight);
        // Rows of 0 bytes (a width of 0) take no data, so passing over them
        // changes nothing; there may be 2^31 of them, each a turn of the loop.
        plan.rowsToPass = plan.fileRowBytes == 0 ? 0 : magnitude - uint16_t(magnitude);
    }
    if (plan.rowsToStore > 0) {
        const uint32_t firstRow = topDown ? uint32_t(image.bottom - plan.rowsToStore + 1) : image.bottom;
        plan.firstDest = hostPixelAddress(image, firstRow, image.left);
        plan.destStep = topDown ? -hostRowStepUp(image) : hostRowStepUp(image);
    }
}

void planInPlace(RowPlan& plan, const ImageDescriptor& image, const BITMAPINFOHEADER& fileHeader, CopySize copy,
                 uint64_t dataHeld)
{
    plan.inPlace = !plan.compressed && !plan.streamed && hostRowsAreFileRows(image, fileHeader, copy);
    plan.dataHeld = dataHeld;
}

// checkFileSuitsHost has refused what no plan serves: a depth or
// compression the host image does not take, a negative width, a height of
// -2^31, a compressed file stored top-down or with rows wider than the
// decoders take.
RowPlan planRows(const ImageDescriptor& image, const BITMAPINFOHEADER& fileHeader, CopySize copy,
                 const ReadTables* tables, uint64_t dataHeld)
{
    const uint16_t depth = fileHeader.biBitCount;
    assert(depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16 || depth == 24 || depth == 32 ||
           depth == 64);
    assert(fileHeader.biWidth >= 0 && fileHeader.biHeight != INT32_MIN);

    RowPlan plan{};
    const uint16_t hostBits = image.header->biBitCount;
    plan.kind = rowKindOf(fileHeader, hostBits);
    plan.compressed = plan.kind == RowKind::Rle4 || plan.kind == RowKind::Rle8 || plan.kind == RowKind::Rle24 ||
                      plan.kind == RowKind::Huffman1;
    plan.expand = depth <= 8 && hostBits == 24;
    if (tables != nullptr) plan.tables = *tables;
    assert(plan.tables.colours != nullptr || !plan.expand);
    assert(plan.tables.scales != nullptr || plan.kind != RowKind::Channels);
    plan.common16 = plan.kind == RowKind::Channels && depth == 16 ? common16Of(*plan.tables.scales) : Common16::None;
    plan.sse2 = (plan.kind == RowKind::Rle8 || plan.kind == RowKind::Rle4 || plan.kind == RowKind::Rle24 ||
                 plan.kind == RowKind::Nibbles4 || plan.common16 != Common16::None) &&
                processorHasSse2();
    assert(!(plan.compressed && fileHeader.biHeight < 0));

    plan.fileRowBytes = fileRowBytes(&fileHeader);
    plan.fileBits = depth;
    plan.storeWidth = copy.width;
    plan.rowsToStore = copy.height;
    plan.storeBytes = uint32_t(hostBits / 8u) * plan.storeWidth;
    plan.column = image.left;

    planArea(plan);
    planDecoding(plan, fileHeader, hostBits);
    planRowOrder(plan, image, fileHeader);
    planInPlace(plan, image, fileHeader, copy, dataHeld);
    return plan;
}

// Stores the first `pixels` pixels (at most storeWidth) of one row of the
// file's form, by its row kind, into the host row at dest; the host's pixels
// after them keep their values.
void storeRow(const RowPlan& plan, RowKind kind, uint8_t* dest, const uint8_t* row, uint16_t pixels)
{
    assert(pixels <= plan.storeWidth);
    switch (kind) {
    case RowKind::Bits1: mergeBitRow(dest, row, plan.column, int16_t(pixels)); break;
    case RowKind::Nibbles4:
        // One byte per pixel, straight into the 8-bit host row.
        if (plan.sse2) unpackNibblesSse2(dest, row, int16_t(pixels));
        else unpackNibbles(dest, row, int16_t(pixels));
        break;
    case RowKind::Indices: spreadIndices(dest, row, plan.fileBits, pixels); break;
    case RowKind::Colours: expandIndices(dest, row, plan.fileBits, pixels, plan.tables.colours); break;
    case RowKind::Channels:
        if (plan.common16 != Common16::None && plan.sse2) convertCommon16Sse2(dest, row, pixels, plan.common16);
        else convertDeepPixels(dest, row, plan.fileBits, pixels, *plan.tables.scales);
        break;
    case RowKind::Linear64: convertLinear64Row(dest, row, pixels); break;
    default: memcpy(dest, row, uint32_t(plan.storeBytes / plan.storeWidth) * pixels); break;
    }
}

// Stores one decoded row (storeWidth pixels: one index a pixel, three bytes
// a pixel of RLE24, a 1-bit row of Huffman codes) into the host row at dest.
void storeDecodedRow(const RowPlan& plan, uint8_t* dest, const uint8_t* decoded)
{
    if (plan.storeWidth == 0) return;
    if (plan.kind == RowKind::Huffman1) storeRow(plan, plan.storeKind, dest, decoded, plan.storeWidth);
    else if (plan.expand) expandIndices(dest, decoded, 8, plan.storeWidth, plan.tables.colours);
    else memcpy(dest, decoded, plan.storeBytes);
}

// A decoded RLE row that ended before its last stored pixel (end of line,
// end of bitmap, a delta) has index 0 in the rest, or black (0, 0, 0) in an
// RLE24 row.
void clearRowTail(const RowPlan& plan, uint8_t* decoded, uint16_t reached)
{
    if (reached >= plan.storeWidth) return;
    const uint32_t pixelBytes = plan.kind == RowKind::Rle24 ? 3 : 1;
    memset(decoded + pixelBytes * reached, 0, pixelBytes * uint32_t(plan.storeWidth - reached));
}

// The whole pixels of the stored part that lie within the first `ready`
// bytes of a row: all of them once the row's needed bytes are in; fewer
// when the data ends inside the row.
uint16_t pixelsHeld(const RowPlan& plan, uint32_t ready)
{
    if (ready >= plan.rowNeed) return plan.storeWidth;
    const uint64_t held = uint64_t(ready) * 8u / plan.fileBits;
    return held < plan.storeWidth ? uint16_t(held) : plan.storeWidth;
}

// Where the loop stands between rows of a compressed file: a delta that
// moved down leaves rows still to come that it passed over (all index 0),
// and the column the next decoded row starts at; Huffman rows begin at any
// bit, counted from the most significant one of the byte at readPos.
struct DeltaState {
    uint32_t rowsPassed = 0;
    uint16_t nextStart = 0;
    uint8_t bitOffset = 0;  // 0..7
};

// An uncompressed row whose first byte is in the area, stored at dest when
// dest is not null. When the data was cut short inside it, the whole pixels
// it holds are stored and the rest of the host row keeps what the host had
// there, as the rows after it do.
int16_t takeUncompressedRow(const RowPlan& plan, ReadArea& area, uint8_t* dest)
{
    // The area's rule: the row's needed bytes lie within the area.
    assert(area.bytes != area.own || uint64_t(area.readPos) + plan.rowNeed <= READ_AREA_BYTES);
    // A row read in place is in the host already.
    if (dest != nullptr && plan.storeWidth > 0 && area.bytes != area.own) {
        assert(dest == area.bytes + area.readPos);
    } else if (dest != nullptr && plan.storeWidth > 0) {
        const uint16_t pixels = pixelsHeld(plan, area.bytesWaiting - area.readPos);
        if (pixels > 0) storeRow(plan, plan.kind, dest, area.bytes + area.readPos, pixels);
    }
    return passRow(area, plan.fileRowBytes);
}

// A compressed row decoded from the area into decodeArea and stored at dest
// when dest is not null. rowsAfter: the rows after this one, the furthest a
// delta may move down.
int16_t takeCompressedRow(const RowPlan& plan, ReadArea& area, uint8_t* decodeArea, uint8_t* dest, uint32_t rowsAfter,
                          DeltaState& delta)
{
    RleCursor cursor;
    cursor.fileWidth = plan.fileWidth;
    cursor.start = delta.nextStart;
    int32_t taken = decodeRleRow(plan.kind, plan.sse2, decodeArea, area, plan.capacity, cursor);
    while (taken == RLE_ROW_INCOMPLETE) {
        // The row does not end within the bytes ready: move it to the front
        // and decode it again after a refill. A row that fills the whole
        // area is longer than the longest legal row.
        if (area.readPos == 0 && area.bytesWaiting == READ_AREA_BYTES) return ERR_BAD_COMPRESSION;
        // The data ends inside this row: the read ends with the rows before
        // it stored; nothing of this row reaches the host.
        const int32_t got = refill(area);
        if (got < 0) return int16_t(got);
        if (got == 0) return READ_ENDS;
        taken = decodeRleRow(plan.kind, plan.sse2, decodeArea, area, plan.capacity, cursor);
    }
    if (taken == RLE_END_OF_BITMAP) {
        // The escape ends the picture: the row is stored (index 0 after its
        // last pixel), the rows the file may still announce are not read.
        clearRowTail(plan, decodeArea, cursor.reached);
        if (dest != nullptr) storeDecodedRow(plan, dest, decodeArea);
        return READ_ENDS;
    }
    if (taken < 2 || uint32_t(taken) > area.bytesWaiting - area.readPos) return ERR_BAD_COMPRESSION;
    // A delta may move down to the file's last row, no further.
    if (cursor.rowsDown > rowsAfter) return ERR_BAD_COMPRESSION;
    delta.rowsPassed = cursor.rowsDown > 0 ? uint32_t(cursor.rowsDown) - 1 : 0;
    delta.nextStart = cursor.rowsDown > 0 ? cursor.nextColumn : uint16_t(0);
    clearRowTail(plan, decodeArea, cursor.reached);
    if (dest != nullptr) storeDecodedRow(plan, dest, decodeArea);
    area.readPos += uint32_t(taken);
    return ROW_DONE;
}

// A Huffman row decoded from the area, from the bit where the last one
// ended, and stored at dest when dest is not null. Six EOL codes end the
// data: the read ends with the rows before. The rule of the area is the
// RLE rows': a row that does not end within the bytes ready is decoded
// again after a refill, which keeps the partial byte it starts in.
int16_t takeHuffmanRow(const RowPlan& plan, ReadArea& area, uint8_t* decodeArea, uint8_t* dest, DeltaState& state)
{
    int32_t taken = RLE_ROW_INCOMPLETE;
    for (;;) {
        const uint32_t available = area.bytesWaiting - area.readPos;
        taken = decodeHuffmanRow(decodeArea, area.bytes + area.readPos, available, state.bitOffset, plan.codedWidth);
        if (taken != RLE_ROW_INCOMPLETE) break;
        if (area.readPos == 0 && area.bytesWaiting == READ_AREA_BYTES) return ERR_BAD_COMPRESSION;
        const int32_t got = refill(area);
        if (got < 0) return int16_t(got);
        if (got == 0) return READ_ENDS;
    }
    if (taken == HUFFMAN_END_OF_DATA) return READ_ENDS;
    if (taken < 0) return int16_t(taken);
    const uint32_t bits = uint32_t(state.bitOffset) + uint32_t(taken);
    assert(bits / 8 <= area.bytesWaiting - area.readPos);
    area.readPos += bits / 8;
    state.bitOffset = uint8_t(bits % 8);
    if (dest != nullptr) storeDecodedRow(plan, dest, decodeArea);
    return ROW_DONE;
}

// Of the rows from the one whose report has just been made (lastPercent),
// how many come before the next report: the stored row x (from 0) reports
// when x * 100 / total rises past lastPercent. At least 1, at most rowsLeft.
uint32_t rowsBeforeNextReport(uint32_t total, uint32_t rowsLeft, int32_t lastPercent)
{
    const uint64_t done = total - rowsLeft;  // stored rows before this one
    const uint64_t nextAt = ((uint64_t(lastPercent) + 1) * total + 99) / 100;
    const uint64_t rows = nextAt > done ? nextAt - done : 1;
    return uint32_t(std::min<uint64_t>(rows, rowsLeft));
}

// The refill before a row, whose report has been made (lastPercent). The
// rows of an uncompressed file take only the bytes they need; when the
// plan allows and the row is stored (dest), whole rows go straight into the
// host, unless a report falls among them. Without a callback there are no
// reports to wait for.
int32_t refillBeforeRow(const RowPlan& plan, ReadArea& area, uint8_t* dest, uint32_t rowsLeft, int32_t lastPercent,
                        bool quiet)
{
    const uint64_t rowBytes = plan.fileRowBytes;
    if (plan.compressed || plan.streamed || rowBytes == 0) return refill(area);
    // In place only at a row boundary with nothing kept: a refill after a
    // short one keeps the bytes of a row cut short, and moves them.
    if (dest != nullptr && plan.inPlace && area.bytesWaiting <= area.readPos) {
        // Every row from here on is stored: rowsLeft is at most rowsToStore.
        // The rows up to the next report go in one read (all of them
        // without a callback): no callback sees or stops a row among them.
        uint32_t rows = quiet ? rowsLeft : rowsBeforeNextReport(plan.rowsToStore, rowsLeft, lastPercent);
        // A 24-bit row the data ends inside must not get the bytes of a
        // pixel cut short: only rows the file holds whole go in place.
        if (plan.fileBits == 24) {
            const uint64_t held = plan.dataHeld > area.dataRead ? plan.dataHeld - area.dataRead : 0;
            rows = uint32_t(std::min<uint64_t>(rows, held / rowBytes));
        }
        // At most 32768 rows of 12144 bytes (the widest rectangle): one read.
        // Reports closer together than a refill's worth of rows would make
        // more reads than the area does: those rows go through the area.
        const uint64_t bytes = rows * rowBytes;
        assert(bytes <= MAX_TRANSFER_BYTES);
        const bool worthIt = quiet || bytes >= area.fill || rows == rowsLeft;
        if (rows > 0 && worthIt) return refillInPlace(area, dest, uint32_t(bytes));
    }
    return refill(area, uint64_t(rowsLeft) * rowBytes);
}

// A row a delta passed over: index 0 all along, stored and reported as a
// decoded row. It takes no data.
void takePassedRow(const RowPlan& plan, uint8_t* decodeArea, uint8_t* dest, DeltaState& delta)
{
    --delta.rowsPassed;
    clearRowTail(plan, decodeArea, 0);
    if (dest != nullptr) storeDecodedRow(plan, dest, decodeArea);
}

}  // namespace

bool hostRowsAreFileRows(const ImageDescriptor& image, const BITMAPINFOHEADER& fileHeader, CopySize copy)
{
    const uint16_t depth = fileHeader.biBitCount;
    const uint16_t host = image.header->biBitCount;
    const uint32_t compression = fileHeader.biCompression;
    const bool os2 = fileHeader.biSize == bmpfile::OS2_INFO_HEADER_BYTES;
    const bool plainRows =
        compression == BI_RGB || (depth == 24 && compression == bmpfile::COMPRESSION_BITFIELDS && !os2);
    if (!plainRows || depth != host || (depth != 1 && depth != 8 && depth != 24)) return false;
    const uint64_t rowBytes = fileRowBytes(&fileHeader);
    const uint64_t pixelBits = uint64_t(copy.width) * depth;
    // The rows rise in memory in the file's order when file and host are
    // both bottom-up or both top-down.
    const bool sameOrder = (fileHeader.biHeight > 0) == (image.header->biHeight > 0);
    return copy.width > 0 && copy.height > 0 && image.left == 0 && uint32_t(fileHeader.biWidth) == copy.width &&
           pixelBits % 32 == 0 && rowBytes == pixelBits / 8 && rowBytes <= READ_AREA_BYTES &&
           image.rowBytes == rowBytes && sameOrder;
}

int16_t readRows(HGLOBAL file, ImageDescriptor* image, const BITMAPINFOHEADER* fileHeader, CopySize copy,
                 const ReadTables* tables, const ProgressRelay& relay, uint64_t dataHeld)
{
    const RowPlan plan = planRows(*image, *fileHeader, copy, tables, dataHeld);
    const uint16_t rowsToStore = plan.rowsToStore;
    // Below 2^32: at most 2^31 - 1 rows passed over and 65535 stored.
    uint32_t rowsLeft = plan.rowsToPass + rowsToStore;
    if (rowsLeft == 0) return RESULT_OK;

    WorkBuffer work;
    // The read area holds file bytes only where a refill put them; the
    // decode area starts cleared (a compressed row that ends early in the
    // first row shows 0 there).
    if (!work.allocate(READ_AREA_BYTES + plan.decodeBytes, READ_AREA_BYTES)) return ERR_NO_MEMORY;
    uint8_t* decodeArea = work.data() + READ_AREA_BYTES;
    ReadArea area{file, work.data(), work.data(), plan.fill, 0, 0, 0, plan.lookAhead, plan.streamed};
    const bool quiet = relay.callback == nullptr;
    DeltaState delta;
    uint8_t* destRow = plan.firstDest;
    int32_t lastPercent = -1;

    for (;;) {
        // The last rowsToStore rows the loop goes through are stored.
        const bool storing = rowsLeft <= rowsToStore;
        if (storing) {
            const int32_t percent = int32_t((uint32_t(rowsToStore) - rowsLeft) * 100u / rowsToStore);
            if (percent > lastPercent) {
                if (relay.cancelled(int16_t(percent))) return ERR_CANCELLED;
                lastPercent = percent;
            }
        }
        // A row a delta passed over takes no data, so it never refills.
        if (delta.rowsPassed == 0 && area.readPos >= area.refillAt) {
            const int32_t got = refillBeforeRow(plan, area, storing ? destRow : nullptr, rowsLeft, lastPercent, quiet);
            if (got < 0) return int16_t(got);
            if (area.bytesWaiting == 0) return RESULT_OK;  // the data has ended
        }
        --rowsLeft;

        uint8_t* dest = storing ? destRow : nullptr;
        int16_t step = ROW_DONE;
        if (delta.rowsPassed > 0) takePassedRow(plan, decodeArea, dest, delta);
        else if (!plan.compressed) step = takeUncompressedRow(plan, area, dest);
        else if (plan.kind == RowKind::Huffman1) step = takeHuffmanRow(plan, area, decodeArea, dest, delta);
        else step = takeCompressedRow(plan, area, decodeArea, dest, rowsLeft, delta);
        if (step == READ_ENDS) return RESULT_OK;
        if (step != ROW_DONE) return step;

        if (rowsLeft == 0) return RESULT_OK;
        if (storing) destRow += plan.destStep;
    }
}
