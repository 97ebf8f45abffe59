// SPDX-License-Identifier: MIT
// read_area.cpp - the read area's refills, by the rule of read_area.h: every
// byte of the pixel data comes through fileRead on the read's one open, once,
// into the area or straight into the host's rows; bytes kept across a refill
// move to the area's front.
#include "reader/read_area.h"

#include <cassert>
#include <cstring>

#include "fileio/file_ops.h"

namespace {

// Where the next refill falls, by the area's rule.
void setRefillPoint(ReadArea& a)
{
    if (a.bytesWaiting > a.lookAhead) a.refillAt = a.bytesWaiting - a.lookAhead;
    else a.refillAt = a.streamed ? 0 : a.bytesWaiting;
}

// One fileRead of up to count bytes into the area's file, counting what it
// brings. Returns the bytes delivered (0 once the data has ended: a read
// that gives nothing back), or REFILL_FAILED when the platform's read
// failed, which ends the read as a failure.
int32_t readCounted(ReadArea& a, uint8_t* dst, uint32_t count)
{
    const int32_t n = fileRead(a.file, dst, count);
    if (n == ERR_FILE_IO) return REFILL_FAILED;
    if (n <= 0) return 0;  // ERR_END_OF_FILE: nothing delivered
    a.dataRead += uint32_t(n);
    return n;
}

}  // namespace

int32_t refill(ReadArea& a, uint64_t wanted)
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

RowStatus dropStreamedRow(ReadArea& a, uint64_t end)
{
    uint64_t toDrop = end - a.bytesWaiting;
    a.bytes = a.own;  // streamed rows never go in place
    for (;;) {
        const int32_t got = readCounted(a, a.bytes, READ_AREA_BYTES);
        if (got < 0) return RowStatus::ReadFailed;
        if (got == 0) {
            a.bytesWaiting = 0;
            a.readPos = 0;
            return RowStatus::EndOfData;
        }
        if (toDrop < uint32_t(got)) {
            a.bytesWaiting = uint32_t(got);
            a.readPos = uint32_t(toDrop);
            setRefillPoint(a);
            return RowStatus::Done;
        }
        toDrop -= uint32_t(got);
    }
}
