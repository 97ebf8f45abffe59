// row_loop.cpp - readRows in two parts. planRows works out once, from the
// file's header, the host's descriptor and the copy sizes, what the read
// does: the row kind, the bytes of a file row, how much of it is kept ready,
// how many rows are passed over and stored, where the first one lands and how
// far apart they are. The loop then reads the pixel data once, front to back,
// through a read area of READ_AREA_BYTES, and turns each file row into host
// pixels by its kind (RLE codes through reader/rle_decoders.cpp, bit rows
// through raster/row_primitives.cpp), with progress and cancel between rows.
// Data that ends early ends the read with the rows stored so far; no file can
// make the loop read or write outside the work buffer or the host's
// rectangle, and working memory stays bounded.
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "fileio/file_ops.h"
#include "host/image_descriptor.h"
#include "host/internal_codes.h"
#include "host/module_state.h"
#include "host/progress_relay.h"
#include "raster/row_primitives.h"
#include "reader/pixel_reader.h"
#include "reader/rle_decoders.h"

namespace {

// A row must fit into the read area with the look-ahead the loop keeps: two
// rows for files of 8 bits per pixel or fewer, one for deeper files. Wider
// uncompressed rows stream through the area instead (only their first
// copyWidth pixels are kept).
constexpr uint64_t ROW_LIMIT_SHALLOW = READ_AREA_BYTES / 2;
constexpr uint64_t ROW_LIMIT_DEEP = READ_AREA_BYTES;

// The longest legal RLE row: two code bytes per pixel plus its end escape.
constexpr uint64_t RLE_LONGEST_ROW = 2 * RLE_CAPACITY_LIMIT + 2;
// The move of the unread tail (copyForward) counts in 16 bits.
static_assert(RLE_LONGEST_ROW <= 0xFFFF + 1, "an enlarged read area keeps its tail below 65536 bytes");

// Bytes behind the decode area, as a margin for the last decoded pixel.
constexpr uint32_t DECODE_SLACK = 4;

// fileRead answers a count or a negative code in 16 bits: never ask more.
constexpr uint32_t READ_CHUNK_LIMIT = 32767;

// How a file row becomes host pixels.
enum class RowKind : uint8_t {
    Bits1,      // 1-bit rows merged into the 1-bit host row
    Nibbles4,   // 4-bit rows spread to one byte a pixel
    Bytes8,     // 8- and 24-bit rows copied as they are
    Bytes24,
    Rle4,       // compressed rows decoded to one byte a pixel
    Rle8,
};

// One LocalAlloc'd block, cleared when allocated and freed with the object,
// so every return path frees it.
struct WorkBuffer {
    uint8_t* base = nullptr;
    WorkBuffer() = default;
    WorkBuffer(const WorkBuffer&) = delete;
    WorkBuffer& operator=(const WorkBuffer&) = delete;
    ~WorkBuffer()
    {
        if (base != nullptr) LocalFree(base);
    }
    bool allocate(uint32_t bytes)
    {
        base = static_cast<uint8_t*>(LocalAlloc(LMEM_FIXED, bytes));
        if (base == nullptr) return false;
        memset(base, 0, bytes);
        return true;
    }
    void swap(WorkBuffer& other)
    {
        uint8_t* b = base;
        base = other.base;
        other.base = b;
    }
};

// The read area and where the loop stands in it.
struct ReadArea {
    HGLOBAL file;
    uint8_t* bytes;         // start of the area
    uint32_t size;          // READ_AREA_BYTES, or the enlarged size
    uint32_t readPos;       // where the current row begins
    uint32_t bytesWaiting;  // valid bytes at the front since the last refill
    uint32_t refillAt;      // a row beginning at or beyond this refills first
    uint32_t lookAhead;     // bytes kept ready past readPos when the file has them
    bool streamed;          // uncompressed rows beyond the row limits
};

// Where the next refill falls. With more than lookAhead bytes waiting, once
// fewer than lookAhead are left past readPos. With fewer waiting (the data is
// ending, or the area holds exactly one look-ahead), rows of a file within
// the row limits go on in place up to the end of the data: they begin at
// multiples of the row size from the area's start and fit it. A streamed row
// may begin anywhere in the area, so then every row refills first and finds
// itself at the area's start.
void setRefillPoint(ReadArea& a)
{
    if (a.bytesWaiting > a.lookAhead) a.refillAt = a.bytesWaiting - a.lookAhead;
    else a.refillAt = a.streamed ? 0 : a.bytesWaiting;
}

// Reads up to count bytes in chunks fileRead can answer; stops at the first
// short or failed read (the data has ended). Returns the bytes delivered.
uint32_t readChunks(HGLOBAL file, uint8_t* dst, uint32_t count)
{
    uint32_t got = 0;
    while (got < count) {
        const uint32_t ask = count - got < READ_CHUNK_LIMIT ? count - got : READ_CHUNK_LIMIT;
        const int16_t n = fileRead(file, dst + got, ask);
        if (n <= 0) break;   // ERR_END_OF_FILE, ERR_FILE_IO: nothing delivered
        got += uint32_t(n);
        if (uint32_t(n) < ask) break;
    }
    return got;
}

// Moves the bytes not yet used to the front of the area and fills the rest
// from the file. Returns the bytes the file delivered.
uint32_t refill(ReadArea& a)
{
    const uint32_t keep = a.bytesWaiting > a.readPos ? a.bytesWaiting - a.readPos : 0;
    // Front to back: the overlapping move goes toward lower addresses.
    if (keep > 0 && a.readPos > 0) copyForward(a.bytes, a.bytes + a.readPos, keep);
    const uint32_t got = readChunks(a.file, a.bytes + keep, a.size - keep);
    a.bytesWaiting = keep + got;
    a.readPos = 0;
    setRefillPoint(a);
    return got;
}

// Moves past an uncompressed row of rowBytes that began at readPos. A
// streamed row's bytes beyond the area are read and dropped; false when the
// data ends among them. A row of a file within the row limits just moves
// readPos on (past bytesWaiting when the data was cut short inside it; the
// next refill then finds the end).
bool passRow(ReadArea& a, uint64_t rowBytes)
{
    const uint64_t end = uint64_t(a.readPos) + rowBytes;
    if (!a.streamed || end <= a.bytesWaiting) {
        a.readPos = uint32_t(end);   // streamed: within bytesWaiting; else below 2 areas
        return true;
    }
    uint64_t toDrop = end - a.bytesWaiting;
    for (;;) {
        const uint32_t got = readChunks(a.file, a.bytes, a.size);
        if (got == 0) {
            a.bytesWaiting = 0;
            a.readPos = 0;
            return false;
        }
        if (toDrop < got) {
            a.bytesWaiting = got;
            a.readPos = uint32_t(toDrop);
            setRefillPoint(a);
            return true;
        }
        toDrop -= got;
    }
}

// Replaces the work buffer by one whose read area holds areaSize bytes, with
// the pending row at its front and the decode area's bytes kept (a row that
// ends early shows the row decoded before it).
bool enlargeArea(WorkBuffer& work, ReadArea& a, uint8_t*& decodeArea, uint32_t decodeBytes, uint32_t areaSize)
{
    WorkBuffer bigger;
    if (!bigger.allocate(areaSize + decodeBytes)) return false;
    const uint32_t pending = a.bytesWaiting - a.readPos;
    memcpy(bigger.base, a.bytes + a.readPos, pending);
    memcpy(bigger.base + areaSize, decodeArea, decodeBytes);
    work.swap(bigger);   // the old buffer goes with `bigger`
    a.bytes = work.base;
    a.size = areaSize;
    a.bytesWaiting = pending;
    a.readPos = 0;
    decodeArea = work.base + areaSize;
    return true;
}

int32_t decodeRow(RowKind kind, uint8_t* out, const ReadArea& a, int16_t capacity)
{
    const uint8_t* src = a.bytes + a.readPos;
    const uint32_t available = a.bytesWaiting - a.readPos;
    return kind == RowKind::Rle8 ? decodeRle8Row(out, src, capacity, available)
                                 : decodeRle4Row(out, src, capacity, available);
}

// What one read does, worked out once from the file's header, the host's
// descriptor and the copy sizes before the first byte is read.
struct RowPlan {
    RowKind kind;
    bool compressed;
    bool streamed;            // uncompressed rows beyond the row limits
    uint64_t fileRowBytes;    // one uncompressed row as the file stores it
    uint32_t rowNeed;         // bytes of an uncompressed row the area must hold
    uint32_t lookAhead;       // bytes the loop keeps ready past a row's start
    int16_t capacity;         // compressed: the decoders' row width in pixels
    uint32_t decodeBytes;     // the decode area behind the read area
    uint32_t longestRow;      // compressed: what the read area may grow to
    uint16_t storeWidth;      // pixels stored a row (copyWidth)
    uint32_t storeBytes;      // bytes stored a row, byte kinds (0 for a 1-bit host)
    uint16_t column;          // the rectangle's left column, for bit rows
    uint32_t rowsToPass;      // rows gone through before the first stored one
    uint16_t rowsToStore;     // copyHeight
    uint8_t* firstDest;       // host address of the first stored row
    ptrdiff_t destStep;       // from one stored row to the next
};

RowKind rowKindOf(uint16_t depth, bool uncompressed)
{
    switch (depth) {
    case 1: return RowKind::Bits1;
    case 4: return uncompressed ? RowKind::Nibbles4 : RowKind::Rle4;
    case 8: return uncompressed ? RowKind::Bytes8 : RowKind::Rle8;
    default: return RowKind::Bytes24;
    }
}

// checkFileDepth has refused what no plan serves: a depth other than 1, 4, 8
// or 24, a negative width, a height of -2^31, a compressed file stored
// top-down or with rows wider than the decoders take.
RowPlan planRows(const ImageDescriptor& image, const BITMAPINFOHEADER& fileHeader)
{
    const uint16_t depth = fileHeader.biBitCount;
    assert(depth == 1 || depth == 4 || depth == 8 || depth == 24);
    assert(fileHeader.biWidth >= 0 && fileHeader.biHeight != INT32_MIN);

    RowPlan plan{};
    plan.kind = rowKindOf(depth, fileHeader.biCompression == BI_RGB);
    plan.compressed = plan.kind == RowKind::Rle4 || plan.kind == RowKind::Rle8;
    const bool topDown = fileHeader.biHeight < 0;
    assert(!(plan.compressed && topDown));

    const uint64_t rowBytes = fileRowBytes(&fileHeader);
    plan.fileRowBytes = rowBytes;
    plan.storeWidth = moduleState.copyWidth;
    plan.rowsToStore = moduleState.copyHeight;
    plan.storeBytes = uint32_t(image.header->biBitCount / 8u) * plan.storeWidth;
    plan.column = image.left;

    // How much of a row must be ready in the read area, and how far ahead the
    // loop keeps bytes ready: two rows for files of 8 bits per pixel or
    // fewer, one for deeper files. Wider uncompressed rows stream through the
    // area: only the bytes that hold the first copyWidth pixels are kept.
    const bool withinLimits = rowBytes <= (depth > 8 ? ROW_LIMIT_DEEP : ROW_LIMIT_SHALLOW);
    plan.streamed = !plan.compressed && !withinLimits;
    uint64_t rowNeed = rowBytes;
    uint64_t lookAhead = depth > 8 ? rowBytes : 2 * rowBytes;
    if (plan.streamed) {
        if (depth == 1) rowNeed = (uint64_t(plan.storeWidth) + 7) / 8;
        else if (depth == 4) rowNeed = (uint64_t(plan.storeWidth) + 1) / 2;
        else rowNeed = uint64_t(depth / 8u) * plan.storeWidth;
        lookAhead = rowNeed;
    }
    // An uncompressed row within the limits, or the kept part of a streamed
    // one (at most the widest rectangle's row), fits the area; lookAhead is
    // at most two rows of a compressed file (below 65536 bytes) or one area.
    assert(plan.compressed || rowNeed <= READ_AREA_BYTES);
    plan.rowNeed = plan.compressed ? 0 : uint32_t(rowNeed);
    plan.lookAhead = uint32_t(lookAhead);

    // Compressed rows: the decoders' width is the row's pixel capacity, and
    // one decoded row needs that many bytes of decode area. The host row
    // (8 bits, copyWidth pixels, never wider than the file) fits it.
    plan.decodeBytes = DECODE_SLACK;
    if (plan.compressed) {
        const uint64_t capacity = plan.kind == RowKind::Rle8 ? rowBytes : 2 * rowBytes;
        assert(capacity <= RLE_CAPACITY_LIMIT);
        plan.capacity = int16_t(capacity);
        plan.decodeBytes += uint32_t(capacity);
        plan.longestRow = uint32_t(2 * capacity + 2);
        assert(plan.storeBytes <= plan.decodeBytes);
    }

    // Rows the loop goes through. A bottom-up file: all of its H rows (the
    // low 16 bits of biHeight), the last copyHeight of them stored, from host
    // row bottom upward. A top-down file lands its picture where the same
    // picture stored bottom-up would: that file's H rows leave out the
    // picture's top |biHeight| - H rows (none below 65536 rows), so these are
    // passed over first, then copyHeight rows are stored from host row
    // bottom - copyHeight + 1 downward, and the read stops.
    if (!topDown) {
        plan.rowsToPass = uint32_t(uint16_t(uint32_t(fileHeader.biHeight))) - plan.rowsToStore;
    } else if (plan.rowsToStore > 0) {
        const uint32_t magnitude = uint32_t(-fileHeader.biHeight);
        // Rows of 0 bytes (a width of 0) take no data, so passing over them
        // changes nothing; there may be 2^31 of them, each a turn of the loop.
        plan.rowsToPass = rowBytes == 0 ? 0 : magnitude - uint16_t(magnitude);
    }
    if (plan.rowsToStore > 0) {
        const uint32_t firstRow = topDown ? uint32_t(image.bottom - plan.rowsToStore + 1) : image.bottom;
        plan.firstDest = hostPixelAddress(image, firstRow, image.left);
        plan.destStep = topDown ? -hostRowStepUp(image) : hostRowStepUp(image);
    }
    return plan;
}

// Stores one decoded or read row into the host row at dest.
void storeRow(const RowPlan& plan, uint8_t* dest, const uint8_t* row)
{
    switch (plan.kind) {
    case RowKind::Bits1:
        mergeBitRow(dest, row, plan.column, int16_t(plan.storeWidth));
        break;
    case RowKind::Nibbles4:
        // One byte per pixel, straight into the 8-bit host row.
        unpackNibbles(dest, row, int16_t(plan.storeBytes));
        break;
    default:
        memcpy(dest, row, plan.storeBytes);
        break;
    }
}

}  // namespace

int16_t readRows(HGLOBAL file, ImageDescriptor* image, const BITMAPINFOHEADER* fileHeader)
{
    const RowPlan plan = planRows(*image, *fileHeader);

    WorkBuffer work;
    if (!work.allocate(READ_AREA_BYTES + plan.decodeBytes)) return ERR_NO_MEMORY;
    uint8_t* decodeArea = work.base + READ_AREA_BYTES;
    ReadArea area{file, work.base, READ_AREA_BYTES, 0, 0, 0, plan.lookAhead, plan.streamed};

    const uint16_t rowsToStore = plan.rowsToStore;
    // Below 2^32: at most 2^31 - 1 rows passed over and 65535 stored.
    uint32_t rowsLeft = plan.rowsToPass + rowsToStore;
    if (rowsLeft == 0) return RESULT_OK;
    uint8_t* destRow = plan.firstDest;

    int32_t lastPercent = -1;
    bool storing = false;
    for (;;) {
        if (rowsLeft <= rowsToStore) {
            const int32_t percent = int32_t((uint32_t(rowsToStore) - rowsLeft) * 100u / rowsToStore);
            if (percent > lastPercent) {
                if (progressCancelled(int16_t(percent))) return ERR_CANCELLED;
                lastPercent = percent;
            }
        }

        if (area.readPos >= area.refillAt) {
            refill(area);
            if (area.bytesWaiting == 0) return RESULT_OK;   // the data has ended
        }

        if (rowsLeft <= rowsToStore) storing = true;
        --rowsLeft;

        if (!plan.compressed) {
            // A row is handled once its first byte is in; when the data was
            // cut short inside it, the rest of it is what the area held there.
            if (uint64_t(area.readPos) + plan.rowNeed > area.size) return ERR_BAD_FORMAT;
            if (storing && plan.storeWidth > 0) storeRow(plan, destRow, area.bytes + area.readPos);
            if (!passRow(area, plan.fileRowBytes)) return RESULT_OK;
        } else {
            int32_t taken = decodeRow(plan.kind, decodeArea, area, plan.capacity);
            while (taken == RLE_ROW_INCOMPLETE) {
                // The row does not end within the bytes ready: move it to the
                // front and decode it again after a refill. A row that fills
                // the whole area is longer than the area; the area grows once
                // to the longest legal row, and a row longer than that is bad.
                if (area.readPos == 0 && area.bytesWaiting == area.size) {
                    if (area.size >= plan.longestRow) return ERR_BAD_COMPRESSION;
                    if (!enlargeArea(work, area, decodeArea, plan.decodeBytes, plan.longestRow)) {
                        return ERR_NO_MEMORY;
                    }
                }
                // The data ends inside this row: the read ends with the rows
                // before it stored; nothing of this row reaches the host.
                if (refill(area) == 0) return RESULT_OK;
                taken = decodeRow(plan.kind, decodeArea, area, plan.capacity);
            }
            if (taken == RLE_END_OF_BITMAP) {
                // The escape ends the picture: the row is stored, the rows
                // the file may still announce are not read.
                if (storing && plan.storeBytes > 0) memcpy(destRow, decodeArea, plan.storeBytes);
                return RESULT_OK;
            }
            if (taken < 2 || uint32_t(taken) > area.bytesWaiting - area.readPos) return ERR_BAD_COMPRESSION;
            if (storing && plan.storeBytes > 0) memcpy(destRow, decodeArea, plan.storeBytes);
            area.readPos += uint32_t(taken);
        }

        if (rowsLeft == 0) return RESULT_OK;
        if (storing) destRow += plan.destStep;
    }
}
