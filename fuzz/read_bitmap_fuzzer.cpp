// SPDX-License-Identifier: MIT
// read_bitmap_fuzzer.cpp - READBITMAP of arbitrary file bytes into a host
// image of depth 1, 8 or 24 (or the file's own), with a rectangle, stride,
// orientation and progress answers taken from the input's last bytes.
// Every host buffer is an exactly sized heap block (a one-byte overrun is a
// sanitizer finding). After the call: no byte outside the rectangle changed;
// the descriptor holds what it must; the result, pixels (uncompressed or
// RLE, indices or expanded colours), palette and progress equal the read
// model (tests/support/read_model.cpp) where it decides; a cancel stored
// whole rows only; the file is in the host's open state; no working memory
// is kept.
#include <cstring>
#include <vector>

#include "support/read_model.h"
#include "fuzz/fuzz_support.h"

namespace {

// Option bytes, taken from the input's end (the last byte first).
constexpr size_t OPTION_BYTES = 15;
constexpr uint8_t OPT_DEPTH_MASK = 0x03;   // 0: the file's own, 1: 1 bit, 2: 8 bits, 3: 24 bits
constexpr uint8_t OPT_LEFT_OPEN = 0x04;
constexpr uint8_t OPT_TOP_DOWN = 0x08;
constexpr uint8_t OPT_NO_PALETTE = 0x10;
constexpr uint8_t OPT_WIDE = 0x20;
constexpr uint8_t OPT_NULL_BITS = 0x40;
constexpr uint8_t OPT_CANCEL = 0x80;

// Host image sizes: small by default so runs stay fast; "wide" reaches the
// width limits with few rows.
constexpr ImageLimits LIMITS = {300, 64, 6};

// The model's value for unit u of a stored pixel, as the host holds it.
uint32_t wantUnit(uint32_t value, uint32_t u, uint16_t bitCount)
{
    return bitCount == 24 ? (value >> (8 * (u % 3))) & 0xFFu : value;
}

void checkPixels(const FuzzImage& host, const std::vector<uint8_t>& before, const readmodel::HostView& view,
                 const readmodel::Read& r, const uint8_t* file, size_t size, uint32_t storedRows, bool modelPixels)
{
    // Which picture row each host row of the rectangle's placement holds, and
    // how many of its pixels are stored (the rest keep what the host had).
    std::vector<uint32_t> held(host.rows(), 0);
    std::vector<uint32_t> picture(host.rows(), 0);
    if (modelPixels) {
        for (uint32_t k = 0; k < storedRows && k < r.pictureRow.size(); ++k) {
            const uint32_t y = readmodel::hostRowOf(r, view, r.pictureRow[k]);
            picture[y] = r.pictureRow[k];
            held[y] = r.data[k] == readmodel::RowData::None ? 0 : r.heldPixels[k];
        }
    }
    const uint32_t firstCol = view.left;
    const uint32_t endCol = view.left + (modelPixels ? r.copyWidth : 0);
    for (uint32_t y = 0; y < host.rows(); ++y) {
        const uint8_t* have = host.row(host.bits, y);
        const uint8_t* was = host.row(before.data(), y);
        const bool inRows = y >= view.top && y <= view.bottom;
        for (uint32_t u = 0; u < host.units(); ++u) {
            const uint32_t x = host.columnOf(u);
            const uint32_t h = FuzzImage::unit(have, u, host.bitCount);
            const bool inRect = inRows && x >= view.left && x <= view.right && x < uint32_t(host.width);
            if (!inRect) {
                FUZZ_CHECK(h == FuzzImage::unit(was, u, host.bitCount),
                           "outside the rectangle: row %u unit %u changed (rect %u,%u-%u,%u)", y, u, view.left,
                           view.top, view.right, view.bottom);
                continue;
            }
            if (!modelPixels) continue;
            const bool inCopy = x >= firstCol && x < endCol;
            if (!inCopy || x - firstCol >= held[y]) {
                FUZZ_CHECK(h == FuzzImage::unit(was, u, host.bitCount),
                           "rectangle row %u unit %u changed although no pixel goes there", y, u);
            } else {
                const uint32_t want = wantUnit(readmodel::filePixel(file, size, r, picture[y], x - firstCol), u,
                                               host.bitCount);
                FUZZ_CHECK(h == want, "row %u (picture row %u) unit %u: have 0x%02X, want 0x%02X", y, picture[y],
                           u, h, want);
            }
        }
    }
}

// The results a read of any file may have. A failed allocation (no memory)
// or a failed read or seek (ERR_FILE_IO) only where a fault fired, or, for
// ERR_FILE_IO, where the pixel data lies 2 GiB or more in, beyond any seek.
bool allowedResult(int32_t code, bool faulted, bool seekUnreachable)
{
    switch (code) {
    case RESULT_OK:
    case ERR_BAD_REGION:
    case ERR_COMPRESSED_TARGET:
    case ERR_BAD_DEPTH:
    case ERR_BAD_FORMAT:
    case ERR_BAD_COMPRESSION:
    case ERR_CANCELLED:
        return true;
    case ERR_NO_MEMORY:
        return faulted;
    case ERR_FILE_IO:
        return faulted || seekUnreachable;
    default:
        return false;
    }
}

uint16_t fileDepthForHost(const uint8_t* file, size_t size)
{
    const readmodel::Header h = readmodel::parseHeader(file, size);
    if (h.result != RESULT_OK) return 8;
    switch (h.info.biBitCount) {
    case 1: return 1;
    case 16:
    case 24:
    case 32:
    case 64: return 24;
    default: return 8;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TailOptions opt(data, size, OPTION_BYTES);
    const ImageOptions o = takeImageOptions(opt);
    const uint8_t hostFlags = opt.take();
    const uint8_t callbackByte = opt.take();
    const FaultOption fault = faultOption(opt.take(), false);
    const uint8_t* file = opt.body();
    const size_t fileSize = opt.bodySize();

    uint16_t bitCount = 8;
    switch (o.flags & OPT_DEPTH_MASK) {
    case 0: bitCount = fileDepthForHost(file, fileSize); break;
    case 1: bitCount = 1; break;
    case 2: bitCount = 8; break;
    default: bitCount = 24; break;
    }
    const ImageSize sized = imageSize(o, bitCount, (o.flags & OPT_WIDE) != 0, LIMITS);
    const uint32_t rows = sized.rows;
    // The smallest stride validation lets pass (a 1-bit row's last, partly
    // used byte may be missing), plus some slack.
    const uint16_t rowBytes = uint16_t(uint32_t(sized.width) * bitCount / 8 + o.slack % 5);
    FuzzImage host(sized.width, (o.flags & OPT_TOP_DOWN) != 0 ? -int32_t(rows) : int32_t(rows), bitCount,
                   rowBytes);
    for (size_t i = 0; i < host.bytes(); ++i) host.bits[i] = uint8_t(0x5A + i * 37);
    const std::vector<uint8_t> before(host.bits, host.bits + host.bytes());
    uint8_t* palette = host.palette;
    const BITMAPINFOHEADER headerBefore = *host.header;

    ImageDescriptor* desc = host.desc;
    const bool nullBits = (o.flags & OPT_NULL_BITS) != 0;
    if (nullBits) desc->bits = nullptr;
    placeRectangle(o, desc, host.width, rows);
    desc->hostReserved14 = 0xBEEF;
    if ((o.flags & OPT_NO_PALETTE) != 0) desc->palette = nullptr;
    desc->paletteEntries = int16_t(0x7A7A);
    desc->flags = hostFlags;
    desc->hostReserved23 = 0xC3;
    desc->hostReserved28 = 0xFEEDF00Du;
    const ImageDescriptor descBefore = *desc;

    const Corners corners = normalised(descBefore);
    readmodel::HostView view;
    view.bitCount = host.bitCount;
    view.left = corners.left;
    view.right = corners.right;
    view.top = corners.top;
    view.bottom = corners.bottom;

    ProgressAnswers progress;
    progress.cancel = (o.flags & OPT_CANCEL) != 0;
    progress.cancelAt = o.cancel & 0x7F;
    progress.cancelAnswer = (o.cancel & 0x80) != 0 ? int32_t(0x7FFFFF80) : int32_t(ERR_CANCELLED);
    // Any other answer goes on, also one whose high bits are set.
    progress.goOnHighBits = true;
    ProgressRecord record = progress.record((callbackByte & 1) == 0, 0x12345678u);

    writeScratch(file, fileSize);
    ScratchRecord fileRecord;
    const bool leftOpen = (o.flags & OPT_LEFT_OPEN) != 0;
    if (leftOpen) fileRecord.hostOpen();

    startCall(fault);
    const int32_t code = READBITMAP(fileRecord.handle(), desc, &record);
    // A failed allocation, read or seek: only what holds whatever the file.
    const bool faulted = checkModuleMemory("READBITMAP");

    // The file: back in the host's open state; an open one at offset 0.
    FUZZ_CHECK(fileRecord.isOpen() == leftOpen, "READBITMAP changed the open state (left open %d)", int(leftOpen));
    if (leftOpen) {
        FUZZ_CHECK(code == RESULT_OK, "the reopen's result: have %s", codeName(code));
        FUZZ_CHECK(fileRecord.position() == 0, "reopened at %d", int(fileRecord.position()));
    } else {
        const readmodel::Header parsed = readmodel::parseHeader(file, fileSize);
        const bool seekUnreachable = parsed.signature && int32_t(parsed.pixelDataOffset) < 0;
        FUZZ_CHECK(allowedResult(code, faulted, seekUnreachable), "READBITMAP: unexpected %s (fault fired %d)",
                   codeName(code), int(faulted));
    }
    FUZZ_CHECK(record.compress == 0x12345678u, "READBITMAP wrote compress");
    FUZZ_CHECK(std::memcmp(host.header, &headerBefore, sizeof headerBefore) == 0,
               "READBITMAP wrote the host's header");

    // The descriptor: normalised rectangle, everything else as it was, except
    // paletteEntries and flags after a successful read.
    FUZZ_CHECK(desc->bits == descBefore.bits && desc->palette == descBefore.palette &&
                   desc->header == descBefore.header && desc->rowBytes == descBefore.rowBytes &&
                   desc->hostReserved14 == 0xBEEF && desc->hostReserved23 == 0xC3 &&
                   desc->hostReserved28 == 0xFEEDF00Du,
               "READBITMAP changed a descriptor field it must not touch");

    // The progress reports rise strictly and stay within 0..99.
    for (size_t i = 0; i < progress.percents.size(); ++i) {
        FUZZ_CHECK(progress.percents[i] >= 0 && progress.percents[i] <= 99, "report %u: %d", unsigned(i),
                   int(progress.percents[i]));
        if (i > 0) {
            FUZZ_CHECK(progress.percents[i] > progress.percents[i - 1], "reports do not rise at %u", unsigned(i));
        }
    }
    const bool cancelled = progress.cancelledLast();
    if (!leftOpen && record.callback != nullptr) {
        FUZZ_CHECK((code == ERR_CANCELLED) == cancelled, "cancel at report %u: %u reports, result %s",
                   unsigned(progress.cancelAt), unsigned(progress.percents.size()), codeName(code));
    }

    if (nullBits) {
        if (!leftOpen) FUZZ_CHECK(code == ERR_BAD_REGION, "null bits: have %s", codeName(code));
        FUZZ_CHECK(progress.percents.empty(), "null bits: progress reported");
        FUZZ_CHECK(host.bytes() == 0 || std::memcmp(host.bits, before.data(), host.bytes()) == 0,
                   "null bits: the image changed");
        FUZZ_CHECK(desc->flags == hostFlags && desc->paletteEntries == int16_t(0x7A7A),
                   "null bits: paletteEntries or flags changed");
    } else {
        FUZZ_CHECK(desc->left == view.left && desc->right == view.right && desc->top == view.top &&
                       desc->bottom == view.bottom,
                   "rectangle not normalised: %u,%u-%u,%u", desc->left, desc->top, desc->right, desc->bottom);

        readmodel::Read want = faulted ? readmodel::Read{} : readmodel::modelRead(file, fileSize, view);
        // A rectangle whose rows end beyond the stride cannot be stored.
        const uint32_t reach = ((uint32_t(view.right) + 1) * host.bitCount + 7) / 8;
        if (reach > host.rowBytes) {
            want = readmodel::Read{};
            want.decided = true;
            want.result = ERR_BAD_REGION;
            want.storesNothing = true;
        }
        const bool knownCode = want.decided && (want.resultKnown || cancelled);
        const int32_t wantCode = knownCode ? (cancelled ? int32_t(ERR_CANCELLED) : int32_t(want.result)) : code;
        if (knownCode && !leftOpen) {
            FUZZ_CHECK(code == wantCode, "READBITMAP: have %s, want %s", codeName(code), codeName(wantCode));
        }
        if (want.decided && !want.resultKnown && !leftOpen) {
            FUZZ_CHECK(code == RESULT_OK || code == ERR_BAD_COMPRESSION || code == ERR_CANCELLED,
                       "READBITMAP of RLE data: have %s", codeName(code));
        }
        // The result the reader itself reached, where it can be told: the
        // model's when it decides, else what came back (unless the reopen's
        // result replaced it).
        const bool readerKnown = knownCode || !leftOpen;
        const int32_t readerCode = knownCode ? wantCode : code;
        bool modelPixels = false;
        uint32_t storedRows = 0;
        if (want.decided) {
            // The reports are the model's, from the first, as far as the read got.
            const size_t n = progress.percents.size();
            if (record.callback != nullptr && readerCode != ERR_CANCELLED && want.complete) {
                FUZZ_CHECK(n == want.percent.size(), "%u reports, want %u", unsigned(n), unsigned(want.percent.size()));
            }
            if (record.callback != nullptr) {
                FUZZ_CHECK(n <= want.percent.size(), "%u reports, at most %u", unsigned(n),
                           unsigned(want.percent.size()));
                for (size_t i = 0; i < n && i < want.percent.size(); ++i) {
                    FUZZ_CHECK(progress.percents[i] == want.percent[i], "report %u: have %d, want %d",
                               unsigned(i), int(progress.percents[i]), int(want.percent[i]));
                }
            }
            if (want.pixelsKnown) {
                modelPixels = true;
                storedRows = want.copyHeight;
                if (readerCode == ERR_CANCELLED && !progress.percents.empty()) {
                    const size_t i = progress.percents.size() - 1;
                    storedRows = i < want.beforeRow.size() ? want.beforeRow[i] : 0;
                }
                if (want.storesNothing) storedRows = 0;
            } else if (want.storesNothing) {
                modelPixels = true;   // nothing may change
            }
        }
        // Rows stored before a bad code, a cancel or a failed read or seek
        // stay; no memory is answered before the first row.
        if (readerKnown && readerCode != RESULT_OK && readerCode != ERR_CANCELLED &&
            readerCode != ERR_BAD_COMPRESSION && readerCode != ERR_FILE_IO) {
            // Refused before the row loop: no pixel touched.
            modelPixels = true;
            storedRows = 0;
        }
        checkPixels(host, before, view, want, file, fileSize, storedRows, modelPixels);

        if (!readerKnown) {
            // The reopen's result hides the reader's: paletteEntries and
            // flags may or may not have been set.
        } else if (readerCode == RESULT_OK) {
            FUZZ_CHECK(desc->flags == uint8_t(hostFlags & ~1u), "flags: have 0x%02X, want 0x%02X", desc->flags,
                       unsigned(hostFlags & ~1u));
            if (descBefore.palette == nullptr) {
                FUZZ_CHECK(desc->paletteEntries == 0, "null palette: %d entries", int(desc->paletteEntries));
            } else {
                FUZZ_CHECK(desc->paletteEntries <= 256, "%d palette entries", int(desc->paletteEntries));
                const readmodel::Palette pal =
                    faulted ? readmodel::Palette{} : readmodel::deliveredPalette(file, fileSize);
                if (pal.known) {
                    FUZZ_CHECK(desc->paletteEntries == pal.entries, "palette entries: have %d, want %d",
                               int(desc->paletteEntries), int(pal.entries));
                }
                const uint32_t delivered = desc->paletteEntries > 0 ? uint32_t(desc->paletteEntries) : 0;
                for (uint32_t i = 0; i < FuzzImage::PALETTE_BYTES; ++i) {
                    if (i >= delivered * 4) {
                        FUZZ_CHECK(palette[i] == 0xEE, "palette byte %u beyond %u entries changed", i, delivered);
                    } else if (i % 4 == 3) {
                        FUZZ_CHECK(palette[i] == 0, "palette entry %u: fourth byte 0x%02X", i / 4, palette[i]);
                    } else if (pal.known) {
                        FUZZ_CHECK(palette[i] == pal.bytes[i], "palette byte %u: have 0x%02X, want 0x%02X", i,
                                   palette[i], pal.bytes[i]);
                    }
                }
            }
        } else {
            FUZZ_CHECK(desc->flags == hostFlags && desc->paletteEntries == int16_t(0x7A7A),
                       "a failed read (%s) changed paletteEntries or flags", codeName(readerCode));
            for (uint32_t i = 0; i < FuzzImage::PALETTE_BYTES; ++i) {
                FUZZ_CHECK(palette[i] == 0xEE, "a failed read (%s) wrote palette byte %u", codeName(readerCode), i);
            }
        }
    }

    return 0;
}
