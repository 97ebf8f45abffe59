// SPDX-License-Identifier: MIT
// READBITMAP through the loaded module, as a host calls it: the open-state
// rule with the reopen's result, the descriptor copied back on every path,
// the progress record (null, without callback, reused), a null descriptor
// or pixel buffer, complete files shorter than the header read.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "support/bmp_fixture.h"
#include "support/codes.h"
#include "support/file_record.h"
#include "support/host_image.h"
#include "support/module_loader.h"
#include "support/progress_log.h"
#include "support/temp_files.h"
#include "tests/reader/pixel_reader_harness.h"

using namespace harness;
using fixture::BmpFile;

namespace {

// The two refusals fail at different checks: NotBmp has a wrong signature and gives
// ERR_BAD_FORMAT, while UnfitDepth is a well-formed file whose depth the 8-bit host image cannot
// take and gives ERR_BAD_DEPTH.
enum class FileKind { Good, NotBmp, UnfitDepth };

// An 8-bit 10 x 6 file (or one the read refuses) and the picture in it.
Bytes fileFor(FileKind kind, const Picture& pic)
{
    Bytes file = fileOf(pic, kind == FileKind::UnfitDepth ? 24 : 8);
    // Only the first byte changes, so the file starts with "bM" and firstBytesAt can still tell
    // whether a handle is at its start.
    if (kind == FileKind::NotBmp) file[fixture::off::bfType] = 'b';
    return file;
}

// The first two bytes at the handle's position: a reopened file is at 0.
std::string firstBytesAt(int32_t hFile)
{
    char b[2] = {0, 0};
    // Reading moves the handle on by two bytes, so a second call would see other bytes. A short
    // read and HFILE_ERROR both differ from 2 and end in a text that matches neither signature.
    const UINT got = _lread(HFILE(hFile), b, 2);
    return got == 2 ? std::string(b, 2) : std::string("(read failed)");
}

struct OpenStateCase {
    const char* name;
    FileKind kind;
    bool hostLeftOpen;
    // Goes into ProgressLog::cancelAt: -1 in the rows that run to their end, 0 in those where the
    // callback stops the read.
    int cancelAt;
    int16_t want;
    // False means the image must come back exactly as makeImage built it.
    bool wantStored;
};

TEST(ReadBitmap, OpenStateRuleAndTheReopensResult)
{
    // Each outcome appears once with the file closed and once with it left open. The pixels
    // expected are the same in both, and only the result differs: a refused or cancelled read of
    // an open file still answers RESULT_OK.
    const OpenStateCase cases[] = {
        {"closed file", FileKind::Good, false, -1, RESULT_OK, true},
        {"file the host left open", FileKind::Good, true, -1, RESULT_OK, true},
        {"closed file, not a BMP", FileKind::NotBmp, false, -1, ERR_BAD_FORMAT, false},
        // The reopen's answer takes the place of the reader's.
        {"open file, not a BMP", FileKind::NotBmp, true, -1, RESULT_OK, false},
        {"closed file, depth unfit", FileKind::UnfitDepth, false, -1, ERR_BAD_DEPTH, false},
        {"open file, depth unfit", FileKind::UnfitDepth, true, -1, RESULT_OK, false},
        {"closed file, cancelled", FileKind::Good, false, 0, ERR_CANCELLED, false},
        {"open file, cancelled", FileKind::Good, true, 0, RESULT_OK, false},
    };
    const ModuleExports& m = loadedModule();
    ASSERT_NE(m.READBITMAP, nullptr);
    TempDir dir;
    const Picture pic = fixture::patternPicture(10, 6, 8, 4);
    for (const OpenStateCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.path("in.bmp");
        writeFile(path, fileFor(c.kind, pic));
        FileRecordBlock record(path);
        if (c.hostLeftOpen) record.hostOpen(OF_READ);
        // The check after the call compares against this state, so a record that did not start as
        // the case says would make that check worthless.
        ASSERT_EQ(record.isOpen(), c.hostLeftOpen);
        const HostImageShape s = wholeImage(10, 6, 8);
        HostImage have = makeImage(s);
        HostImage want = makeImage(s);
        // Without this the expected image stays as made, and sameImage then shows that a refused
        // or cancelled read stored nothing.
        if (c.wantStored) placePicture(want, pic);
        ProgressLog log;
        log.cancelAt = c.cancelAt;
        ProgressRecord progress = log.record();

        const int32_t result = m.READBITMAP(record.handle(), &have.desc, &progress);
        EXPECT_EQ(result, c.want) << "have " << codeText(result) << ", want " << codeText(c.want);
        EXPECT_TRUE(sameImage(have, want));
        EXPECT_EQ(record.isOpen(), c.hostLeftOpen) << "the file leaves in the open state it came in";
        // The EXPECT above does not end the test, so the handle is tested again before anything is
        // read through it.
        if (c.hostLeftOpen && record.isOpen()) {
            // A handle still standing where the read stopped would give other bytes; the signature
            // shows that it is back at offset 0.
            EXPECT_EQ(firstBytesAt(record.hFile()), c.kind == FileKind::NotBmp ? "bM" : "BM");
        }
    }
}

// A handle the host left in its record that cannot be closed: the read's own
// open then meets the failed close's code and gives up, and the final reopen
// reports that code, not success over a read that never happened.
TEST(ReadBitmap, HostHandleThatCannotBeClosedIsReported)
{
    const ModuleExports& m = loadedModule();
    ASSERT_NE(m.READBITMAP, nullptr);
    TempDir dir;
    const Picture pic = fixture::patternPicture(10, 6, 8, 4);
    const std::string path = dir.path("in.bmp");
    writeFile(path, fileFor(FileKind::Good, pic));
    FileRecordBlock record(path);
    // The file on disk is a good one, so the ERR_FILE_IO expected below stems from the handle and
    // not from the contents.
    record.setHFile(0x7FFF0000);   // no handle of the process
    HostImage have = makeImage(wholeImage(10, 6, 8));
    // Taken before the call, so that a change to the image shows even though the final result
    // comes from the reopen.
    const std::vector<uint8_t> before = have.snapshot();

    const int32_t result = m.READBITMAP(record.handle(), &have.desc, nullptr);
    EXPECT_EQ(result, ERR_FILE_IO) << codeText(result);
    EXPECT_TRUE(have.snapshot() == before) << "nothing was read, nothing stored";
    EXPECT_TRUE(record.isOpen()) << "reopened for the host";
    if (record.isOpen()) {
        EXPECT_EQ(firstBytesAt(record.hFile()), "BM");
    }
}

struct DescriptorCase {
    const char* name;
    FileKind kind;
    int32_t want;
    // On success this is the full table of an 8-bit file, 2^8 = 256 entries. On a refusal it is
    // the 77 the host sent.
    int16_t wantEntries;
    // A successful read clears bit 0 and keeps the others, so 0xF1 becomes 0xF0; a refusal leaves
    // the byte alone.
    uint8_t wantFlags;
};

// The rectangle is put in order whatever becomes of the file, while the palette count and the
// flags change only when the read succeeds.
TEST(ReadBitmap, DescriptorComesBackNormalisedOnEveryPath)
{
    const DescriptorCase cases[] = {
        {"successful read", FileKind::Good, RESULT_OK, 256, 0xF0},
        {"refused file", FileKind::UnfitDepth, ERR_BAD_DEPTH, 77, 0xF1},
        {"no BMP file", FileKind::NotBmp, ERR_BAD_FORMAT, 77, 0xF1},
    };
    const ModuleExports& m = loadedModule();
    ASSERT_NE(m.READBITMAP, nullptr);
    TempDir dir;
    const Picture pic = fixture::patternPicture(10, 6, 8, 4);
    for (const DescriptorCase& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(dir.path("in.bmp"), fileFor(c.kind, pic));
        FileRecordBlock record(dir.path("in.bmp"));
        // Larger than the picture, so that the rectangle lies inside it: columns 2 to 11 and rows
        // 1 to 5, both ends included, make 10 x 5.
        HostImage have = makeImage(wholeImage(16, 8, 8));
        // The rectangle right to left and bottom to top.
        have.setRect(11, 5, 2, 1);
        have.desc.paletteEntries = 77;
        have.desc.flags = 0xF1;
        // Distinct patterns in the reserved fields show up a copy back that clears, drops or swaps
        // one of them.
        have.desc.hostReserved14 = 0xA1B2;
        have.desc.hostReserved23 = 0xC3;
        have.desc.hostReserved28 = 0xD4E5F607;
        // Copied once every input field is set. The expected descriptor starts from it, so any
        // field not changed by name below must return as sent.
        ImageDescriptor sent = have.desc;

        const int32_t result = m.READBITMAP(record.handle(), &have.desc, nullptr);
        EXPECT_EQ(result, c.want) << "have " << codeText(result) << ", want " << codeText(c.want);
        ImageDescriptor wantDesc = sent;
        wantDesc.left = 2;
        wantDesc.right = 11;
        wantDesc.top = 1;
        wantDesc.bottom = 5;
        wantDesc.paletteEntries = c.wantEntries;
        wantDesc.flags = c.wantFlags;
        // Comparing the whole record also covers the fields the message does not print, such as
        // the buffer pointers.
        EXPECT_EQ(std::memcmp(&have.desc, &wantDesc, sizeof wantDesc), 0)
            << "left " << have.desc.left << " top " << have.desc.top << " right " << have.desc.right
            << " bottom " << have.desc.bottom << " paletteEntries " << have.desc.paletteEntries << " flags "
            << int(have.desc.flags) << " reserved " << have.desc.hostReserved14 << " "
            << int(have.desc.hostReserved23) << " " << have.desc.hostReserved28;
    }
}

struct ProgressCase {
    const char* name;
    enum { NullRecord, NullCallback, Logged } form;
    // Empty where the log's callback cannot be reached; the picture must land all the same.
    std::vector<int32_t> wantReports;
};

TEST(ReadBitmap, ProgressRecordForms)
{
    // One report a row, the rows done so far as a truncated percentage: with 6 rows, row 1 gives
    // 100 / 6 = 16 and row 5 gives 500 / 6 = 83. There is no closing report of 100.
    const ProgressCase cases[] = {
        {"null progress record", ProgressCase::NullRecord, {}},
        {"record without a callback", ProgressCase::NullCallback, {}},
        {"callback", ProgressCase::Logged, {0, 16, 33, 50, 66, 83}},
    };
    const ModuleExports& m = loadedModule();
    ASSERT_NE(m.READBITMAP, nullptr);
    TempDir dir;
    const Picture pic = fixture::patternPicture(10, 6, 8, 4);
    writeFile(dir.path("in.bmp"), fileOf(pic, 8));
    for (const ProgressCase& c : cases) {
        SCOPED_TRACE(c.name);
        FileRecordBlock record(dir.path("in.bmp"));
        const HostImageShape s = wholeImage(10, 6, 8);
        HostImage have = makeImage(s);
        HostImage want = makeImage(s);
        placePicture(want, pic);
        ProgressLog log;
        ProgressRecord progress = log.record();
        if (c.form == ProgressCase::NullCallback) progress.callback = nullptr;
        const int32_t result =
            m.READBITMAP(record.handle(), &have.desc, c.form == ProgressCase::NullRecord ? nullptr : &progress);
        EXPECT_EQ(result, RESULT_OK) << codeText(result);
        EXPECT_TRUE(sameImage(have, want));
        EXPECT_EQ(log.percents, c.wantReports) << "have " << listText(log.percents);
        EXPECT_EQ(progress.compress, 0u) << "READBITMAP does not touch compress";
    }
}

// Nothing of the first read may linger in the progress record or the file record: the second call
// has to open the file again and count from 0.
TEST(ReadBitmap, SameProgressRecordTwice)
{
    const ModuleExports& m = loadedModule();
    ASSERT_NE(m.READBITMAP, nullptr);
    TempDir dir;
    writeFile(dir.path("in.bmp"), fileOf(fixture::patternPicture(4, 3, 8, 4), 8));
    FileRecordBlock record(dir.path("in.bmp"));
    ProgressLog log;
    ProgressRecord progress = log.record();
    for (int i = 0; i < 2; ++i) {
        HostImage have = makeImage(wholeImage(4, 3, 8));
        const int32_t result = m.READBITMAP(record.handle(), &have.desc, &progress);
        EXPECT_EQ(result, RESULT_OK) << codeText(result);
    }
    // Three rows give 0, 33 and 66 for each read. Percentages carried over from the first read
    // would break the second half of the list.
    EXPECT_EQ(log.percents, (std::vector<int32_t>{0, 33, 66, 0, 33, 66})) << "have " << listText(log.percents);
}

// Both arguments are tested before the file is opened, and the preset last result is the witness:
// it survives only if no file operation ran.
TEST(ReadBitmap, NullDescriptorOrPixelBufferTouchesNoFile)
{
    const ModuleExports& m = loadedModule();
    ASSERT_NE(m.READBITMAP, nullptr);
    TempDir dir;
    writeFile(dir.path("in.bmp"), fileOf(fixture::patternPicture(4, 3, 8, 4), 8));
    {
        SCOPED_TRACE("null descriptor");
        FileRecordBlock record(dir.path("in.bmp"));
        record.setLastResult(1234);   // any file operation would overwrite it
        const int32_t result = m.READBITMAP(record.handle(), nullptr, nullptr);
        EXPECT_EQ(result, ERR_BAD_REGION) << codeText(result);
        EXPECT_EQ(record.lastResult(), 1234);
    }
    {
        SCOPED_TRACE("null pixel buffer");
        FileRecordBlock record(dir.path("in.bmp"));
        record.setLastResult(1234);
        HostImage have = makeImage(wholeImage(4, 3, 8));
        have.desc.bits = nullptr;
        // Copied after bits is cleared, so the comparison below expects the null pointer to come
        // back too.
        const ImageDescriptor sent = have.desc;
        const int32_t result = m.READBITMAP(record.handle(), &have.desc, nullptr);
        EXPECT_EQ(result, ERR_BAD_REGION) << codeText(result);
        EXPECT_EQ(record.lastResult(), 1234);
        EXPECT_EQ(std::memcmp(&have.desc, &sent, sizeof sent), 0) << "the descriptor comes back as it went";
    }
}

TEST(ReadBitmap, TopDownFileKeepsItsStoredHeightInTheQuery)
{
    // The query reports the height as stored; the read places the picture.
    const ModuleExports& m = loadedModule();
    ASSERT_NE(m.READBITMAP, nullptr);
    ASSERT_NE(m.GETBITMAPINFO, nullptr);
    TempDir dir;
    const Picture pic = fixture::patternPicture(7, 100, 8, 4);
    // The last argument stores the rows top first, which the header marks with a negative height,
    // here -100.
    writeFile(dir.path("in.bmp"), fileOf(pic, 8, BI_RGB, true));
    FileRecordBlock record(dir.path("in.bmp"));
    BitmapInfoRecord info{};
    // The query runs on the same file record as the read below, so it must leave that record fit
    // for another call.
    EXPECT_EQ(m.GETBITMAPINFO(record.handle(), &info), RESULT_OK);
    EXPECT_EQ(info.height, -100);
    const HostImageShape s = wholeImage(7, 100, 8);
    HostImage have = makeImage(s);
    HostImage want = makeImage(s);
    // The picture is placed just as for a bottom-up file: the row order in the file must not show
    // in the host image.
    placePicture(want, pic);
    const int32_t result = m.READBITMAP(record.handle(), &have.desc, nullptr);
    EXPECT_EQ(result, RESULT_OK) << codeText(result);
    EXPECT_TRUE(sameImage(have, want));
}

// Complete core-header files shorter than the 54 bytes the header read asks
// for: a 1 x 1 1-bit file of 36 bytes (two 3-byte entries, one row of 4) and
// a 2 x 2 24-bit file of 42 bytes (two rows of 8). Their pixels land, and the
// 1-bit file's two colours are delivered.
TEST(ReadBitmap, CompleteCoreFilesShorterThanTheHeaderReadAreRead)
{
    BmpFile one;
    one.headerSize = 12;
    one.bitCount = 1;
    // Entries are in B, G, R order. The fourth byte is not written to a core-header file, whose
    // entries have 3 bytes.
    one.palette = {{0x10, 0x20, 0x30, 0}, {0xE0, 0xD0, 0xC0, 0}};
    // The leftmost pixel is the top bit, so 0x80 is index 1, the second colour.
    one.pixels = {0x80, 0, 0, 0};
    BmpFile two;
    two.headerSize = 12;
    two.width = 2;
    two.height = 2;
    two.bitCount = 24;
    // Bottom row first, B G R a pixel, two pad bytes a row.
    two.pixels = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0, 0, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0, 0};
    const Bytes file1 = fixture::buildBmp(one);
    const Bytes file24 = fixture::buildBmp(two);
    // 14 bytes of file header, 12 of core header, 2 x 3 of palette and 4 of pixels make 36. The
    // other file has no palette: 14 + 12 + 16 = 42.
    ASSERT_EQ(file1.size(), 36u);
    ASSERT_EQ(file24.size(), 42u);
    // The host gets 4-byte entries, so each 3-byte entry of the file is widened with a 0.
    const Bytes twoColours = {0x10, 0x20, 0x30, 0, 0xE0, 0xD0, 0xC0, 0};

    struct Case {
        const char* name;
        const Bytes& file;
        int32_t width, height;
        uint16_t hostBits;
        // Indices for a host image of 1 or 8 bits, colours as 0xRRGGBB for 24 bits: the bytes E0
        // D0 C0 become 0xC0D0E0. The 2 x 2 list starts with the row stored last, whose 11 12 13
        // gives 0x131211.
        std::vector<uint32_t> wantPixels;   // rows from the top
        int16_t wantEntries;
    };
    const Case cases[] = {
        {"1 x 1 1-bit into 1 bit", file1, 1, 1, 1, {1}, 2},
        {"1 x 1 1-bit into 8 bits", file1, 1, 1, 8, {1}, 2},
        {"1 x 1 1-bit into 24 bits", file1, 1, 1, 24, {0xC0D0E0}, 2},
        {"2 x 2 24-bit into 24 bits", file24, 2, 2, 24, {0x131211, 0x161514, 0x030201, 0x060504}, 0},
    };
    const ModuleExports& m = loadedModule();
    ASSERT_NE(m.READBITMAP, nullptr);
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.path("short.bmp");
        writeFile(path, c.file);
        FileRecordBlock record(path);
        HostImage have = makeImage(wholeImage(c.width, c.height, c.hostBits));
        // Bit 0 is set beforehand so that its clearing shows: 0x81 must become 0x80, also for the
        // 24-bit file that delivers no palette.
        have.desc.flags = 0x81;
        const int32_t result = m.READBITMAP(record.handle(), &have.desc, nullptr);
        ASSERT_EQ(result, RESULT_OK) << codeText(result);
        for (int32_t y = 0; y < c.height; ++y) {
            for (int32_t x = 0; x < c.width; ++x) {
                // Row by row from the top: in the 2 x 2 picture, column 0 of row 1 is element 1 *
                // 2 + 0 = 2, the first pixel stored in the file.
                EXPECT_EQ(have.pixel(uint32_t(x), uint32_t(y)), c.wantPixels[size_t(y * c.width + x)])
                    << "pixel (" << x << ", " << y << ")";
            }
        }
        EXPECT_EQ(have.desc.paletteEntries, c.wantEntries) << codeText(have.desc.paletteEntries);
        EXPECT_EQ(have.desc.flags, 0x80);
        // The palette buffer holds 256 entries of 4 bytes, filled with 0xEE beforehand. Two
        // colours may change its first 8 bytes and no more; a file without a palette changes none.
        std::vector<uint8_t> wantPalette(1024, 0xEE);
        if (c.wantEntries > 0) std::copy(twoColours.begin(), twoColours.end(), wantPalette.begin());
        EXPECT_EQ(have.paletteSnapshot(), wantPalette);
        EXPECT_FALSE(record.isOpen());
    }
}

}  // namespace
