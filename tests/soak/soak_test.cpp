// SPDX-License-Identifier: MIT
// soak_test.cpp - every export called over and over in one loop, the way a
// long-running host calls them: files that read, files that fail, files the
// host left open, writes that succeed, are cancelled or cannot open, fills
// with good and bad values. Every answer must be the expected one, every
// round, and at the end the file handles open and the working memory held
// must be back where they started: on Linux the stand-in's own counts, on
// Windows the process's kernel handles and the bytes in use on the process
// heap, which LocalAlloc takes from.
//
// BMP_SOAK_ROUNDS sets the rounds (each round calls each export once):
// 100000 on Linux, fewer under Wine, where every file call is slower.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "bmp.h"
#include "support/bmp_fixture.h"
#include "support/codes.h"
#include "support/file_record.h"
#include "support/host_image.h"
#include "support/module_loader.h"
#include "support/temp_files.h"
#ifdef _WIN32
#include <windows.h>
#else
#include "platform_faults.h"
#endif

namespace {

using fixture::Bytes;

#ifdef _WIN32
constexpr uint32_t DEFAULT_ROUNDS = 3000;
#else
constexpr uint32_t DEFAULT_ROUNDS = 100000;
#endif

uint32_t soakRounds()
{
    const char* text = std::getenv("BMP_SOAK_ROUNDS");
    if (text == nullptr) return DEFAULT_ROUNDS;
    const long n = std::strtol(text, nullptr, 10);
    return n > 0 ? uint32_t(n) : DEFAULT_ROUNDS;
}

// What the process holds that a leak would grow.
struct Held {
    uint32_t handles = 0;
    uint64_t localBytes = 0;
};

#ifdef _WIN32
// Far more handle values than a test program ever holds.
constexpr uintptr_t HANDLE_VALUES_PROBED = 0x10000;
#endif

Held heldNow()
{
    Held h;
#ifdef _WIN32
    // Kernel handles are multiples of 4; the count Windows keeps for the
    // process is not kept by every Wine, so each value is asked about.
    for (uintptr_t value = 4; value < HANDLE_VALUES_PROBED; value += 4) {
        DWORD flags = 0;
        if (GetHandleInformation(reinterpret_cast<HANDLE>(value), &flags)) ++h.handles;
    }
    HANDLE heap = GetProcessHeap();
    if (HeapLock(heap)) {
        PROCESS_HEAP_ENTRY entry{};
        while (HeapWalk(heap, &entry)) {
            if ((entry.wFlags & PROCESS_HEAP_ENTRY_BUSY) != 0) h.localBytes += entry.cbData;
        }
        HeapUnlock(heap);
    }
#else
    h.handles = platformOpenHandleCount();
    h.localBytes = platformLocalBytesInUse();
#endif
    return h;
}

int32_t BMP_CDECL cancelAtOnce(uint32_t, int32_t) { return ERR_CANCELLED; }
int32_t BMP_CDECL goOn(uint32_t, int32_t) { return 0; }

class Soak {
public:
    Soak()
        : dir_(TempPlace::MEMORY),
          good_(dir_.path("good.bmp")),
          rle4_(dir_.path("rle4.bmp")),
          cut_(dir_.path("cut.bmp")),
          text_(dir_.path("text.bmp")),
          missing_(dir_.path("missing.bmp")),
          out_(dir_.path("out.bmp")),
          nowhere_(dir_.path("no-such-folder") + "/out.bmp"),
          readImage_(21, 9, 8),
          writeImage_(19, 7, 8)
    {
        writeFile(good_.path(), fixture::simpleBmp(fixture::patternPicture(21, 9, 8, 3), 8));
        fixture::BmpFile f;
        f.width = 21;
        f.height = 9;
        f.bitCount = 4;
        f.compression = BI_RLE4;
        f.palette = fixture::greyPalette(16);
        f.pixels = fixture::encodeRle4(fixture::realisticPicture(21, 9, 4, 4));
        writeFile(rle4_.path(), fixture::buildBmp(f));
        Bytes cut = fixture::simpleBmp(fixture::patternPicture(21, 9, 8, 5), 8);
        cut.resize(cut.size() - 50);
        writeFile(cut_.path(), cut);
        writeFile(text_.path(), Bytes(100, 'x'));
        readImage_.setFullRect();
        writeImage_.setFullRect();
    }

    // One round: each export once, the variant chosen by the round number.
    // Returns "" or what went wrong.
    std::string round(const ModuleExports& m, uint32_t i)
    {
        if (m.LibMain(nullptr) != 1) return "LibMain";
        const uint32_t kind = i % 5;
        const int32_t wantCapability = kind >= 1 && kind <= 3 ? 1 : 0;
        if (m.GETWRITERCAPABILITY(kind, i) != wantCapability) return "GETWRITERCAPABILITY";

        {
            FileRecordBlock* records[] = {&good_, &text_, &missing_};
            const int32_t want[] = {RESULT_OK, BMP_NOT_A_BITMAP, ERR_OPEN_FAILED};
            const int32_t have = m.GETBITMAPVALID(records[i % 3]->handle());
            if (have != want[i % 3]) return "GETBITMAPVALID " + codeText(have);
        }
        {
            FileRecordBlock* records[] = {&good_, &rle4_, &text_, &missing_};
            const int32_t want[] = {RESULT_OK, RESULT_OK, ERR_BAD_FORMAT, ERR_OPEN_FAILED};
            BitmapInfoRecord info{};
            const int32_t have = m.GETBITMAPINFO(records[i % 4]->handle(), i % 7 == 0 ? nullptr : &info);
            if (have != want[i % 4]) return "GETBITMAPINFO " + codeText(have);
        }
        {
            enum { GOOD, RLE4, CUT, TEXT, MISSING, CANCEL, LEFT_OPEN, VARIANTS };
            FileRecordBlock* records[] = {&good_, &rle4_, &cut_, &text_, &missing_, &good_, &good_};
            const int32_t want[] = {RESULT_OK,       RESULT_OK,     RESULT_OK, ERR_BAD_FORMAT,
                                    ERR_OPEN_FAILED, ERR_CANCELLED, RESULT_OK};
            const uint32_t v = i % VARIANTS;
            FileRecordBlock& record = *records[v];
            if (v == LEFT_OPEN) record.hostOpen(OF_READ | OF_SHARE_EXCLUSIVE);
            ProgressRecord progress{v == CANCEL ? &cancelAtOnce : &goOn, 0, 0};
            const int32_t have = m.READBITMAP(record.handle(), &readImage_.desc, &progress);
            const bool open = record.isOpen();
            if (open) record.hostClose();
            if (have != want[v]) return "READBITMAP " + codeText(have);
            if (open != (v == LEFT_OPEN)) return "READBITMAP: open state";
        }
        {
            FileRecordBlock* records[] = {&out_, &out_, &nowhere_};
            const int32_t want[] = {RESULT_OK, ERR_CANCELLED, ERR_OPEN_FAILED};
            ProgressRecord progress{i % 3 == 1 ? &cancelAtOnce : &goOn, 0, 0};
            const int32_t have = m.WRITEBITMAP(&writeImage_.desc, records[i % 3]->handle(), &progress);
            if (have != want[i % 3]) return "WRITEBITMAP " + codeText(have);
            if (records[i % 3]->isOpen()) return "WRITEBITMAP left the record open";
        }
        {
            const int32_t value = i % 2 == 0 ? int32_t(i % 256) : 256 + int32_t(i % 1000);
            const int16_t have = m.zeroimage(value, &writeImage_.desc);
            if (have != (i % 2 == 0 ? RESULT_OK : ERR_BAD_FILL_VALUE)) return "zeroimage " + codeText(have);
        }
        return "";
    }

private:
    TempDir dir_;
    FileRecordBlock good_, rle4_, cut_, text_, missing_, out_, nowhere_;
    HostImage readImage_, writeImage_;
};

TEST(Soak, EveryExportOverAndOverLeavesNothingBehind)
{
    const ModuleExports& m = loadedModule();
    ASSERT_TRUE(resolvedEveryExport(m)) << "an export of the module did not resolve";
    const uint32_t rounds = soakRounds();

    Soak soak;
    // A first lap of every variant, so that what the platform sets up once
    // (and keeps) is not counted as the loop's.
    for (uint32_t i = 0; i < 420; ++i) ASSERT_EQ(soak.round(m, i), "") << "round " << i;
    const Held before = heldNow();

    uint32_t failed = 0;
    std::string first;
    for (uint32_t i = 0; i < rounds; ++i) {
        const std::string what = soak.round(m, i);
        if (what.empty()) continue;
        if (failed++ == 0) first = "round " + std::to_string(i) + ": " + what;
    }
    const Held after = heldNow();

    EXPECT_EQ(failed, 0u) << "first: " << first;
    EXPECT_EQ(after.handles, before.handles) << "file handles left open";
    EXPECT_EQ(after.localBytes, before.localBytes) << "working memory left held";
#ifdef _WIN32
    EXPECT_NE(before.handles, 0u) << "no handle count";
#endif
}

}  // namespace
