// SPDX-License-Identifier: MIT
// bitmap_queries_test.cpp - GETBITMAPVALID and GETBITMAPINFO as a host calls
// them, through the loaded module: the signature probe byte by byte, width,
// height and depth with the compression test, each with the file left closed
// and left open by the host, and the frame's paths when an open, the host's
// close or the final reopen fails. Rows that follow a successful call show
// that no stale stack bytes from it reach the answer of a failed one.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "bmp.h"
#include "support/bmp_fixture.h"
#include "support/codes.h"
#include "support/file_record.h"
#include "support/module_loader.h"
#include "support/temp_files.h"

#ifndef _WIN32
#include "platform_faults.h"
#endif

namespace {

using fixture::BmpFile;
using fixture::Bytes;

// No handle of either platform: closing it fails, and it reads as open.
constexpr int32_t BOGUS_HANDLE = 0x7FFFFFF0;
// Fill for info records before a call. No row wants 0x5555 (21845) in a field, so a field the
// module leaves alone cannot pass for an answer.
constexpr int16_t UNWRITTEN = 0x5555;

// Asks for the file exclusively, which is refused while another handle on it is open, so true
// means that neither the module nor the host still holds it. A missing file also gives false,
// because the open itself fails. The probe closes its own handle at once so that it does not block
// the next open.
bool fileIsFree(const std::string& path)
{
    const HFILE h = _lopen(path.c_str(), OF_READ | OF_SHARE_EXCLUSIVE);
    if (h == HFILE_ERROR) return false;
    _lclose(h);
    return true;
}

// A seek of 0 bytes from the current position returns that position and moves nothing. It needs an
// open handle in the record, so callers check isOpen or the host state first.
int32_t positionOf(const FileRecordBlock& record)
{
    return _llseek(HFILE(record.hFile()), 0, FILE_CURRENT);
}

// Builds a file from a 5 x 7 picture after edit has changed what the row is about. The 64 pixel
// bytes cover seven 8-bit rows of 8 bytes (56). The edits in this file change header fields and
// leave the pixels as they are, so a row may announce 70000 columns and still carry 64 bytes.
template <typename Edit>
Bytes bmp(Edit edit)
{
    BmpFile f;
    f.width = 5;
    f.height = 7;
    f.pixels = Bytes(64, 0x11);
    edit(f);
    return fixture::buildBmp(f);
}

Bytes head(std::initializer_list<uint8_t> bytes) { return Bytes(bytes); }

std::string infoText(const BitmapInfoRecord& r)
{
    // Appended piece by piece: g++ 12 misreads "literal" + std::string
    // (-Wrestrict) once the optimiser inlines it.
    std::string s = "{";
    s += std::to_string(r.width);
    s += ", ";
    s += std::to_string(r.height);
    s += ", ";
    s += std::to_string(r.bitCount);
    s += "}";
    return s;
}

// Compares field by field, so a difference in one field is enough to fail the row, and infoText
// then prints both records.
bool sameInfo(const BitmapInfoRecord& a, const BitmapInfoRecord& b)
{
    return a.width == b.width && a.height == b.height && a.bitCount == b.bitCount;
}

// How the host hands the record over: with no handle in it, or with its own handle on the file.
// The two states lead to different expectations about the handle, and for GETBITMAPINFO about the
// answer too.
enum class HostLeft { CLOSED, OPEN };
const HostLeft BOTH_STATES[] = {HostLeft::CLOSED, HostLeft::OPEN};
const char* stateName(HostLeft s) { return s == HostLeft::OPEN ? "host left it open" : "host left it closed"; }

// The host's open, positioned away from 0 so the reset to 0 shows.
void hostOpens(FileRecordBlock& record)
{
    // The ASSERTs below return from this helper and not from the test that called it, so after a
    // failed open the row still goes on and may report further failures that follow from the
    // first.
    record.hostOpen(OF_READ | OF_SHARE_EXCLUSIVE);
    ASSERT_TRUE(record.isOpen());
    ASSERT_EQ(_llseek(HFILE(record.hFile()), 3, FILE_BEGIN), 3);
}

TEST(GetBitmapValid, JudgesBytesZeroToEight)
{
    const ModuleExports& m = loadedModule();
    ASSERT_NE(m.GETBITMAPVALID, nullptr);
    struct Row { const char* name; Bytes file; int32_t want; };
    // In a whole file reserved1 is bytes 6 and 7, and reserved2 is bytes 8 and 9, low byte first.
    // So reserved1 = 1 sets byte 6 and is refused, while reserved2 = 0x0100 leaves byte 8 at 0 and
    // puts the 1 in byte 9, past the probe, and is accepted.
    const Row rows[] = {
        {"B M and three zeros", head({'B', 'M', 0, 0, 0, 0, 0, 0, 0}), 0},
        {"bytes 2 to 5 and 9 on are not looked at",
         head({'B', 'M', 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0xFF, 0xFF}), 0},
        {"byte 6 set", head({'B', 'M', 0, 0, 0, 0, 1, 0, 0}), BMP_NOT_A_BITMAP},
        {"byte 7 set", head({'B', 'M', 0, 0, 0, 0, 0, 1, 0}), BMP_NOT_A_BITMAP},
        {"byte 8 set", head({'B', 'M', 0, 0, 0, 0, 0, 0, 1}), BMP_NOT_A_BITMAP},
        {"lower-case b m", head({'b', 'm', 0, 0, 0, 0, 0, 0, 0}), BMP_NOT_A_BITMAP},
        {"M B", head({'M', 'B', 0, 0, 0, 0, 0, 0, 0}), BMP_NOT_A_BITMAP},
        {"a whole file", bmp([](BmpFile&) {}), 0},
        {"reserved1 set", bmp([](BmpFile& f) { f.reserved1 = 1; }), BMP_NOT_A_BITMAP},
        {"high byte of reserved2 set", bmp([](BmpFile& f) { f.reserved2 = 0x0100; }), 0},
    };
    TempDir dir;
    for (HostLeft state : BOTH_STATES) {
        for (const Row& row : rows) {
            SCOPED_TRACE(std::string(row.name) + ", " + stateName(state));
            const std::string path = dir.path("probe.bin");
            writeFile(path, row.file);
            FileRecordBlock record(path);
            if (state == HostLeft::OPEN) hostOpens(record);
            // Taken before the call, so that a close and reopen inside the module would show as a
            // changed handle.
            const int32_t hostHandle = record.hFile();
            // The wanted answer is the same in both states. With the host's handle standing at 3,
            // a valid row can give 0 only if the probe goes back to the start: from offset 3 it
            // would not find B and M.
            const int32_t have = m.GETBITMAPVALID(record.handle());
            EXPECT_EQ(have, row.want) << "have " << codeText(have) << ", want " << codeText(row.want);
            if (state == HostLeft::OPEN) {
                EXPECT_EQ(record.hFile(), hostHandle) << "the host's handle was replaced";
                EXPECT_EQ(positionOf(record), 0);
            } else {
                // With a closed record the module has to open the file itself, so it must close it
                // again and leave no handle value behind in the record.
                EXPECT_EQ(record.hFile(), HFILE_ERROR);
                EXPECT_TRUE(fileIsFree(path));
            }
        }
    }
}

TEST(GetBitmapValid, AFailedOpenLeavesTheRecordClosed)
{
    const ModuleExports& m = loadedModule();
    ASSERT_NE(m.GETBITMAPVALID, nullptr);
    struct Row { const char* name; bool fileThere; int16_t lastResultBefore; };
    const Row rows[] = {
        {"missing file", false, RESULT_OK},
        // The open itself succeeds; the old code makes the module give it up.
        {"record holding an older failure code", true, ERR_FILE_IO},
    };
    TempDir dir;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The second row's file is present and valid, so its failure can come from the older code
        // in the record alone.
        const std::string path = dir.path(row.fileThere ? "valid.bmp" : "missing.bmp");
        if (row.fileThere) writeFile(path, bmp([](BmpFile&) {}));
        FileRecordBlock record(path);
        record.setLastResult(row.lastResultBefore);
        const int32_t have = m.GETBITMAPVALID(record.handle());
        // Both rows want the open's own failure code. The ERR_FILE_IO stored beforehand makes the
        // call fail but is not what the caller gets back.
        EXPECT_EQ(have, ERR_OPEN_FAILED) << "have " << codeText(have);
        EXPECT_EQ(record.hFile(), HFILE_ERROR);
        // Left out for the missing file, where fileIsFree gives false whether or not a handle was
        // kept.
        if (row.fileThere) {
            EXPECT_TRUE(fileIsFree(path)) << "the module kept a handle on the file";
        }
    }
}

TEST(GetBitmapValid, FewerThanNineBytesAreNotABitmap)
{
    const ModuleExports& m = loadedModule();
    ASSERT_NE(m.GETBITMAPVALID, nullptr);
    struct Row { const char* name; Bytes file; bool failRead; };
    // The eight-byte row is the sharpest: B, M and six zeros pass every test but the one on byte
    // 8, which the file does not have. A leftover 0 in that place would turn the answer into 0, so
    // the count of bytes read has to decide.
    const Row rows[] = {
        {"eight bytes of a valid head", head({'B', 'M', 0, 0, 0, 0, 0, 0}), false},
        {"two bytes", head({'B', 'M'}), false},
        {"an empty file", {}, false},
#ifndef _WIN32
        {"a read that fails", bmp([](BmpFile&) {}), true},
#endif
    };
    TempDir dir;
    const std::string validPath = dir.path("valid.bmp");
    writeFile(validPath, bmp([](BmpFile&) {}));
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string path = dir.path("short.bin");
        writeFile(path, row.file);
        // Both records are made before the first probe, so that no setup runs between the two
        // calls and overwrites the stack the first one leaves.
        FileRecordBlock valid(validPath);
        FileRecordBlock probed(path);
#ifndef _WIN32
        // The valid probe makes the first read; the second one fails.
        if (row.failRead) platformFailFrom(FAULT_LREAD, 2);
#endif
        // Back to back, so the second probe's buffer starts as the first one
        // left it: a valid head, with 0 in byte 8.
        const int32_t first = m.GETBITMAPVALID(valid.handle());
        const int32_t have = m.GETBITMAPVALID(probed.handle());
#ifndef _WIN32
        // Reset before the checks, because a failing ASSERT returns from the test and would leave
        // the read failure armed for the tests after it.
        platformFaultsReset();
#endif
        // If the first probe did not accept its file, the buffer did not hold a valid head and the
        // second answer would prove nothing about stale bytes.
        ASSERT_EQ(first, 0);
        EXPECT_EQ(have, BMP_NOT_A_BITMAP) << "have " << codeText(have);
        EXPECT_EQ(probed.hFile(), HFILE_ERROR);
        EXPECT_TRUE(fileIsFree(path));
    }
}

TEST(GetBitmapInfo, ReportsSizeAndDepthAndChecksCompression)
{
    const ModuleExports& m = loadedModule();
    ASSERT_NE(m.GETBITMAPINFO, nullptr);
    Bytes short53 = bmp([](BmpFile&) {});
    // 14 bytes of file header and 39 of the info header remain, one byte short of the 54 that a
    // 40-byte header needs.
    short53.resize(53);
    // Complete core-header files shorter than the 54 bytes the header read
    // asks for, and one cut inside its core header.
    const Bytes core36 = fixture::simpleBmp(fixture::patternPicture(1, 1, 1), 1, true);
    // The sizes add up as 14 + 12 header bytes, then two 3-byte palette entries and one 4-byte row
    // for the 1-bit file: 36. The 24-bit file has no palette and two rows of 6 bytes padded to 8:
    // 14 + 12 + 16 = 42.
    const Bytes core42 = fixture::simpleBmp(fixture::patternPicture(2, 2, 24), 24, true);
    Bytes core25 = core42;
    // 14 + 11 bytes, so the core header lacks its last byte although the file still starts with a
    // valid signature.
    core25.resize(25);
    // want is the answer for a file the host left closed. wantInfo holds in both states, since the
    // record is filled before the host's file is opened again.
    struct Row { const char* name; Bytes file; int16_t want; BitmapInfoRecord wantInfo; };
    // The order matters, as a row wanting zeros should come after one that read a header. Width
    // 70000 comes back as 70000 - 65536 = 4464. A mismatch of compression and depth still delivers
    // size and depth: RLE4 on 8 bits shares ERR_BAD_FORMAT with a missing signature, but gives {5,
    // 7, 8} and not zeros.
    const Row rows[] = {
        {"8-bit uncompressed", bmp([](BmpFile&) {}), RESULT_OK, {5, 7, 8}},
        // Follows a read header: no stale field may show.
        {"no signature: zeros", head({'B', 'A', 0, 0, 0, 0, 0, 0, 0}), ERR_BAD_FORMAT, {0, 0, 0}},
        {"low 16 bits of width and height",
         bmp([](BmpFile& f) { f.width = 70000; f.height = -100; f.bitCount = 24; }), RESULT_OK, {4464, -100, 24}},
        {"RLE8 on 4 bits", bmp([](BmpFile& f) { f.bitCount = 4; f.compression = BI_RLE8; }), ERR_RLE_DEPTH_4,
         {5, 7, 4}},
        {"RLE4 on 8 bits", bmp([](BmpFile& f) { f.compression = BI_RLE4; }), ERR_BAD_FORMAT, {5, 7, 8}},
        {"RLE8 on 24 bits", bmp([](BmpFile& f) { f.bitCount = 24; f.compression = BI_RLE8; }),
         ERR_RLE_DEPTH_OTHER, {5, 7, 24}},
        {"RLE4 on 24 bits", bmp([](BmpFile& f) { f.bitCount = 24; f.compression = BI_RLE4; }),
         ERR_RLE_DEPTH_OTHER, {5, 7, 24}},
        {"RLE4 on 1 bit", bmp([](BmpFile& f) { f.bitCount = 1; f.compression = BI_RLE4; }), ERR_RLE_DEPTH_OTHER,
         {5, 7, 1}},
        {"RLE8 on 8 bits", bmp([](BmpFile& f) { f.compression = BI_RLE8; }), RESULT_OK, {5, 7, 8}},
        {"RLE4 on 4 bits", bmp([](BmpFile& f) { f.bitCount = 4; f.compression = BI_RLE4; }), RESULT_OK, {5, 7, 4}},
        {"bit fields", bmp([](BmpFile& f) { f.bitCount = 32; f.compression = BI_BITFIELDS; }), RESULT_OK,
         {5, 7, 32}},
        {"compression 7", bmp([](BmpFile& f) { f.compression = 7; }), RESULT_OK, {5, 7, 8}},
        {"reserved fields are not looked at", bmp([](BmpFile& f) { f.reserved1 = 0xFFFF; }), RESULT_OK, {5, 7, 8}},
        {"core header", bmp([](BmpFile& f) { f.headerSize = 12; f.width = 3; f.height = 4; }), RESULT_OK,
         {3, 4, 8}},
        {"53 bytes, 39 of a 40-byte header: zeros", short53, ERR_BAD_FORMAT, {0, 0, 0}},
        {"36-byte 1 x 1 1-bit core file", core36, RESULT_OK, {1, 1, 1}},
        {"42-byte 2 x 2 24-bit core file", core42, RESULT_OK, {2, 2, 24}},
        {"25 bytes, 11 of a core header: zeros", core25, ERR_BAD_FORMAT, {0, 0, 0}},
    };
    // Guards the point of these two rows: if the fixture wrote files of 54 bytes or more, they
    // would no longer test a short header read.
    ASSERT_EQ(core36.size(), 36u);
    ASSERT_EQ(core42.size(), 42u);
    TempDir dir;
    for (HostLeft state : BOTH_STATES) {
        for (const Row& row : rows) {
            SCOPED_TRACE(std::string(row.name) + ", " + stateName(state));
            const std::string path = dir.path("info.bmp");
            writeFile(path, row.file);
            FileRecordBlock record(path);
            if (state == HostLeft::OPEN) hostOpens(record);
            BitmapInfoRecord info{UNWRITTEN, UNWRITTEN, UNWRITTEN};
            const int32_t have = m.GETBITMAPINFO(record.handle(), &info);
            // A file the host left open is reopened; the reopen answers.
            const int32_t want = state == HostLeft::OPEN ? int32_t(RESULT_OK) : int32_t(row.want);
            EXPECT_EQ(have, want) << "have " << codeText(have) << ", want " << codeText(want);
            // Checked in the open state as well, where the answer is RESULT_OK even for a file
            // without a signature. The zeros in the record are then the host's one sign that no
            // header was accepted.
            EXPECT_TRUE(sameInfo(info, row.wantInfo)) << "have " << infoText(info) << ", want "
                                                      << infoText(row.wantInfo);
            if (state == HostLeft::OPEN) {
                // Has to stop the test here, because positionOf needs a live handle. The handle's
                // value is not compared, unlike for GETBITMAPVALID, since a reopen may hand out
                // another one.
                ASSERT_TRUE(record.isOpen()) << "not reopened";
                EXPECT_EQ(positionOf(record), 0);
                EXPECT_FALSE(fileIsFree(path)) << "the reopen is not exclusive";
            } else {
                EXPECT_EQ(record.hFile(), HFILE_ERROR);
                EXPECT_TRUE(fileIsFree(path));
            }
        }
    }
}

TEST(GetBitmapInfo, FailedOpensClosesAndReopens)
{
    const ModuleExports& m = loadedModule();
    ASSERT_NE(m.GETBITMAPINFO, nullptr);
    // How the record is prepared. In the first three the host holds no handle; in the last two the
    // record carries one, so the module has a close and a reopen to do.
    enum Setup { VALID_CLOSED, MISSING_CLOSED, OLDER_CODE_CLOSED, HOST_CLOSE_FAILS, REOPEN_FAILS };
    struct Row { const char* name; Setup setup; int32_t want; BitmapInfoRecord wantInfo; bool wantOpen; };
    const Row rows[] = {
        // Fills the stack with a read header before each failing row.
        {"valid file", VALID_CLOSED, RESULT_OK, {5, 7, 8}, false},
        {"missing file", MISSING_CLOSED, ERR_OPEN_FAILED, {0, 0, 0}, false},
        {"valid file", VALID_CLOSED, RESULT_OK, {5, 7, 8}, false},
        {"record holding an older failure code", OLDER_CODE_CLOSED, ERR_OPEN_FAILED, {0, 0, 0}, false},
        // The close fails and the header is never read; the reopen works
        // and hands back the close's code, which the record still holds.
        {"valid file", VALID_CLOSED, RESULT_OK, {5, 7, 8}, false},
        {"the host's handle cannot be closed", HOST_CLOSE_FAILS, ERR_FILE_IO, {0, 0, 0}, true},
        // The record's path names a missing file; the host held another one.
        {"the reopen fails", REOPEN_FAILS, ERR_FILE_NOT_FOUND, {0, 0, 0}, false},
    };
    TempDir dir;
    const std::string valid = dir.path("valid.bmp");
    const std::string other = dir.path("other.bmp");
    writeFile(valid, bmp([](BmpFile&) {}));
    writeFile(other, bmp([](BmpFile&) {}));
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const bool pathMissing = row.setup == MISSING_CLOSED || row.setup == REOPEN_FAILS;
        FileRecordBlock record(pathMissing ? dir.path("missing.bmp") : valid);
        if (row.setup == OLDER_CODE_CLOSED) record.setLastResult(ERR_FILE_IO);
        // The record reads as open, so the module tries to close this value and fails, while the
        // path still names a valid file that can be reopened.
        if (row.setup == HOST_CLOSE_FAILS) record.setHFile(BOGUS_HANDLE);
        // The other file is a valid 5 x 7 bitmap too. The zeros wanted for this row therefore show
        // that its header was not taken through the host's handle: the record's path decides which
        // file is read.
        if (row.setup == REOPEN_FAILS) record.setHFile(int32_t(_lopen(other.c_str(), OF_READ)));
        BitmapInfoRecord info{UNWRITTEN, UNWRITTEN, UNWRITTEN};
        const int32_t have = m.GETBITMAPINFO(record.handle(), &info);
        // A missing file has two codes here. With a closed record the answer is ERR_OPEN_FAILED;
        // with a handle in the record the final reopen answers, and it gives ERR_FILE_NOT_FOUND.
        EXPECT_EQ(have, row.want) << "have " << codeText(have) << ", want " << codeText(row.want);
        EXPECT_TRUE(sameInfo(info, row.wantInfo)) << "have " << infoText(info) << ", want "
                                                  << infoText(row.wantInfo);
        EXPECT_EQ(record.isOpen(), row.wantOpen) << "hFile " << record.hFile();
        if (row.wantOpen) {
            // The unusable value must be gone from the record, replaced by the handle the reopen
            // got, which stands at the start of the file.
            EXPECT_NE(record.hFile(), BOGUS_HANDLE);
            EXPECT_EQ(positionOf(record), 0);
        } else {
            EXPECT_EQ(record.hFile(), HFILE_ERROR);
        }
        // Gives up the handle that a reopen left in the record. Without this the row with wantOpen
        // set would find the file in use below, and a leaked handle could not be told from the
        // expected one.
        record.hostClose();
        EXPECT_TRUE(fileIsFree(valid)) << "a handle on the record's file is still held";
        EXPECT_TRUE(fileIsFree(other)) << "the host's handle on the other file was not closed";
    }
}

// A null info record: the query runs as usual and writes nothing, and its
// answer is the one the same call with a record gets, so a host can use it
// as a test of validity and consistency alone.
TEST(GetBitmapInfo, ANullInfoRecordGetsTheSameAnswer)
{
    const ModuleExports& m = loadedModule();
    ASSERT_NE(m.GETBITMAPINFO, nullptr);
    Bytes short53 = bmp([](BmpFile&) {});
    short53.resize(53);
    // wantClosed is the answer when the host left the file closed; in the open state the loop
    // expects RESULT_OK in its place.
    struct Row { const char* name; bool exists; Bytes file; int32_t wantClosed; };
    const Row rows[] = {
        {"8-bit uncompressed", true, bmp([](BmpFile&) {}), RESULT_OK},
        {"no signature", true, head({'B', 'A', 0, 0, 0, 0, 0, 0, 0}), ERR_BAD_FORMAT},
        {"53 bytes", true, short53, ERR_BAD_FORMAT},
        {"RLE8 on 4 bits", true, bmp([](BmpFile& f) { f.bitCount = 4; f.compression = BI_RLE8; }),
         ERR_RLE_DEPTH_4},
        {"RLE4 on 8 bits", true, bmp([](BmpFile& f) { f.compression = BI_RLE4; }), ERR_BAD_FORMAT},
        {"RLE8 on 24 bits", true, bmp([](BmpFile& f) { f.bitCount = 24; f.compression = BI_RLE8; }),
         ERR_RLE_DEPTH_OTHER},
        {"missing file", false, {}, ERR_OPEN_FAILED},
    };
    TempDir dir;
    for (HostLeft state : BOTH_STATES) {
        for (const Row& row : rows) {
            if (!row.exists && state == HostLeft::OPEN) continue;   // nothing to hold open
            SCOPED_TRACE(std::string(row.name) + ", " + stateName(state));
            const std::string path = dir.path(row.exists ? "null-info.bmp" : "missing.bmp");
            if (row.exists) writeFile(path, row.file);
            // Index 0 is the call with a null info record, index 1 the same call with a real one.
            int32_t answers[2] = {0, 0};
            bool open[2] = {false, false};
            for (int withRecord = 0; withRecord < 2; ++withRecord) {
                // A new record for each of the two calls, so that no result code or handle from
                // the first can influence the second. In the open state the second exclusive open
                // also needs the first record's handle to be gone.
                FileRecordBlock record(path);
                if (state == HostLeft::OPEN) hostOpens(record);
                BitmapInfoRecord info{UNWRITTEN, UNWRITTEN, UNWRITTEN};
                answers[withRecord] = m.GETBITMAPINFO(record.handle(), withRecord != 0 ? &info : nullptr);
                open[withRecord] = record.isOpen();
                if (record.isOpen()) {
                    EXPECT_EQ(positionOf(record), 0);
                }
            }
            const int32_t want = state == HostLeft::OPEN ? int32_t(RESULT_OK) : row.wantClosed;
            EXPECT_EQ(answers[0], want) << "null record: have " << codeText(answers[0]) << ", want "
                                        << codeText(want);
            // Compared directly as well as with want, so the test states its real claim: the info
            // pointer changes neither the answer nor, two lines on, whether the file is left open.
            EXPECT_EQ(answers[0], answers[1]) << "with a record: " << codeText(answers[1]);
            EXPECT_EQ(open[0], state == HostLeft::OPEN);
            EXPECT_EQ(open[0], open[1]);
            // By now both records are out of scope, so a file still in use means a handle that
            // neither of them owned. Reading the bytes back shows that the query did not change
            // the file.
            if (row.exists) {
                EXPECT_TRUE(fileIsFree(path));
                EXPECT_EQ(readFile(path), row.file);
            }
        }
    }
}

}  // namespace
