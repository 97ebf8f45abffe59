// SPDX-License-Identifier: MIT
// faults_harness.h - what the fault tests share: one READBITMAP or
// WRITEBITMAP through the loaded module, as a host makes it (file in a fresh
// folder, guarded host image, progress log), with a fault armed right before
// the call, and what came out of it: result, pixels, palette, descriptor
// fields, reports, the platform calls made and the working memory left.
// The fault hooks exist in the Linux stand-in only; on Windows the runs work
// without them and the hook-driven tests skip.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "support/bmp_fixture.h"
#include "support/codes.h"
#include "support/file_record.h"
#include "support/host_image.h"
#include "support/module_loader.h"
#include "support/progress_log.h"
#include "support/temp_files.h"
#ifndef _WIN32
#include "platform_faults.h"
#endif

namespace faults {

using fixture::Bytes;

#ifdef _WIN32
#define FAULTS_NEED_HOOKS() GTEST_SKIP() << "needs the Linux stand-in's fault hooks"
// The hooks' kinds, so that the tests compile; the hooks exist on Linux only.
enum PlatformFaultKind {
    FAULT_LOCAL_ALLOC,
    FAULT_LREAD,
    FAULT_LWRITE,
    FAULT_LLSEEK,
    FAULT_LCLOSE,
    FAULT_LOPEN,
    FAULT_CREATEFILE,
    FAULT_FLUSH,
    FAULT_MOVEFILE
};
#else
#define FAULTS_NEED_HOOKS() (void)0
#endif

// The platform calls one run made, by kind (Linux; zeros on Windows).
struct Calls {
    uint32_t alloc = 0, read = 0, write = 0, seek = 0;
    uint32_t close = 0;   // one a file the module opened itself
    uint32_t open = 0;    // _lopen
    uint32_t create = 0, flush = 0, move = 0;   // CreateFileA, FlushFileBuffers, MoveFileExA
};

// A fault to arm right before the call: the nth call of kind from then on
// fails, and every later one (0: none).
struct Fault {
    int kind = -1;   // a PlatformFaultKind, or -1 for none
    uint32_t nth = 0;
};

inline void armFault(const Fault& f)
{
#ifndef _WIN32
    platformFaultsReset();
    if (f.kind >= 0) platformFailFrom(PlatformFaultKind(f.kind), f.nth);
#else
    (void)f;
#endif
}

inline Calls callsSinceArm()
{
    Calls c;
#ifndef _WIN32
    c.alloc = platformCallCount(FAULT_LOCAL_ALLOC);
    c.read = platformCallCount(FAULT_LREAD);
    c.write = platformCallCount(FAULT_LWRITE);
    c.seek = platformCallCount(FAULT_LLSEEK);
    c.close = platformCallCount(FAULT_LCLOSE);
    c.open = platformCallCount(FAULT_LOPEN);
    c.create = platformCallCount(FAULT_CREATEFILE);
    c.flush = platformCallCount(FAULT_FLUSH);
    c.move = platformCallCount(FAULT_MOVEFILE);
#endif
    return c;
}

inline uint32_t bytesInUse()
{
#ifndef _WIN32
    return platformLocalBytesInUse();
#else
    return 0;
#endif
}

// Working memory of the call since the fault was armed (Linux; 0 on Windows).
struct Memory {
    uint32_t inUse = 0;     // still held after the call
    uint32_t peak = 0;      // held at once
    uint32_t largest = 0;   // one request
};

inline Memory memorySinceArm()
{
    Memory m;
#ifndef _WIN32
    m.inUse = platformLocalBytesInUse();
    m.peak = platformLocalBytesPeak();
    m.largest = platformLocalLargestRequest();
#endif
    return m;
}

// A host image for a read: size, depth and the rectangle.
struct HostShape {
    int32_t width;
    int32_t height;
    uint16_t bitCount;
    uint16_t left, top, right, bottom;
};

constexpr uint8_t HOST_FILL = 0xCD;
constexpr uint8_t HOST_FLAGS = 0x81;
constexpr int16_t HOST_PALETTE_ENTRIES = 0x4242;

struct ReadOutcome {
    int32_t code = 0;
    std::vector<uint8_t> before;    // the host's pixels before the call
    std::vector<uint8_t> pixels;    // and after
    std::vector<uint8_t> palette;   // the host's palette buffer after
    int16_t paletteEntries = 0;
    uint8_t flags = 0;
    std::vector<int32_t> percents;
    Calls calls;
    uint32_t leftInUse = 0;         // working memory the call kept
    Memory memory;
    uint16_t rowBytes = 0;
    int32_t rows = 0;
};

inline HostImage makeHost(const HostShape& h)
{
    HostImage image(h.width, h.height, h.bitCount, 0, GuardSide::After, HOST_FILL);
    image.setRect(h.left, h.top, h.right, h.bottom);
    image.desc.flags = HOST_FLAGS;
    image.desc.paletteEntries = HOST_PALETTE_ENTRIES;
    return image;
}

inline ReadOutcome runRead(const Bytes& file, const HostShape& host, const Fault& fault = {}, int cancelAt = -1,
                           bool paletteBuffer = true)
{
    ReadOutcome out;
    const ModuleExports& m = loadedModule();
    if (m.READBITMAP == nullptr) {
        ADD_FAILURE() << "READBITMAP is not exported";
        return out;
    }
    TempDir dir;
    const std::string path = dir.path("in.bmp");
    writeFile(path, file);
    FileRecordBlock record(path);
    HostImage image = makeHost(host);
    if (!paletteBuffer) image.desc.palette = nullptr;
    out.before = image.snapshot();
    out.rowBytes = image.rowBytes();
    out.rows = image.rows();
    ProgressLog log;
    log.cancelAt = cancelAt;
    ProgressRecord progress = log.record();
    armFault(fault);
    out.code = m.READBITMAP(record.handle(), &image.desc, &progress);
    out.calls = callsSinceArm();
    out.memory = memorySinceArm();
    out.leftInUse = out.memory.inUse;
    armFault(Fault{});
    out.pixels = image.snapshot();
    out.palette = image.paletteSnapshot();
    out.paletteEntries = image.desc.paletteEntries;
    out.flags = image.desc.flags;
    out.percents = log.percents;
    EXPECT_FALSE(record.isOpen()) << "READBITMAP left the host's closed file open";
    return out;
}

// A host image for a write, its pixels and palette from a pattern.
struct WriteShape {
    int32_t width;
    int32_t height;
    uint16_t bitCount;
    uint16_t left, top, right, bottom;
};

// What a write finds at its target: a file the writer is to replace.
inline const Bytes OLD_TARGET{'o', 'l', 'd'};

struct WriteOutcome {
    int32_t code = 0;
    bool fileLeft = false;
    Bytes written;            // the target's bytes after the call
    bool oldKept = false;     // the target is the old file, byte for byte
    std::vector<std::string> strays;   // what else is in the target's folder
    int16_t lastResult = 0;   // the record's, after the call
    std::vector<int32_t> percents;
    Calls calls;
    uint32_t leftInUse = 0;
    Memory memory;
};

inline WriteOutcome runWrite(const WriteShape& w, const Fault& fault = {}, int cancelAt = -1)
{
    WriteOutcome out;
    const ModuleExports& m = loadedModule();
    if (m.WRITEBITMAP == nullptr) {
        ADD_FAILURE() << "WRITEBITMAP is not exported";
        return out;
    }
    TempDir dir;
    const std::string path = dir.path("out.bmp");
    writeFile(path, OLD_TARGET);
    FileRecordBlock record(path);
    HostImage image(w.width, w.height, w.bitCount);
    const fixture::Picture pic = fixture::patternPicture(w.width, w.height < 0 ? -w.height : w.height, w.bitCount, 11);
    for (int32_t y = 0; y < pic.height; ++y) {
        for (int32_t x = 0; x < pic.width; ++x) image.setPixel(uint32_t(x), uint32_t(y), pic.at(x, y));
    }
    image.setRect(w.left, w.top, w.right, w.bottom);
    ProgressLog log;
    log.cancelAt = cancelAt;
    ProgressRecord progress = log.record();
    armFault(fault);
    out.code = m.WRITEBITMAP(&image.desc, record.handle(), &progress);
    out.calls = callsSinceArm();
    out.memory = memorySinceArm();
    out.leftInUse = out.memory.inUse;
    armFault(Fault{});
    out.fileLeft = fileExists(path);
    if (out.fileLeft) out.written = readFile(path);
    out.oldKept = out.fileLeft && out.written == OLD_TARGET;
    for (const std::string& name : dir.names()) {
        if (name != "out.bmp") out.strays.push_back(name);
    }
    out.lastResult = record.lastResult();
    out.percents = log.percents;
    EXPECT_FALSE(record.isOpen()) << "WRITEBITMAP left the file open";
    return out;
}

// A save that failed or was cancelled: the target is the old file byte for
// byte, nothing is left beside it, and no working memory is held.
inline void expectTargetKept(const WriteOutcome& o)
{
    EXPECT_TRUE(o.oldKept) << "the old target is gone or changed: " << (o.fileLeft ? o.written.size() : 0)
                           << " bytes there";
    EXPECT_TRUE(o.strays.empty()) << "left beside the target: " << o.strays.front();
    EXPECT_EQ(o.leftInUse, 0u) << "working memory not freed";
}

// Bytes of host row y (from the top) in a snapshot of a bottom-up image.
inline std::vector<uint8_t> rowOf(const std::vector<uint8_t>& snap, const ReadOutcome& o, uint32_t y)
{
    const size_t at = size_t(uint32_t(o.rows) - 1 - y) * o.rowBytes;
    return std::vector<uint8_t>(snap.begin() + ptrdiff_t(at), snap.begin() + ptrdiff_t(at + o.rowBytes));
}

// A picture's uncompressed file with a grey palette.
// A file with BI_BITFIELDS and the given masks, 6 x 3 pixels of bitCount.
inline Bytes bitFieldsFile(uint16_t bitCount, const std::vector<uint32_t>& masks)
{
    fixture::BmpFile f;
    f.width = 6;
    f.height = 3;
    f.bitCount = bitCount;
    f.compression = 3;
    f.masks = masks;
    f.pixels = fixture::packRows(fixture::patternPicture(6, 3, bitCount, 2), bitCount);
    return fixture::buildBmp(f);
}

inline Bytes fileOf(int32_t width, int32_t height, uint16_t bitCount, uint32_t seed = 5)
{
    return fixture::simpleBmp(fixture::patternPicture(width, height, bitCount, seed), bitCount);
}

}  // namespace faults
