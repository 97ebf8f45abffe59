// SPDX-License-Identifier: MIT
// exports_test.cpp - the module as a host meets it: loaded by file name,
// the seven exports found by their undecorated names (and, in the Windows
// build, by ordinal), LibMain and GETWRITERCAPABILITY over their edge
// values, the rule for a file the host left open, across the three exports
// that follow it, and records too small to hold their fields.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "bmp.h"
#include "support/bmp_fixture.h"
#include "support/codes.h"
#include "support/file_record.h"
#include "support/host_image.h"
#include "support/module_loader.h"
#include "support/raw_block.h"
#include "support/temp_files.h"

namespace {

// Turns a function pointer into a void* so that exports of different signatures fit one table and
// can be compared with what an ordinal lookup returns. The bytes are copied because C++ does not
// guarantee a cast between code and data pointers; the assertion stops the build where the two
// sizes differ.
template <typename Fn>
void* address(Fn f)
{
    void* p = nullptr;
    static_assert(sizeof p == sizeof f, "code and data addresses are both 32-bit");
    std::memcpy(&p, &f, sizeof p);
    return p;
}

TEST(Exports, TheSevenNamesAndOrdinals)
{
    const ModuleExports& m = loadedModule();
    struct Row { const char* name; unsigned ordinal; void* resolved; };
    const Row rows[] = {
        {"GETBITMAPINFO", 1, address(m.GETBITMAPINFO)},
        {"GETBITMAPVALID", 2, address(m.GETBITMAPVALID)},
        {"GETWRITERCAPABILITY", 3, address(m.GETWRITERCAPABILITY)},
        {"LibMain", 4, address(m.LibMain)},
        {"READBITMAP", 5, address(m.READBITMAP)},
        {"WRITEBITMAP", 6, address(m.WRITEBITMAP)},
        {"zeroimage", 7, address(m.zeroimage)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_NE(row.resolved, nullptr) << row.name << " is not exported";
#ifdef _WIN32
        // Comparing with the address found by name catches an ordinal that leads to a different
        // export, which a mere null check would let through.
        EXPECT_EQ(moduleOrdinal(row.ordinal), row.resolved) << "ordinal " << row.ordinal;
#endif
    }
#ifdef _WIN32
    // 8 is one past the last ordinal in the table, so an extra export placed there is noticed.
    EXPECT_EQ(moduleOrdinal(8), nullptr);
#endif
    // Exact names only: no other case, no decoration.
    const char* absent[] = {"getbitmapinfo", "GetBitmapInfo", "_GETBITMAPINFO", "GETBITMAPINFO@8", "ZEROIMAGE",
                            "_LibMain@4", "libmain"};
    // The decorated spellings follow the stdcall pattern of a leading underscore and the argument
    // bytes after @: 8 for the two 32-bit arguments of GETBITMAPINFO, 4 for the single one of
    // LibMain.
    for (const char* name : absent) EXPECT_EQ(moduleSymbol(name), nullptr) << name;
}

TEST(Exports, LibMainAlwaysAnswersOne)
{
    const ModuleExports& m = loadedModule();
    ASSERT_NE(m.LibMain, nullptr);
    uint32_t bytes = 0;
    // The handles are null, the address of a live local and all ones; bytes exists only to supply
    // that address. Each is passed twice, so an answer that changes on a repeated call fails too.
    const HINSTANCE instances[] = {nullptr, reinterpret_cast<HINSTANCE>(&bytes),
                                   reinterpret_cast<HINSTANCE>(uintptr_t(0xFFFFFFFFu))};
    for (HINSTANCE instance : instances) {
        for (int call = 1; call <= 2; ++call) {
            EXPECT_EQ(m.LibMain(instance), 1) << "instance " << instance << ", call " << call;
        }
    }
}

TEST(Exports, WriterCapabilityOfEachKind)
{
    const ModuleExports& m = loadedModule();
    ASSERT_NE(m.GETWRITERCAPABILITY, nullptr);
    struct Row { uint32_t kind; int32_t want; };
    // Kinds 1 to 3 answer 1, and 0 and 4 are their nearest neighbours outside. The two largest
    // values are negative when read as signed, so a signed test for "at most 3" alone would
    // wrongly accept them. The second argument must make no difference.
    const Row rows[] = {{0, 0}, {1, 1}, {2, 1}, {3, 1}, {4, 0}, {0x80000000u, 0}, {0xFFFFFFFFu, 0}};
    const uint32_t seconds[] = {0, 1, 0xFFFFFFFFu};
    for (const Row& row : rows) {
        for (uint32_t second : seconds) {
            EXPECT_EQ(m.GETWRITERCAPABILITY(row.kind, second), row.want) << "kind " << row.kind << ", second "
                                                                         << second;
        }
    }
}

// Tries to open the file for exclusive use, which Windows sharing rules refuse while another
// handle is open. False can also mean that the file is missing. The probe closes its own handle at
// once, so it does not block whatever opens the file next.
bool fileIsFree(const std::string& path)
{
    const HFILE h = _lopen(path.c_str(), OF_READ | OF_SHARE_EXCLUSIVE);
    if (h == HFILE_ERROR) return false;
    _lclose(h);
    return true;
}

TEST(Exports, TheRuleForAFileTheHostLeftOpen)
{
    const ModuleExports& m = loadedModule();
    ASSERT_NE(m.GETBITMAPVALID, nullptr);
    ASSERT_NE(m.GETBITMAPINFO, nullptr);
    ASSERT_NE(m.READBITMAP, nullptr);

    fixture::BmpFile f;
    f.width = 4;
    f.height = 3;
    f.bitCount = 8;
    f.palette = fixture::greyPalette(256);
    // A row of four 8-bit pixels already fills the 4-byte row alignment of a BMP, so three rows
    // take 4 * 3 = 12 bytes with no padding.
    f.pixels = fixture::Bytes(12, 0x42);
    const fixture::Bytes bitmap = fixture::buildBmp(f);
    const fixture::Bytes text = {'n', 'o', 't', ' ', 'a', ' ', 'b', 'i', 't', 'm', 'a', 'p'};

    struct Call {
        const char* name;
        std::function<int32_t(HGLOBAL)> run;
    };
    // The order here must match the three columns of want, because one index picks both the call
    // and its expected code. The wrappers hide the differing argument lists, and each READBITMAP
    // call gets a new image and progress record, so nothing carries over between rows.
    const Call calls[] = {
        {"GETBITMAPVALID", [&](HGLOBAL file) { return m.GETBITMAPVALID(file); }},
        {"GETBITMAPINFO",
         [&](HGLOBAL file) {
             BitmapInfoRecord info{};
             return m.GETBITMAPINFO(file, &info);
         }},
        {"READBITMAP",
         [&](HGLOBAL file) {
             HostImage image(4, 3, 8);
             image.setFullRect();
             ProgressRecord progress{nullptr, 0, 0};
             return m.READBITMAP(file, &image.desc, &progress);
         }},
    };
    // HOST_OPEN stores a real handle, LOW_HALF_ALL_ONES a made-up value whose low 16 bits are
    // 0xFFFF, and UNLOCKABLE passes a null memory handle in place of the record.
    enum Setup { CLOSED, HOST_OPEN, LOW_HALF_ALL_ONES, UNLOCKABLE };
    struct Row {
        const char* name;
        Setup setup;
        bool isBitmap;
        int32_t want[3];   // GETBITMAPVALID, GETBITMAPINFO, READBITMAP
        bool wantOpen;     // afterwards, at offset 0
    };
    const Row rows[] = {
        {"closed", CLOSED, true, {0, RESULT_OK, RESULT_OK}, false},
        {"closed, not a bitmap", CLOSED, false, {BMP_NOT_A_BITMAP, ERR_BAD_FORMAT, ERR_BAD_FORMAT}, false},
        {"left open at offset 3", HOST_OPEN, true, {0, RESULT_OK, RESULT_OK}, true},
        // The work's failure is not reported; the reopen answers.
        {"left open, not a bitmap", HOST_OPEN, false, {BMP_NOT_A_BITMAP, RESULT_OK, RESULT_OK}, true},
        {"hFile 0x0001FFFF counts as closed", LOW_HALF_ALL_ONES, true, {0, RESULT_OK, RESULT_OK}, false},
        // Counts as closed; the export's own open then fails.
        {"a block that cannot be locked", UNLOCKABLE, true, {ERR_OPEN_FAILED, ERR_OPEN_FAILED, ERR_OPEN_FAILED},
         false},
    };
    TempDir dir;
    const std::string path = dir.path("rule.bmp");
    for (const Row& row : rows) {
        for (size_t c = 0; c < 3; ++c) {
            SCOPED_TRACE(std::string(calls[c].name) + ", " + row.name);
            // The file is rewritten for every combination and must be in place before the record
            // opens it below.
            writeFile(path, row.isBitmap ? bitmap : text);
            FileRecordBlock record(path);
            // The seek to 3 makes the later position check meaningful: a handle that had never
            // been moved would already stand at 0. Since _llseek returns the new position, the
            // assertion also proves that the seek worked.
            if (row.setup == HOST_OPEN) {
                record.hostOpen(OF_READ | OF_SHARE_EXCLUSIVE);
                ASSERT_TRUE(record.isOpen());
                ASSERT_EQ(_llseek(HFILE(record.hFile()), 3, FILE_BEGIN), 3);
            }
            if (row.setup == LOW_HALF_ALL_ONES) record.setHFile(0x0001FFFF);
            const int32_t have = calls[c].run(row.setup == UNLOCKABLE ? nullptr : record.handle());
            EXPECT_EQ(have, row.want[c]) << "have " << codeText(have) << ", want " << codeText(row.want[c]);
            // The export was given a null handle and never saw this record, so the record's state
            // would say nothing about the call.
            if (row.setup == UNLOCKABLE) continue;
            EXPECT_EQ(record.isOpen(), row.wantOpen) << "hFile " << record.hFile();
            if (row.wantOpen) {
                // Moving by 0 from the current position returns the offset without changing it.
                EXPECT_EQ(_llseek(HFILE(record.hFile()), 0, FILE_CURRENT), 0);
            } else {
                // For the 0x0001FFFF row this means the export must have replaced the stored value
                // with HFILE_ERROR, not merely treated it as closed. The exclusive open then shows
                // that no handle to the file was left behind.
                EXPECT_EQ(record.hFile(), HFILE_ERROR);
                EXPECT_TRUE(fileIsFree(path));
            }
        }
    }
}

// A record block too small for hFile and lastResult gets the answers of a
// block that cannot be locked, from all four exports that take a file; the
// block is not written and the file at its path is neither read, replaced
// nor deleted.
TEST(Exports, ARecordTooSmallForItsFieldsAnswersLikeOneThatCannotBeLocked)
{
    const ModuleExports& m = loadedModule();
    ASSERT_NE(m.GETBITMAPVALID, nullptr);
    ASSERT_NE(m.GETBITMAPINFO, nullptr);
    ASSERT_NE(m.READBITMAP, nullptr);
    ASSERT_NE(m.WRITEBITMAP, nullptr);

    const fixture::Bytes bitmap = fixture::simpleBmp(fixture::patternPicture(4, 3, 8), 8);
    TempDir dir;
    const std::string path = dir.path("short.bmp");

    struct Call {
        const char* name;
        std::function<int32_t(HGLOBAL)> run;
    };
    // Declared outside the wrappers so that its contents can be inspected after a call. The
    // GETBITMAPINFO wrapper refills it with 7s first, so values left by an earlier call cannot
    // pass for this one's result.
    BitmapInfoRecord info{};
    const Call calls[] = {
        {"GETBITMAPVALID", [&](HGLOBAL file) { return m.GETBITMAPVALID(file); }},
        {"GETBITMAPINFO",
         [&](HGLOBAL file) {
             info = BitmapInfoRecord{7, 7, 7};
             return m.GETBITMAPINFO(file, &info);
         }},
        {"READBITMAP",
         [&](HGLOBAL file) {
             HostImage image(4, 3, 8);
             image.setFullRect();
             ProgressRecord progress{nullptr, 0, 0};
             return m.READBITMAP(file, &image.desc, &progress);
         }},
        {"WRITEBITMAP",
         [&](HGLOBAL file) {
             HostImage image(4, 3, 8);
             image.setFullRect();
             ProgressRecord progress{nullptr, 0, 0};
             return m.WRITEBITMAP(&image.desc, file, &progress);
         }},
    };
    // The size of a complete block: the 4-byte length word, the fields before the path, the path
    // and its terminating zero. The length word does not count itself, so its honest value is full
    // - 4.
    const uint32_t full = uint32_t(4 + BMP_FILE_RECORD_PATH_OFFSET + path.size() + 1);
    struct Row { const char* name; uint32_t allocated; int32_t lengthWord; int32_t hFile; };
    // The first four rows allocate a full block but understate its length; the last two state the
    // full length but allocate too little. Both ways must be caught. 9 allocated bytes are the
    // length word plus the same 5 bytes that the first rows claim. The length -6 would look huge
    // if read as unsigned and so pass a simple minimum check.
    const Row rows[] = {
        {"length word 5, closed", full, 5, HFILE_ERROR},
        // hFile would read as a handle the host left open (none is held).
        {"length word 5, hFile 0x7FFFFFF0", full, 5, 0x7FFFFFF0},
        {"length word 0", full, 0, HFILE_ERROR},
        {"negative length word", full, -6, 0x7FFFFFF0},
        {"9 bytes allocated", 9, int32_t(full - 4), HFILE_ERROR},
        {"only the length word allocated", 4, int32_t(full - 4), HFILE_ERROR},
    };
    for (const Call& call : calls) {
        writeFile(path, bitmap);
        // The null handle supplies the reference answer for this export. The info record is copied
        // straight away because later GETBITMAPINFO calls overwrite it.
        const int32_t unlockable = call.run(nullptr);
        const BitmapInfoRecord unlockableInfo = info;
        for (const Row& row : rows) {
            SCOPED_TRACE(std::string(call.name) + ", " + row.name);
            // Restoring the file for each row keeps damage done in one row from showing up as a
            // failure in the next.
            writeFile(path, bitmap);
            RawBlock block(row.allocated, row.lengthWord, row.hFile, path);
            // The snapshot must be taken before the call, since it is the only record of what the
            // block held.
            const std::vector<uint8_t> before = block.bytes();
            const int32_t have = call.run(block.handle());
            EXPECT_EQ(have, unlockable) << "have " << codeText(have) << ", want " << codeText(unlockable);
            // The check above ties the answer to the null-handle case; this one fixes the code
            // itself, so both cannot change together unnoticed.
            EXPECT_EQ(have, ERR_OPEN_FAILED) << codeText(have);
            EXPECT_EQ(block.bytes(), before) << "the block was written";
            EXPECT_EQ(readFile(path), bitmap) << "the file changed";
            EXPECT_TRUE(fileIsFree(path));
            // Only GETBITMAPINFO fills info, so the comparison means nothing for the other
            // exports. The name is wrapped in a std::string because == on two char pointers would
            // compare addresses instead of text.
            if (std::string(call.name) == "GETBITMAPINFO") {
                EXPECT_EQ(info.width, unlockableInfo.width);
                EXPECT_EQ(info.height, unlockableInfo.height);
                EXPECT_EQ(info.bitCount, unlockableInfo.bitCount);
            }
        }
    }
}

}  // namespace
