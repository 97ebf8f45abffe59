// SPDX-License-Identifier: MIT
// header_queries_fuzzer.cpp - GETBITMAPVALID, GETBITMAPINFO and the header
// reader under them, on arbitrary file bytes, against the read model of
// tests/support/read_model.cpp. Input: the file, then 1 option byte at the
// end (bit 0: the host leaves the file open for the probe, bit 1: for the
// info query). Also checked: the file is left in the open state the host
// gave it, an open file at offset 0, and no working memory is kept.
#include <cstdio>
#include <cstring>

#include "support/read_model.h"
#include "fuzz/fuzz_support.h"
#include "reader/bitmap_header.h"

namespace {

// Puts one input through GETBITMAPVALID, GETBITMAPINFO and readBitmapHeader and compares each
// answer with what the read model derives from the same bytes in memory. The entry point splits
// off the option byte and writes the rest to the scratch file, which must happen before the
// checks, since the module reads the file while the model reads the buffer. Each check then builds
// its own ScratchRecord, so no handle carries over from one to the next.
constexpr size_t OPTION_BYTES = 1;
constexpr uint8_t OPT_PROBE_OPEN = 0x01;
constexpr uint8_t OPT_INFO_OPEN = 0x02;

void checkProbe(const uint8_t* file, size_t size, bool leftOpen)
{
    ScratchRecord record;
    if (leftOpen) record.hostOpen();
    startCall();
    const int32_t have = GETBITMAPVALID(record.handle());
    // The returned flag is ignored because startCall was given no fault; the call matters for its
    // memory checks.
    checkModuleMemory("GETBITMAPVALID");
    const int32_t want = readmodel::probeAnswer(file, size);
    FUZZ_CHECK(have == want, "GETBITMAPVALID (left open %d, %u bytes): have %d, want %d", int(leftOpen),
               unsigned(size), int(have), int(want));
    FUZZ_CHECK(record.isOpen() == leftOpen, "GETBITMAPVALID changed the open state (left open %d)",
               int(leftOpen));
    // A position can only be asked of a held handle, so this applies just to the open case.
    if (leftOpen) FUZZ_CHECK(record.position() == 0, "GETBITMAPVALID left position %d", int(record.position()));
}

void checkInfo(const uint8_t* file, size_t size, bool leftOpen)
{
    ScratchRecord record;
    if (leftOpen) record.hostOpen();
    BitmapInfoRecord have;
    // A filler pattern instead of zeros, so that a field the query leaves unwritten does not pass
    // for a zero the model expects.
    std::memset(&have, 0x5A, sizeof have);
    startCall();
    const int32_t code = GETBITMAPINFO(record.handle(), &have);
    checkModuleMemory("GETBITMAPINFO");
    BitmapInfoRecord want;
    int32_t wantCode = readmodel::infoAnswer(readmodel::parseHeader(file, size), &want);
    if (leftOpen) wantCode = RESULT_OK;   // the reopen's result replaces the query's
    FUZZ_CHECK(code == wantCode, "GETBITMAPINFO (left open %d): have %s, want %s", int(leftOpen),
               codeName(code), codeName(wantCode));
    // The fields are compared whatever the code was, so a refused file must still yield the values
    // the model gives for it.
    FUZZ_CHECK(have.width == want.width && have.height == want.height && have.bitCount == want.bitCount,
               "GETBITMAPINFO record: have %d x %d x %d, want %d x %d x %d", have.width, have.height,
               have.bitCount, want.width, want.height, want.bitCount);
    FUZZ_CHECK(record.isOpen() == leftOpen, "GETBITMAPINFO changed the open state (left open %d)",
               int(leftOpen));
    if (leftOpen) FUZZ_CHECK(record.position() == 0, "GETBITMAPINFO left position %d", int(record.position()));
}

// The header's fields as text, for messages (two buffers: have and want).
const char* describe(const BITMAPINFOHEADER& h, int which)
{
    // One message may print both headers, and a single buffer would show the second text twice;
    // which must be 0 or 1.
    static char text[2][200];
    std::snprintf(text[which], sizeof text[which],
                  "size %u, %d x %d, planes %u, bits %u, comp %u, image %u, pels %d/%d, clr %u/%u",
                  unsigned(h.biSize), int(h.biWidth), int(h.biHeight), unsigned(h.biPlanes), unsigned(h.biBitCount),
                  unsigned(h.biCompression), unsigned(h.biSizeImage), int(h.biXPelsPerMeter),
                  int(h.biYPelsPerMeter), unsigned(h.biClrUsed), unsigned(h.biClrImportant));
    return text[which];
}

void checkHeaderReader(const uint8_t* file, size_t size)
{
    ScratchRecord record;
    const readmodel::Header want = readmodel::parseHeader(file, size);
    ParsedHeader have;
    std::memset(&have, 0x6B, sizeof have);

    startCall();
    const int16_t code = readBitmapHeader(record.handle(), &have);
    checkModuleMemory("readBitmapHeader");
    FUZZ_CHECK(code == want.result, "readBitmapHeader: have %s, want %s", codeName(code), codeName(want.result));
    FUZZ_CHECK(!record.isOpen(), "readBitmapHeader left the file open");
    if (code != RESULT_OK) {
        ParsedHeader zero;
        std::memset(&zero, 0, sizeof zero);
        FUZZ_CHECK(std::memcmp(&have, &zero, sizeof have) == 0, "a failed header read handed on more than zeros");
        return;
    }
    FUZZ_CHECK(std::memcmp(&have.info, &want.info, sizeof have.info) == 0, "header record: have %s; want %s",
               describe(have.info, 0), describe(want.info, 1));
    FUZZ_CHECK(have.pixelDataOffset == want.pixelDataOffset, "pixelDataOffset: have 0x%08X, want 0x%08X",
               have.pixelDataOffset, want.pixelDataOffset);
    const uint32_t wantEntryBytes = want.hasInfoHeader != 0 ? 4u : 3u;
    FUZZ_CHECK(have.entryBytes == wantEntryBytes && have.paletteOffset == want.paletteOffset &&
                   have.paletteCount == want.paletteCount,
               "palette values: have entry %u, offset %u, count %u; want %u, %u, %u", unsigned(have.entryBytes),
               have.paletteOffset, have.paletteCount, wantEntryBytes, want.paletteOffset, want.paletteCount);
    // The header read leaves the file behind the 54 bytes it asks for, or at
    // the end of a shorter file.
    const uint32_t wantReadEnd = size < HEADERS_READ_BYTES ? uint32_t(size) : HEADERS_READ_BYTES;
    FUZZ_CHECK(have.readEnd == wantReadEnd, "readEnd: have %u, want %u", have.readEnd, wantReadEnd);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // An empty input is still run: the flags become 0 and the scratch file is empty. A 1-byte
    // input also gives an empty file, with that byte as the flags.
    TailOptions opt(data, size, OPTION_BYTES);
    const uint8_t flags = opt.take();
    writeScratch(opt.body(), opt.bodySize());
    checkProbe(opt.body(), opt.bodySize(), (flags & OPT_PROBE_OPEN) != 0);
    checkInfo(opt.body(), opt.bodySize(), (flags & OPT_INFO_OPEN) != 0);
    checkHeaderReader(opt.body(), opt.bodySize());
    // Reaching this line means all three checks held, since a mismatch aborts the process inside
    // FUZZ_CHECK.
    return 0;
}
