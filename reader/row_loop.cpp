// SPDX-License-Identifier: MIT
// row_loop.cpp - readRows: the plan once (planRows), then the loop. It reads
// the pixel data once, front to back, through a read area of
// READ_AREA_BYTES, and turns each file row into host pixels through the
// plan's decoder and store, a call through each pointer a row, with progress
// and cancel between rows. Each row is taken and answers a RowStatus;
// readResultOf, the one place, maps the read's end to its public code. Data that ends early ends the read with the rows
// stored so far; no file can make the loop read or write outside the work
// buffer or the host's rectangle, and working memory stays bounded.
#include "reader/row_loop.h"

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <cstring>

#include "common/work_buffer.h"
#include "fileio/file_ops.h"
#include "reader/read_area.h"

namespace {

// Where the loop stands between rows: the decode area, and for compressed
// rows the rows a delta that moved down passed over (all index 0, still to
// come), the column the next decoded row starts at, and the bit of the byte
// at readPos it starts at (Huffman rows begin at any bit, counted from the
// most significant one).
struct RowState {
    uint8_t* decodeArea;
    uint32_t rowsPassed = 0;
    uint16_t nextStart = 0;
    uint8_t nextBit = 0;  // 0..7
};

// How one row is taken (the loop is made for each way; the plan's decoder
// picks one): dest is the host row it is stored at, or null for a row that
// is passed over; rowsAfter is the rows after it, the furthest a delta may
// move down. Done, EndOfData (the read ends with the rows stored so far),
// Malformed or ReadFailed.
using RowTaker = RowStatus (*)(const RowPlan& plan, ReadArea& area, RowState& state, uint8_t* dest, uint32_t rowsAfter);

// The read's answer once its rows have ended as `status` says: the one
// place where a row's failure becomes a public code.
int16_t readResultOf(RowStatus status)
{
    switch (status) {
    case RowStatus::Done:
    case RowStatus::EndOfBitmap:
    case RowStatus::EndOfData: return RESULT_OK;
    case RowStatus::Incomplete:
    case RowStatus::Malformed: return ERR_BAD_COMPRESSION;
    case RowStatus::ReadFailed: return ERR_FILE_IO;
    }
    return ERR_BAD_COMPRESSION;
}

// The whole pixels of the stored part that lie within the first `ready`
// bytes of a row: all of them once the row's needed bytes are in; fewer
// when the data ends inside the row.
uint16_t pixelsHeld(const RowPlan& plan, uint32_t ready)
{
    const uint16_t width = plan.store.width;
    if (ready >= plan.area.rowNeed) return width;
    const uint64_t held = uint64_t(ready) * 8u / plan.store.setup.pixelBits;
    return held < width ? uint16_t(held) : width;
}

// An uncompressed row whose first byte is in the area, stored at dest when
// dest is not null. When the data was cut short inside it, the whole pixels
// it holds are stored and the rest of the host row keeps what the host had
// there, as the rows after it do.
RowStatus takeUncompressedRow(const RowPlan& plan, ReadArea& area, RowState&, uint8_t* dest, uint32_t)
{
    // The area's rule: the row's needed bytes lie within the area.
    assert(area.bytes != area.own || uint64_t(area.readPos) + plan.area.rowNeed <= READ_AREA_BYTES);
    // A row read in place is in the host already.
    if (dest != nullptr && plan.store.width > 0 && area.bytes != area.own) {
        assert(dest == area.bytes + area.readPos);
    } else if (dest != nullptr && plan.store.width > 0) {
        const uint16_t pixels = pixelsHeld(plan, bytesReady(area));
        if (pixels > 0) plan.store.store(dest, area.bytes + area.readPos, pixels, plan.store.setup);
    }
    return passRow(area, plan.area.fileRowBytes);
}

// A decoded row that ended before its last stored pixel (end of line, end
// of bitmap, a delta) has 0 in the rest: index 0, or black in an RLE24 row.
// It is then stored at dest when dest is not null.
void storeDecodedRow(const RowPlan& plan, uint8_t* decoded, uint16_t reached, uint8_t* dest)
{
    const uint16_t width = plan.store.width;
    const uint32_t pixelBytes = plan.decode.pixelBytes;
    if (reached < width) memset(decoded + pixelBytes * reached, 0, pixelBytes * uint32_t(width - reached));
    if (dest != nullptr && width > 0) plan.store.store(dest, decoded, width, plan.store.setup);
}

// The row's codes decoded from the area, after a refill as often as the row
// does not end within the bytes ready; a row that fills the whole area is
// longer than the longest legal row. The data ending inside the row ends
// the read with the rows before it: nothing of this row reaches the host.
RowResult decodeReadyRow(const RowPlan& plan, ReadArea& area, uint8_t* decodeArea, RowCursor& cursor)
{
    for (;;) {
        const RowResult row = plan.decode.decoder(decodeArea, area.bytes + area.readPos, bytesReady(area), cursor);
        if (row.status != RowStatus::Incomplete) return row;
        if (area.readPos == 0 && area.bytesWaiting == READ_AREA_BYTES) return rowEnded(RowStatus::Malformed);
        const int32_t got = refill(area);
        if (got < 0) return rowEnded(RowStatus::ReadFailed);
        if (got == 0) return rowEnded(RowStatus::EndOfData);
    }
}

// A compressed row decoded into the decode area and stored at dest when
// dest is not null, or a row a delta passed over (index 0 all along, stored
// and reported as a decoded row; it takes no data). The end-of-bitmap
// escape ends the picture: its row is stored, the rows the file may still
// announce are not read.
RowStatus takeCodedRow(const RowPlan& plan, ReadArea& area, RowState& state, uint8_t* dest, uint32_t rowsAfter)
{
    if (state.rowsPassed > 0) {
        --state.rowsPassed;
        storeDecodedRow(plan, state.decodeArea, 0, dest);
        return RowStatus::Done;
    }
    RowCursor cursor;
    cursor.capacity = plan.decode.capacity;
    cursor.fileWidth = plan.decode.fileWidth;
    cursor.start = state.nextStart;
    cursor.startBit = state.nextBit;
    const RowResult row = decodeReadyRow(plan, area, state.decodeArea, cursor);
    if (row.status == RowStatus::EndOfBitmap) {
        storeDecodedRow(plan, state.decodeArea, cursor.reached, dest);
        return RowStatus::EndOfData;
    }
    if (row.status != RowStatus::Done) return row.status;
    if (row.bytes > bytesReady(area)) return RowStatus::Malformed;
    // A delta may move down to the file's last row, no further.
    if (cursor.rowsDown > rowsAfter) return RowStatus::Malformed;
    state.rowsPassed = cursor.rowsDown > 0 ? uint32_t(cursor.rowsDown) - 1 : 0;
    state.nextStart = cursor.rowsDown > 0 ? cursor.nextColumn : uint16_t(0);
    state.nextBit = cursor.endBit;
    storeDecodedRow(plan, state.decodeArea, cursor.reached, dest);
    area.readPos += row.bytes;
    return RowStatus::Done;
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

// Whole rows the host takes, from dest on, read straight into it: the rows
// up to the next report (all of them without a callback), in one read, so
// that no callback sees or stops a row among them; with the file's length
// known, only rows it holds whole, so that a row the data ends inside gets
// no pixel cut short. 0 where the rows go through the area instead: reports
// closer together than a refill's worth of rows would make more reads than
// the area does.
uint32_t rowsInPlace(const RowPlan& plan, const ReadArea& area, uint32_t rowsLeft, int32_t lastPercent, bool quiet)
{
    const uint64_t rowBytes = plan.area.fileRowBytes;
    // Every row from here on is stored: rowsLeft is at most rowsToStore.
    uint32_t rows = quiet ? rowsLeft : rowsBeforeNextReport(plan.order.rowsToStore, rowsLeft, lastPercent);
    if (plan.area.dataHeld != READ_LENGTH_UNKNOWN) {
        const uint64_t held = plan.area.dataHeld > area.dataRead ? plan.area.dataHeld - area.dataRead : 0;
        rows = uint32_t(std::min<uint64_t>(rows, held / rowBytes));
    }
    // At most 32768 rows of 12144 bytes (the widest rectangle): one read.
    assert(uint64_t(rows) * rowBytes <= MAX_TRANSFER_BYTES);
    const bool worthIt = quiet || uint64_t(rows) * rowBytes >= area.fill || rows == rowsLeft;
    return worthIt ? rows : 0;
}

// The refill before a row, whose report has been made (lastPercent): Done
// with bytes waiting, EndOfData once the data has ended, or ReadFailed. The
// rows of an uncompressed file take only the bytes they need; when the plan
// allows and the row is stored (dest), whole rows go straight into the host
// at a row boundary with nothing kept (a refill after a short one keeps the
// bytes of a row cut short, and moves them).
RowStatus refillBeforeRow(const RowPlan& plan, ReadArea& area, uint8_t* dest, uint32_t rowsLeft, int32_t lastPercent,
                          bool quiet)
{
    const uint64_t rowBytes = plan.area.fileRowBytes;
    int32_t got = 0;
    if (plan.decode.decoder != nullptr || plan.area.streamed || rowBytes == 0) {
        got = refill(area);
    } else {
        const bool boundary = dest != nullptr && plan.area.inPlace && area.bytesWaiting <= area.readPos;
        const uint32_t rows = boundary ? rowsInPlace(plan, area, rowsLeft, lastPercent, quiet) : 0;
        got = rows > 0 ? refillInPlace(area, dest, uint32_t(rows * rowBytes))
                       : refill(area, uint64_t(rowsLeft) * rowBytes);
    }
    if (got < 0) return RowStatus::ReadFailed;
    return area.bytesWaiting == 0 ? RowStatus::EndOfData : RowStatus::Done;
}

// The rows, each taken by TAKE (the plan's choice: decoded, or as the
// file holds them), with the report and the refill before each.
template <RowTaker TAKE>
int16_t takeRows(const RowPlan& plan, ReadArea& area, RowState& state, const ProgressRelay& relay)
{
    const uint16_t rowsToStore = plan.order.rowsToStore;
    // Below 2^32: at most 2^31 - 1 rows passed over and 65535 stored.
    uint32_t rowsLeft = plan.order.rowsToPass + rowsToStore;
    const bool quiet = relay.callback == nullptr;
    uint8_t* destRow = plan.order.firstDest;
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
        uint8_t* dest = storing ? destRow : nullptr;
        // A row a delta passed over takes no data, so it never refills.
        if (state.rowsPassed == 0 && area.readPos >= area.refillAt) {
            const RowStatus refilled = refillBeforeRow(plan, area, dest, rowsLeft, lastPercent, quiet);
            if (refilled != RowStatus::Done) return readResultOf(refilled);
        }
        --rowsLeft;
        const RowStatus status = TAKE(plan, area, state, dest, rowsLeft);
        if (status != RowStatus::Done || rowsLeft == 0) return readResultOf(status);
        if (storing) destRow += plan.order.destStep;
    }
}

}  // namespace

int16_t readRows(HGLOBAL file, ImageDescriptor* image, const RowSource& source, const ProgressRelay& relay)
{
    const RowPlan plan = planRows(*image, source);
    if (plan.order.rowsToPass + plan.order.rowsToStore == 0) return RESULT_OK;

    WorkBuffer work;
    // The read area holds file bytes only where a refill put them; the
    // decode area starts cleared (a compressed row that ends early in the
    // first row shows 0 there).
    if (!work.allocate(READ_AREA_BYTES + plan.decode.decodeBytes, READ_AREA_BYTES)) return ERR_NO_MEMORY;
    ReadArea area{file, work.data(), work.data(), plan.area.fill, 0, 0, 0, plan.area.lookAhead, plan.area.streamed};
    RowState state{work.data() + READ_AREA_BYTES};
    // How every row is taken, chosen once: decoded, or as the file holds it.
    if (plan.decode.decoder != nullptr) return takeRows<takeCodedRow>(plan, area, state, relay);
    return takeRows<takeUncompressedRow>(plan, area, state, relay);
}
