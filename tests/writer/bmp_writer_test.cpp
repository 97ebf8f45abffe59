// SPDX-License-Identifier: MIT
// The writer through WRITEBITMAP as a host calls it: whole files compared
// byte for byte with files the test builds from the host image, in host
// images of both orientations whose buffers end (or begin) at a guard page;
// the staging flushes seen through the stand-in's _lwrite count; every file
// operation failed in turn, a full disk, a cancel and failed opens, each
// leaving no file; and the descriptors refused before any file operation.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "writer/writer_model.h"

#ifndef _WIN32
#include <csignal>
#include <dlfcn.h>
#include <sys/resource.h>

#include "platform_faults.h"
#endif

using namespace writer_model;

namespace {

struct Written {
    int32_t code = 0;
    bool exists = false;
    Bytes file;
    int32_t hFile = 0;
    int16_t lastResult = 0;
    std::vector<int32_t> percents;
    std::vector<std::string> strays;   // what else is in the file's folder
};

// The folder of a path, and the name in it.
std::string folderOf(const std::string& path)
{
    return path.substr(0, path.find_last_of("/\\"));
}
std::string nameOf(const std::string& path)
{
    return path.substr(path.find_last_of("/\\") + 1);
}

// One WRITEBITMAP of the image's descriptor to path, with a progress log.
Written writeImage(HostImage& img, const std::string& path, ProgressLog* log = nullptr)
{
    FileRecordBlock record(path);
    ProgressLog own;
    ProgressRecord progress = (log != nullptr ? log : &own)->record();
    Written w;
    w.code = writeBitmap()(&img.desc, record.handle(), &progress);
    w.hFile = record.hFile();
    w.lastResult = record.lastResult();
    w.exists = fileExists(path);
    w.file = readFile(path);
    w.percents = (log != nullptr ? log : &own)->percents;
    for (const std::string& name : folderNames(folderOf(path))) {
        if (name != nameOf(path)) w.strays.push_back(name);
    }
    return w;
}

const char* orientationName(bool topDown) { return topDown ? "top-down" : "bottom-up"; }
const char* sideName(GuardSide side) { return side == GuardSide::After ? "guard after" : "guard before"; }

// A file at the path that the writer must replace (or, when refused, keep).
Bytes oldFile(size_t size)
{
    Bytes b(size);
    for (size_t i = 0; i < size; ++i) b[i] = uint8_t(i * 31 + 5);
    return b;
}

struct FileCase {
    const char* name;
    int32_t width, height;
    uint16_t bitCount;
    Rect rect;
    size_t wantSize;
    std::vector<int32_t> wantProgress;   // empty: k * 100 / rows for every row
    uint32_t hostClrUsed = 0;
    bool nullPalette = false;
};

const std::vector<FileCase>& fileCases()
{
    static const std::vector<FileCase> cases = {
        {"8-bit 10x6, inner rectangle", 10, 6, 8, {2, 1, 6, 3}, 1102, {0, 33, 66}},
        {"8-bit 13x7, rectangle given reversed", 13, 7, 8, {12, 6, 0, 0}, 1078 + 7 * 16, {}},
        {"24-bit 5x3, one pixel at column 4 row 2", 5, 3, 24, {4, 2, 4, 2}, 58, {0}},
        {"1-bit 40x9, columns 3..29", 40, 9, 1, {3, 2, 29, 8}, 90, {}},
        {"1-bit one column at column 9", 40, 5, 1, {9, 0, 9, 4}, 62 + 5 * 4, {}},
        {"1-bit 17 wide from column 0", 17, 3, 1, {0, 0, 16, 2}, 62 + 3 * 4, {}},
        {"1-bit 33 columns from column 7", 48, 2, 1, {7, 0, 39, 1}, 62 + 2 * 8, {}},
        {"8-bit host biClrUsed 16 still writes 256 entries", 6, 4, 8, {0, 0, 5, 3}, 1078 + 4 * 8, {}, 16},
        {"24-bit without a palette", 7, 5, 24, {1, 1, 5, 3}, 54 + 3 * 16, {}, 0, true},
        {"24-bit widest rectangle, 4048 pixels", 4048, 3, 24, {0, 0, 4047, 2}, 54 + 3 * 12144, {}},
        {"1-bit widest rectangle, 32384 pixels", 32384, 3, 1, {0, 0, 32383, 2}, 62 + 3 * 4048, {}},
        {"8-bit 4048 wide, a full staging area and one row more", 4048, 17, 8, {0, 0, 4047, 16},
         1078 + 17 * 4048, {}},
        {"8-bit taller than 65535 rows, top rows", 2, 65546, 8, {0, 0, 1, 2}, 1078 + 3 * 4, {}},
    };
    return cases;
}

}  // namespace

// Every case in both orientations and with the guard page after and before
// the pixel buffer: the file equals the one built from the host image, the
// host's image, palette and descriptor are untouched, the record is closed,
// progress came once per row.
TEST(WriterFiles, WholeFilesByteForByte)
{
    TempDir dir;
    for (const FileCase& c : fileCases()) {
        for (bool topDown : {false, true}) {
            for (GuardSide side : {GuardSide::After, GuardSide::Before}) {
                SCOPED_TRACE(std::string(c.name) + ", " + orientationName(topDown) + ", " + sideName(side) +
                             ", " + std::to_string(c.width) + "x" + std::to_string(c.height) + " " +
                             std::to_string(c.bitCount) + "-bit, " + rectText(c.rect));
                HostImage img(c.width, topDown ? -c.height : c.height, c.bitCount, 0, side);
                paint(img);
                img.header.biClrUsed = c.hostClrUsed;
                if (c.nullPalette) img.desc.palette = nullptr;
                img.setRect(c.rect.left, c.rect.top, c.rect.right, c.rect.bottom);
                const Bytes want = expectedFile(img, c.rect);
                const std::string path = dir.path("out.bmp");
                writeFile(path, oldFile(want.size() + 1000));
                const ImageDescriptor before = img.desc;
                const std::vector<uint8_t> pixelsBefore = img.snapshot();
                const std::vector<uint8_t> paletteBefore = img.paletteSnapshot();

                Written w = writeImage(img, path);
                ASSERT_EQ(w.code, RESULT_OK) << "have " << codeText(w.code) << ", want RESULT_OK";
                EXPECT_EQ(firstDifference(w.file, want), "");
                if (c.wantSize != 0) {
                    EXPECT_EQ(w.file.size(), c.wantSize);
                }
                const Rect r = normalised(c.rect);
                const std::vector<int32_t> wantProgress =
                    c.wantProgress.empty() ? progressFor(uint32_t(r.bottom - r.top + 1)) : c.wantProgress;
                EXPECT_EQ(w.percents, wantProgress)
                    << "have " << percentsText(w.percents) << ", want " << percentsText(wantProgress);
                EXPECT_EQ(w.hFile, -1) << "the record must be left closed";
                EXPECT_EQ(std::memcmp(&before, &img.desc, sizeof before), 0) << "the host's descriptor changed";
                EXPECT_TRUE(img.snapshot() == pixelsBefore) << "the host's pixels changed";
                EXPECT_TRUE(img.paletteSnapshot() == paletteBefore) << "the host's palette changed";
            }
        }
    }
}

// A rectangle of 32768 rows: the row counter is wider than 16 bits, so
// every row is written and the headers agree with the rows.
TEST(WriterFiles, ThirtyTwoThousandSevenHundredSixtyEightRows)
{
    struct Case { const char* name; int32_t width, height; uint16_t bitCount; Rect rect; size_t wantSize; };
    const Case cases[] = {
        {"8-bit, rows 0..32767", 1, 32769, 8, {0, 0, 0, 32767}, 1078 + 32768 * 4},
        {"1-bit, rows 0..32767 of 32768", 9, 32768, 1, {1, 0, 8, 32767}, 62 + 32768 * 4},
        {"24-bit, rows given reversed", 2, 32768, 24, {1, 32767, 0, 0}, 54 + 32768 * 8},
    };
    TempDir dir;
    for (const Case& c : cases) {
        for (bool topDown : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + ", " + orientationName(topDown));
            HostImage img(c.width, topDown ? -c.height : c.height, c.bitCount);
            paint(img);
            img.setRect(c.rect.left, c.rect.top, c.rect.right, c.rect.bottom);
            const std::string path = dir.path("tall.bmp");
            Written w = writeImage(img, path);
            ASSERT_EQ(w.code, RESULT_OK) << "have " << codeText(w.code);
            EXPECT_EQ(w.file.size(), c.wantSize);
            EXPECT_EQ(fixture::getLE32(w.file, fixture::off::biHeight), 32768u);
            EXPECT_EQ(firstDifference(w.file, expectedFile(img, c.rect)), "");
            EXPECT_EQ(w.percents.size(), 32768u);
            EXPECT_EQ(w.percents, progressFor(32768));
        }
    }
}

// The reference model over every start bit and every short width: 1-bit
// rows realigned so that column left is the first bit, the bits after the
// rectangle 0, although the host's neighbouring bits are set.
TEST(WriterFiles, OneBitRowsEveryLeftAndWidth)
{
    TempDir dir;
    HostImage img(64, 3, 1);
    paint(img, 11);
    for (uint16_t left = 0; left < 18; ++left) {
        for (uint16_t width = 1; width <= 40; ++width) {
            const Rect rect{left, 0, uint16_t(left + width - 1), 2};
            SCOPED_TRACE(rectText(rect));
            img.setRect(rect.left, rect.top, rect.right, rect.bottom);
            Written w = writeImage(img, dir.path("bits.bmp"));
            ASSERT_EQ(w.code, RESULT_OK) << "have " << codeText(w.code);
            ASSERT_EQ(firstDifference(w.file, expectedFile(img, rect)), "");
        }
    }
}

// Descriptors refused before any file operation: the file at the path keeps
// every byte, the record keeps its lastResult, and the export's code is the
// validation's, or ERR_BAD_REGION for what the rows could not be read from.
TEST(WriterRefusals, NothingTouchedBeforeTheOpen)
{
    struct Case {
        const char* name;
        std::function<void(HostImage&)> spoil;
        int32_t want;
    };
    const Case cases[] = {
        {"4-bit host image", [](HostImage& i) { i.header.biBitCount = 4; }, ERR_BAD_DEPTH},
        {"right at the image width", [](HostImage& i) { i.desc.right = 12; }, ERR_BAD_REGION},
        {"bottom at the image height", [](HostImage& i) { i.desc.bottom = 5; }, ERR_BAD_REGION},
        {"compressed host header", [](HostImage& i) { i.header.biCompression = BI_RLE8; }, ERR_COMPRESSED_TARGET},
        {"stride below the row", [](HostImage& i) { i.desc.rowBytes = 11; }, ERR_BAD_REGION},
        {"null header", [](HostImage& i) { i.desc.header = nullptr; }, ERR_BAD_REGION},
        {"null bits", [](HostImage& i) { i.desc.bits = nullptr; }, ERR_BAD_REGION},
        {"null bits with a reversed rectangle and no header",
         [](HostImage& i) { i.desc.bits = nullptr; i.desc.header = nullptr; i.desc.left = 9; i.desc.right = 1; },
         ERR_BAD_REGION},
        {"8-bit image with a null palette", [](HostImage& i) { i.desc.palette = nullptr; }, ERR_BAD_REGION},
    };
    TempDir dir;
    const std::string path = dir.path("keep.bmp");
    const Bytes old = oldFile(333);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HostImage img(12, 5, 8);
        paint(img);
        c.spoil(img);
        writeFile(path, old);
        FileRecordBlock record(path);
        record.setLastResult(0x1234);
        ProgressLog log;
        ProgressRecord progress = log.record();
        const int32_t code = writeBitmap()(&img.desc, record.handle(), &progress);
        EXPECT_EQ(code, c.want) << "have " << codeText(code) << ", want " << codeText(c.want);
        EXPECT_EQ(readFile(path), old) << "the file at the path was touched";
        EXPECT_EQ(record.lastResult(), 0x1234) << "a file operation ran";
        EXPECT_TRUE(log.percents.empty());
    }
}

// 1-bit images: a null palette, and a stride that the validation rules let
// through one byte short of the rectangle's last column (10 pixels in 1
// byte). The buffer ends at a guard page, so a read of the missing byte
// would crash.
TEST(WriterRefusals, OneBitPaletteAndShortStride)
{
    struct Case { const char* name; uint16_t rowBytes; uint16_t right; bool nullPalette; int32_t want; };
    const Case cases[] = {
        {"null palette", 0, 9, true, ERR_BAD_REGION},
        {"stride 1 byte, rectangle to column 9", 1, 9, false, ERR_BAD_REGION},
        {"stride 1 byte, rectangle to column 8", 1, 8, false, ERR_BAD_REGION},
        {"stride 1 byte, rectangle within the byte", 1, 7, false, RESULT_OK},
    };
    TempDir dir;
    const std::string path = dir.path("one.bmp");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HostImage img(10, 4, 1, c.rowBytes);
        paintPalette(img);
        if (c.nullPalette) img.desc.palette = nullptr;
        img.setRect(0, 0, c.right, 3);
        writeFile(path, oldFile(50));
        Written w = writeImage(img, path);
        EXPECT_EQ(w.code, c.want) << "have " << codeText(w.code) << ", want " << codeText(c.want);
        if (c.want == RESULT_OK) {
            EXPECT_EQ(firstDifference(w.file, expectedFile(img, {0, 0, c.right, 3})), "");
        } else {
            EXPECT_EQ(w.file, oldFile(50)) << "the file at the path was touched";
        }
    }
}

// The host's callback stops the write by the low 16 bits of its answer:
// ERR_CANCELLED, the old file at the path as it was, nothing beside it.
TEST(WriterCancel, AtTheThirdReportTheOldFileStays)
{
    struct Case { const char* name; int32_t answer; int32_t want; size_t wantReports; };
    const Case cases[] = {
        {"-128", -128, ERR_CANCELLED, 3},
        {"0x7FFFFF80, low 16 bits -128", 0x7FFFFF80, ERR_CANCELLED, 3},
        {"0x0000FF80, low 16 bits -128", 0x0000FF80, ERR_CANCELLED, 3},
        {"128 goes on", 128, RESULT_OK, 5},
        {"0xFF800000, low 16 bits 0, goes on", int32_t(0xFF800000u), RESULT_OK, 5},
    };
    TempDir dir;
    const std::string path = dir.path("cancel.bmp");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HostImage img(6, 5, 8);
        paint(img);
        writeFile(path, oldFile(100));
        ProgressLog log;
        log.cancelAt = 2;
        log.cancelAnswer = c.answer;
        Written w = writeImage(img, path, &log);
        EXPECT_EQ(w.code, c.want) << "have " << codeText(w.code) << ", want " << codeText(c.want);
        EXPECT_EQ(w.percents.size(), c.wantReports) << "have " << percentsText(w.percents);
        EXPECT_EQ(w.hFile, -1);
        EXPECT_EQ(w.lastResult, c.want) << codeText(w.lastResult);
        EXPECT_TRUE(w.strays.empty()) << "left beside the file: " << w.strays.front();
        if (c.want == RESULT_OK) {
            EXPECT_EQ(firstDifference(w.file, expectedFile(img, {0, 0, 5, 4})), "");
        } else {
            EXPECT_EQ(w.file, oldFile(100)) << "a cancelled save changed the old file";
        }
    }
}

// Targets a save cannot replace: ERR_OPEN_FAILED before anything is
// written, the record left closed, and what is at the path as it was, with
// nothing beside it. A missing folder on the path has no file to keep.
TEST(WriterOpen, ATargetThatCannotBeReplacedIsKept)
{
    struct Case {
        const char* name;
        int holdWith;   // _lopen flags of a host handle held on the file; -1: none
        bool readOnly;
    };
    const Case cases[] = {
        {"held exclusively", OF_READ | OF_SHARE_EXCLUSIVE, false},
        {"held by a compat reader", OF_READ, false},
        {"held by a deny-write reader", OF_READ | OF_SHARE_DENY_WRITE, false},
        {"held by a deny-none writer", OF_WRITE | OF_SHARE_DENY_NONE, false},
        {"read-only", -1, true},
    };
    TempDir dir;
    HostImage img(4, 3, 8);
    paint(img);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.path("kept.bmp");
        writeFile(path, oldFile(64));
        if (c.readOnly) makeReadOnly(path);
        FileRecordBlock holder(path);
        if (c.holdWith >= 0) {
            holder.hostOpen(c.holdWith);
            ASSERT_TRUE(holder.isOpen());
        }
        Written w = writeImage(img, path);
        EXPECT_EQ(w.code, ERR_OPEN_FAILED) << "have " << codeText(w.code);
        EXPECT_EQ(w.hFile, -1);
        EXPECT_EQ(w.lastResult, ERR_ACCESS_DENIED) << codeText(w.lastResult);
        EXPECT_TRUE(w.strays.empty()) << "left beside the file: " << w.strays.front();
        if (c.holdWith >= 0) holder.hostClose();
        EXPECT_EQ(readFile(path), oldFile(64)) << "the file at the path changed";
        removeFile(path);
    }
    {
        SCOPED_TRACE("a folder at the path");
        const std::string path = dir.path("folder.bmp");
        makeFolder(path);
        Written w = writeImage(img, path);
        EXPECT_EQ(w.code, ERR_OPEN_FAILED) << "have " << codeText(w.code);
        EXPECT_EQ(w.hFile, -1);
        EXPECT_TRUE(folderNames(path).empty()) << "something was written into the folder";
        EXPECT_TRUE(w.strays.empty()) << "left beside the folder: " << w.strays.front();
    }
    {
        SCOPED_TRACE("folder on the path missing");
        const std::string path = dir.path("missing") + "/x.bmp";
        Written w = writeImage(img, path);
        EXPECT_EQ(w.code, ERR_OPEN_FAILED) << "have " << codeText(w.code);
        EXPECT_EQ(w.hFile, -1);
        EXPECT_FALSE(w.exists);
    }
}

#ifndef _WIN32

// ---- Linux stand-in only: fault hooks, file size limits, a failing seek ----

namespace {

struct Limits {
    // Restores the file size limit and the signal it raises.
    rlimit saved{};
    void (*savedHandler)(int) = nullptr;
    Limits()
    {
        getrlimit(RLIMIT_FSIZE, &saved);
        savedHandler = std::signal(SIGXFSZ, SIG_IGN);
    }
    ~Limits()
    {
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, savedHandler);
    }
    void limit(rlim_t bytes)
    {
        rlimit l = saved;
        l.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &l);
    }
};

}  // namespace

// The one _llseek call (counted from the test's reset, 0: none) that fails
// while the calls after it work; the stand-in's hook fails every later call
// too, which would hide what a failed fileTell alone does.
namespace {
uint32_t seekCalls = 0;
uint32_t seekFailsOnly = 0;
}  // namespace

extern "C" LONG _llseek(HFILE file, LONG offset, int origin)
{
    using SeekFn = LONG (*)(HFILE, LONG, int);
    static const SeekFn real = reinterpret_cast<SeekFn>(dlsym(RTLD_NEXT, "_llseek"));
    ++seekCalls;
    if (seekFailsOnly != 0 && seekCalls == seekFailsOnly) return HFILE_ERROR;
    return real(file, offset, origin);
}

// Staging flushes, seen as _lwrite calls: two placeholders, the palette, the
// flushes before a row that would not fit (as many whole rows as 64 KiB
// holds), the final write of the staged rows, and the two final headers.
// The files are byte-exact too.
TEST(WriterFlush, StagedRowsGoOutAsTheRuleSays)
{
    struct Case { const char* name; int32_t width; uint16_t bitCount; int32_t rows; uint32_t wantFlushes; };
    const Case cases[] = {
        {"8-bit 4047 wide (a pad byte), 16 rows fit", 4047, 8, 16, 0},
        {"8-bit 4047 wide, the 17th row flushes 16", 4047, 8, 17, 1},
        {"24-bit 1001 wide (a pad byte), 21 rows fit", 1001, 24, 21, 0},
        {"24-bit 1001 wide, 22 rows", 1001, 24, 22, 1},
        {"1-bit 32376 wide (a pad byte), 33 rows", 32376, 1, 33, 2},
        // Rows without pad, one stride apart, go out from the host's buffer
        // in the same blocks.
        {"8-bit 4048 wide, 16 rows fit", 4048, 8, 16, 0},
        {"8-bit 4048 wide, the 17th row flushes 16", 4048, 8, 17, 1},
        {"8-bit 4048 wide, 33 rows", 4048, 8, 33, 2},
        {"24-bit 1000 wide, 21 rows fit", 1000, 24, 21, 0},
        {"24-bit 1000 wide, 22 rows", 1000, 24, 22, 1},
        {"24-bit 4048 wide, five rows a write", 4048, 24, 11, 2},
        {"1-bit 32384 wide, 16 rows a write", 32384, 1, 33, 2},
        {"8-bit 1 wide, 16384 rows fill the area", 1, 8, 16384, 0},
        {"8-bit 1 wide, 16385 rows", 1, 8, 16385, 1},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HostImage img(c.width, c.rows, c.bitCount);
        paint(img);
        const std::string path = dir.path("flush.bmp");
        platformFaultsReset();
        Written w = writeImage(img, path);
        const uint32_t writes = platformCallCount(FAULT_LWRITE);
        ASSERT_EQ(w.code, RESULT_OK) << "have " << codeText(w.code);
        const uint32_t palette = c.bitCount == 24 ? 0 : 1;
        EXPECT_EQ(writes, 2 + palette + c.wantFlushes + 1 + 2);
        EXPECT_EQ(firstDifference(w.file, expectedFile(img, {0, 0, uint16_t(c.width - 1), uint16_t(c.rows - 1)})),
                  "");
    }
}

// Each operation of a save failed in turn: the probe of the old file, the
// new file's create, the placeholders, the palette, each flush, the last
// rows, the seek to the palette, fileTell, the seek back, the final headers,
// the flush to the disk, the close and the move over the old file; and the
// work buffer. The old file stays byte for byte with nothing beside it, the
// record is closed, no working memory is left held.
TEST(WriterFailures, EveryFailedOperationKeepsTheOldFile)
{
    struct Case { const char* name; PlatformFaultKind kind; uint32_t nth; int32_t want; };
    const Case cases[] = {
        {"file header placeholder", FAULT_LWRITE, 1, ERR_WRITE_FAILED},
        {"info header placeholder", FAULT_LWRITE, 2, ERR_WRITE_FAILED},
        {"palette", FAULT_LWRITE, 3, ERR_WRITE_FAILED},
        {"first flush", FAULT_LWRITE, 4, ERR_WRITE_FAILED},
        {"second flush", FAULT_LWRITE, 5, ERR_WRITE_FAILED},
        {"last staged rows", FAULT_LWRITE, 6, ERR_WRITE_FAILED},
        {"final file header", FAULT_LWRITE, 7, ERR_WRITE_FAILED},
        {"final info header", FAULT_LWRITE, 8, ERR_WRITE_FAILED},
        {"seek to the palette", FAULT_LLSEEK, 1, ERR_WRITE_FAILED},
        {"fileTell for bfSize", FAULT_LLSEEK, 2, ERR_WRITE_FAILED},
        {"seek back to the headers", FAULT_LLSEEK, 3, ERR_WRITE_FAILED},
        {"work buffer", FAULT_LOCAL_ALLOC, 1, ERR_NO_MEMORY},
        // A close that reports a lost write: the platform gave the handle up.
        {"the new file's close", FAULT_LCLOSE, 2, ERR_WRITE_FAILED},
        {"the probe's close and the new file's", FAULT_LCLOSE, 1, ERR_WRITE_FAILED},
        {"the probe of the old file", FAULT_LOPEN, 1, ERR_OPEN_FAILED},
        {"the new file's create", FAULT_CREATEFILE, 1, ERR_OPEN_FAILED},
        {"the flush to the disk", FAULT_FLUSH, 1, ERR_WRITE_FAILED},
        {"the move over the old file", FAULT_MOVEFILE, 1, ERR_WRITE_FAILED},
    };
    TempDir dir;
    const std::string path = dir.path("fail.bmp");
    // 16 rows a write: two flushes and the last rows; a pad byte a row, so
    // the rows go through the staging area.
    HostImage img(4047, 40, 8);
    paint(img);

    // The call sequence the table counts in.
    platformFaultsReset();
    Written ok = writeImage(img, path);
    ASSERT_EQ(ok.code, RESULT_OK);
    ASSERT_EQ(platformCallCount(FAULT_LWRITE), 8u);
    ASSERT_EQ(platformCallCount(FAULT_LLSEEK), 3u);
    ASSERT_EQ(platformCallCount(FAULT_LOCAL_ALLOC), 1u);
    ASSERT_EQ(platformCallCount(FAULT_LCLOSE), 1u) << "the new file's close, nothing to probe";
    writeFile(path, oldFile(500));
    platformFaultsReset();
    ok = writeImage(img, path);
    ASSERT_EQ(ok.code, RESULT_OK);
    ASSERT_EQ(platformCallCount(FAULT_LCLOSE), 2u) << "the old file's probe and the new file's close";
    ASSERT_EQ(platformCallCount(FAULT_LOPEN), 1u);
    ASSERT_EQ(platformCallCount(FAULT_CREATEFILE), 1u);
    ASSERT_EQ(platformCallCount(FAULT_FLUSH), 1u);
    ASSERT_EQ(platformCallCount(FAULT_MOVEFILE), 1u);

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(path, oldFile(500));
        platformFaultsReset();
        const uint32_t heldBefore = platformLocalBytesInUse();
        platformFailFrom(c.kind, c.nth);
        Written w = writeImage(img, path);
        const uint32_t calls = platformCallCount(c.kind);
        const uint32_t heldAfter = platformLocalBytesInUse();
        platformFaultsReset();
        EXPECT_EQ(w.code, c.want) << "have " << codeText(w.code) << ", want " << codeText(c.want);
        EXPECT_GE(calls, c.nth) << "the failing call was never made";
        EXPECT_EQ(w.file, oldFile(500)) << "the old file is gone or changed";
        EXPECT_TRUE(w.strays.empty()) << "left beside the file: " << w.strays.front();
        EXPECT_LT(w.lastResult, 0) << "the record does not tell the failure";
        EXPECT_EQ(w.hFile, -1);
        EXPECT_EQ(heldAfter, heldBefore) << "working memory left held";
    }
}

// One seek failing alone, the calls after it working: the seek to the
// palette, fileTell (bfSize would read -1) and the seek back to the headers.
TEST(WriterFailures, ASeekOrTellFailingAloneKeepsTheOldFile)
{
    struct Case { const char* name; uint32_t nth; int32_t want; };
    const Case cases[] = {
        {"none fails", 0, RESULT_OK},
        {"seek to the palette", 1, ERR_WRITE_FAILED},
        {"fileTell for bfSize", 2, ERR_WRITE_FAILED},
        {"seek back to the headers", 3, ERR_WRITE_FAILED},
    };
    TempDir dir;
    const std::string path = dir.path("seek.bmp");
    HostImage img(9, 4, 24);
    paint(img);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(path, oldFile(500));
        FileRecordBlock record(path);
        ProgressRecord progress{};
        seekCalls = 0;
        seekFailsOnly = c.nth;
        const int32_t code = WRITEBITMAP(&img.desc, record.handle(), &progress);
        seekFailsOnly = 0;
        EXPECT_EQ(code, c.want) << "have " << codeText(code) << ", want " << codeText(c.want);
        EXPECT_EQ(seekCalls, c.nth == 0 ? 3u : c.nth) << "seeks made";
        EXPECT_EQ(record.hFile(), -1);
        if (c.want == RESULT_OK) {
            EXPECT_EQ(firstDifference(readFile(path), expectedFile(img, {0, 0, 8, 3})), "");
        } else {
            EXPECT_EQ(readFile(path), oldFile(500)) << "the old file is gone or changed";
            EXPECT_EQ(dir.names(), std::vector<std::string>{"seek.bmp"});
        }
    }
}

// A real full disk: the file may grow only to a limit. Writes that reach it
// come back short, and the write fails with the old file kept and nothing
// beside it. (The final headers are rewritten inside the file's size, which a
// limit cannot fail.)
TEST(WriterFailures, FullDiskKeepsTheOldFile)
{
    struct Case { const char* name; rlim_t limit; };
    const Case cases[] = {
        {"nothing fits", 0},
        {"inside the file header placeholder", 10},
        {"inside the info header placeholder", 30},
        {"inside the palette", 600},
        {"inside the first flush", 1078 + 5000},
        {"inside the second flush", 1078 + 16 * 4048 + 20},
        {"inside the last staged rows", 1078 + 2 * 16 * 4048 + 10},
        {"one byte short of the whole file", 1078 + 40 * 4048 - 1},
    };
    TempDir dir;
    const std::string path = dir.path("full.bmp");
    HostImage img(4048, 40, 8);
    paint(img);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(path, oldFile(500));
        Written w;
        {
            Limits limits;
            limits.limit(c.limit);
            w = writeImage(img, path);
        }
        EXPECT_EQ(w.code, ERR_WRITE_FAILED) << "have " << codeText(w.code);
        EXPECT_EQ(w.file, oldFile(500)) << "the old file is gone or changed";
        EXPECT_TRUE(w.strays.empty()) << "left beside the file: " << w.strays.front();
        EXPECT_LT(w.lastResult, 0) << "the record does not tell the failure";
    }
    {
        SCOPED_TRACE("exactly the whole file fits");
        Written w;
        {
            Limits limits;
            limits.limit(1078 + 40 * 4048);
            w = writeImage(img, path);
        }
        EXPECT_EQ(w.code, RESULT_OK) << "have " << codeText(w.code);
        EXPECT_EQ(firstDifference(w.file, expectedFile(img, {0, 0, 4047, 39})), "");
    }
}

#else

TEST(WriterFlush, StagedRowsGoOutAsTheRuleSays) { GTEST_SKIP() << "needs the Linux stand-in's fault hooks"; }
TEST(WriterFailures, EveryFailedOperationLeavesNoFile) { GTEST_SKIP() << "needs the Linux stand-in's fault hooks"; }
TEST(WriterFailures, FullDiskLeavesNoFile) { GTEST_SKIP() << "needs a file size limit (Linux)"; }
TEST(WriterFailures, ASeekOrTellFailingAloneKeepsTheOldFile)
{
    GTEST_SKIP() << "needs a failing seek, interposed in the Linux build";
}
TEST(WriterOpen, FailedCreateThenOpenClosesTheFile)
{
    GTEST_SKIP() << "needs a failing create, interposed in the Linux build";
}

#endif
