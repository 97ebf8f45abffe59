// SPDX-License-Identifier: MIT
// read_area.h - the area the row loop reads the pixel data through, front
// to back, and where the loop stands in it.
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
// byte for byte (the area plan's inPlace), a refill may read into the
// host's next rows instead of the area, as many as come before the next
// progress report (or all of them), in one read: `bytes` then points there
// for as long as those rows last, and the rows are not stored again. Only
// whole rows the host takes are read so, and no report falls among them, so
// no callback can see or stop a row before its turn.
#pragma once
#include <cstdint>

#include "bmp.h"
#include "decode/row_cursor.h"
#include "decode/row_status.h"
#include "host/image_descriptor.h"

// File bytes are read into an area of this size, one read a refill: a
// read() costs far more than its copy, so the blocks are large. The area
// holds any uncompressed row the host can take whole (WIDEST_ROW_BYTES) and
// the longest legal compressed row (two code bytes a pixel of the decoders'
// widest row, and its end escape), so a row that fills the whole area
// without ending is malformed; two compressed rows kept ready stay inside it.
constexpr uint32_t READ_AREA_BYTES = 65536;
static_assert(READ_AREA_BYTES >= WIDEST_ROW_BYTES, "the read area holds the widest row");
constexpr uint64_t RLE_LONGEST_ROW = 2 * RLE_CAPACITY_LIMIT + 2;
static_assert(RLE_LONGEST_ROW <= READ_AREA_BYTES, "the read area holds the longest legal compressed row");
static_assert(2 * RLE_CAPACITY_LIMIT < READ_AREA_BYTES, "two compressed rows fit the read area");

// A refill's answer when the platform's read failed (any negative value).
constexpr int32_t REFILL_FAILED = -1;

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

// The bytes waiting from the current row's first one on.
inline uint32_t bytesReady(const ReadArea& a)
{
    return a.bytesWaiting - a.readPos;
}

// Moves the bytes not yet used to the front of the area and fills it from
// the file up to its fill mark, or up to `wanted` bytes when fewer are
// needed (the last rows of an uncompressed file). Returns the bytes the file
// delivered (0 once the data has ended), or REFILL_FAILED.
int32_t refill(ReadArea& a, uint64_t wanted = READ_AREA_BYTES);

// The same refill, read straight into the host's rows at dest: `bytes`
// whole rows the host takes, at a row boundary with nothing kept.
int32_t refillInPlace(ReadArea& a, uint8_t* dest, uint32_t bytes);

// The rest of a streamed row, from bytesWaiting to end (past the area's
// bytes), read and dropped: Done, EndOfData when the data ends among them,
// ReadFailed when a read fails.
RowStatus dropStreamedRow(ReadArea& a, uint64_t end);

// Moves past an uncompressed row of rowBytes that began at readPos. A
// streamed row's bytes beyond the area are read and dropped
// (dropStreamedRow). Any other row just moves readPos on (past bytesWaiting
// when the data was cut short inside it; the next refill then finds the
// end): Done. Inline, as the row loop's every uncompressed row takes it.
inline RowStatus passRow(ReadArea& a, uint64_t rowBytes)
{
    const uint64_t end = uint64_t(a.readPos) + rowBytes;
    if (a.streamed && end > a.bytesWaiting) return dropStreamedRow(a, end);
    a.readPos = uint32_t(end);  // streamed: within bytesWaiting; else below 2 areas
    return RowStatus::Done;
}
