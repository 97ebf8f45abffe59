// SPDX-License-Identifier: MIT
// file_ops_test.cpp - the eight operations on a FileRecord and the open for
// the module's own work, against real files in a fresh folder: result codes,
// what lands in hFile and lastResult, counts taken modulo 65536 (with guarded
// buffers, so a transfer of one byte too many crashes), records whose block
// cannot be locked or is too small for hFile and lastResult, and paths with
// no NUL inside the block.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "bmp.h"
#include "fileio/file_ops.h"
#include "support/codes.h"
#include "support/file_record.h"
#include "support/guarded_buffer.h"
#include "support/raw_block.h"
#include "support/temp_files.h"

#ifndef _WIN32
#include <dlfcn.h>
#include <signal.h>
#include <sys/resource.h>
#include "platform_faults.h"
#endif

namespace {

using Bytes = std::vector<uint8_t>;

#ifndef _WIN32
// Set: the file removal under fileDelete fails with this errno instead of
// removing anything (the stand-in's own removal knows only EACCES and ENOENT).
int removeFailsWith = 0;
// The flags of the last _lopen call the test program made.
int lastOpenFlags = -1;
#endif

}  // namespace

#ifndef _WIN32
extern "C" int platformRemove(const char* path)
{
    using RemoveFn = int (*)(const char*);
    static const RemoveFn real = reinterpret_cast<RemoveFn>(dlsym(RTLD_NEXT, "platformRemove"));
    if (removeFailsWith != 0) {
        errno = removeFailsWith;
        return -1;
    }
    return real(path);
}

extern "C" HFILE _lopen(LPCSTR path, int flags)
{
    using OpenFn = HFILE (*)(LPCSTR, int);
    static const OpenFn real = reinterpret_cast<OpenFn>(dlsym(RTLD_NEXT, "_lopen"));
    lastOpenFlags = flags;
    return real(path, flags);
}
#endif

namespace {

// Each byte is the digit of its own offset, so the bytes a read returns also show where it began:
// a read from position 6 has to start with '6'.
const Bytes TEN_BYTES = {'0', '1', '2', '3', '4', '5', '6', '7', '8', '9'};
// No handle of either platform: closing it fails, and its low 16 bits are
// not 0xFFFF, so it reads as open.
constexpr int32_t BOGUS_HANDLE = 0x7FFFFFF0;

// Whether nobody holds the file: an exclusive open by a host succeeds.
bool fileIsFree(const std::string& path)
{
    // The exclusive open is refused while another handle is held on the file. It also fails for a
    // file that does not exist, so a false result means "held" only when the file is known to be
    // there.
    const HFILE h = _lopen(path.c_str(), OF_READ | OF_SHARE_EXCLUSIVE);
    if (h == HFILE_ERROR) return false;
    // The probe's own handle must go, or the check itself would keep the file busy for whatever
    // the test does next.
    _lclose(h);
    return true;
}

// GoogleTest builds a new fixture object for each test, so each one starts with its own folder and
// a data.bin of ten bytes, whatever an earlier test emptied, overwrote or deleted.
class FileOps : public ::testing::Test {
protected:
    void SetUp() override
    {
        path = dir.path("data.bin");
        writeFile(path, TEN_BYTES);
    }
    TempDir dir;
    std::string path;
};

// Whether a host's open of the file with these flags succeeds (and is
// closed again at once).
bool hostOpenWorks(const std::string& path, int flags)
{
    const HFILE h = _lopen(path.c_str(), flags);
    if (h == HFILE_ERROR) return false;
    _lclose(h);
    return true;
}

// Modes 1 to 3 (and any value but 4) hold the file exclusively; mode 4, the
// module's own reads, lets other readers in and keeps every writer out.
TEST_F(FileOps, OpenModesChooseAccessAndShare)
{
    struct Row { const char* name; int16_t mode; int flags; bool reads; bool writes; bool sharesReads; };
    const Row rows[] = {
        {"mode 1 reads", FILE_MODE_READ, 0x10, true, false, false},
        {"mode 2 writes", FILE_MODE_WRITE, 0x11, false, true, false},
        {"mode 3 reads and writes", FILE_MODE_READWRITE, 0x12, true, true, false},
        {"mode 4 reads beside other readers", FILE_MODE_READ_SHARED, 0x20, true, false, true},
        {"mode 0 reads and writes", 0, 0x12, true, true, false},
        {"mode -1 reads and writes", -1, 0x12, true, true, false},
        {"mode 5 reads and writes", 5, 0x12, true, true, false},
        {"mode 7 reads and writes", 7, 0x12, true, true, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        FileRecordBlock record(path);
        ASSERT_EQ(fileOpen(record.handle(), row.mode), RESULT_OK);
#ifndef _WIN32
        EXPECT_EQ(lastOpenFlags, row.flags) << "the flags passed to _lopen";
#endif
        EXPECT_TRUE(record.isOpen());
        EXPECT_FALSE(fileIsFree(path)) << "an exclusive open succeeded while the module held the file";
        EXPECT_EQ(hostOpenWorks(path, OF_READ | OF_SHARE_DENY_NONE), row.sharesReads) << "a sharing read";
        EXPECT_EQ(hostOpenWorks(path, OF_READ | OF_SHARE_DENY_WRITE), row.sharesReads) << "a deny-write read";
        EXPECT_FALSE(hostOpenWorks(path, OF_WRITE | OF_SHARE_DENY_NONE)) << "a sharing write open succeeded";
        EXPECT_FALSE(hostOpenWorks(path, OF_READWRITE | OF_SHARE_DENY_NONE)) << "a sharing read-write open";

        uint8_t byte = 0;
        const int32_t read = fileRead(record.handle(), &byte, 1);
        EXPECT_EQ(read == 1, row.reads) << "read: " << codeText(read);
        const int32_t written = fileWrite(record.handle(), "W", 1);
        EXPECT_EQ(written == 1, row.writes) << "write: " << codeText(written);
        EXPECT_EQ(fileClose(record.handle()), RESULT_OK);
        EXPECT_TRUE(fileIsFree(path));
    }
}

// fileOpen returns the record's lastResult and does not clear it on success. A caller can
// therefore get a failure code while holding an open handle, which is why these rows check the
// code and the handle separately.
TEST_F(FileOps, OpenOutcomes)
{
    struct Row {
        const char* name;
        bool fileThere;
        int32_t hFileBefore;
        int16_t lastResultBefore;
        int16_t want;
        bool wantOpen;
    };
    const Row rows[] = {
        {"success on a closed record", true, -1, RESULT_OK, RESULT_OK, true},
        // A successful open hands back the code the record already held.
        {"success after a failed close", true, -1, ERR_FILE_IO, ERR_FILE_IO, true},
        {"success after a failed create", true, -1, ERR_FILE_NOT_FOUND, ERR_FILE_NOT_FOUND, true},
        // A failed close left the handle; the open overwrites it.
        {"success over a stale handle", true, BOGUS_HANDLE, ERR_FILE_IO, ERR_FILE_IO, true},
        {"missing file", false, -1, RESULT_OK, ERR_FILE_NOT_FOUND, false},
        {"missing file on a record that was open", false, BOGUS_HANDLE, RESULT_OK, ERR_FILE_NOT_FOUND, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        FileRecordBlock record(row.fileThere ? path : dir.path("missing.bin"));
        // Both fields are set before the open, so each row controls what the open finds in the
        // record: a closed handle or a stale number, a clean code or an old failure.
        record.setHFile(row.hFileBefore);
        record.setLastResult(row.lastResultBefore);
        const int16_t have = fileOpen(record.handle(), FILE_MODE_READ);
        EXPECT_EQ(have, row.want) << "have " << codeText(have) << ", want " << codeText(row.want);
        EXPECT_EQ(record.lastResult(), row.want);
        if (row.wantOpen) {
            EXPECT_NE(record.hFile(), HFILE_ERROR);
            // For the stale handle row this shows that 0x7FFFFFF0 was replaced and not kept. For
            // the rows that begin with -1 it repeats the check above.
            EXPECT_NE(record.hFile(), row.hFileBefore);
            // The read comes after lastResult has been compared, because fileRead stores a code of
            // its own. Getting one byte proves the handle is usable even where the open returned
            // ERR_FILE_IO.
            uint8_t byte = 0;
            EXPECT_EQ(fileRead(record.handle(), &byte, 1), 1) << "the new handle reads";
        } else {
            // A failed open stores HFILE_ERROR over whatever was there, so a record that held
            // BOGUS_HANDLE reads as closed afterwards.
            EXPECT_EQ(record.hFile(), HFILE_ERROR);
        }
    }
}

// In each row the record ends with hFile at -1, whether the close worked or not. Only the returned
// code, which is also stored in lastResult, tells the two apart.
TEST_F(FileOps, CloseOutcomes)
{
    struct Row {
        const char* name;
        bool openFirst;
        int32_t hFile;
        bool closeFails;   // the platform gives the handle up and reports a failure (Linux hooks)
        int16_t want;
        int32_t wantHFile;
    };
    const Row rows[] = {
        {"closed record: nothing to do", false, -1, false, RESULT_OK, -1},
        {"open record", true, 0, false, RESULT_OK, -1},
        // The record ends closed after a failed close: the number is never
        // used again.
        {"a handle the platform refuses", false, BOGUS_HANDLE, false, ERR_FILE_IO, -1},
#ifndef _WIN32
        {"a close that fails after giving the handle up", true, 0, true, ERR_FILE_IO, -1},
#endif
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        FileRecordBlock record(path);
        if (row.openFirst) {
            ASSERT_EQ(fileOpen(record.handle(), FILE_MODE_READ), RESULT_OK);
        } else {
            record.setHFile(row.hFile);
        }
        // Seeded with a code that no row expects, so a RESULT_OK found later must have been stored
        // by fileClose, even for the closed record where there is nothing to close.
        record.setLastResult(ERR_END_OF_FILE);
#ifndef _WIN32
        // Armed only after the open and just before the call under test, so that the first close
        // the platform sees is the one made by fileClose.
        if (row.closeFails) platformFailFrom(FAULT_LCLOSE, 1);
#endif
        const int16_t have = fileClose(record.handle());
#ifndef _WIN32
        // The hooks are cleared before the checks, because fileIsFree closes a handle itself and
        // would run into the same forced failure.
        platformFaultsReset();
#endif
        EXPECT_EQ(have, row.want) << "have " << codeText(have);
        EXPECT_EQ(record.lastResult(), row.want);
        EXPECT_EQ(record.hFile(), row.wantHFile);
        EXPECT_TRUE(fileIsFree(path));
        record.setHFile(-1);
    }
}

// fileRead returns either the number of bytes stored or a code. Fewer bytes than asked is a
// success, and ERR_END_OF_FILE appears only when at least one byte was asked for and none was
// left: at position 10, a count of 5 gives the code and a count of 0 gives 0.
TEST_F(FileOps, ReadCountsAreWhole)
{
    struct Row {
        const char* name;
        int32_t position;
        uint32_t count;
        int32_t want;          // bytes or a code
        Bytes wantBytes;
    };
    const Row rows[] = {
        {"nothing asked", 0, 0, 0, {}},
        {"four bytes", 0, 4, 4, {'0', '1', '2', '3'}},
        {"the whole file", 0, 10, 10, TEN_BYTES},
        {"a short read is no error", 6, 20, 4, {'6', '7', '8', '9'}},
        {"at the end", 10, 5, ERR_END_OF_FILE, {}},
        {"nothing asked at the end", 10, 0, 0, {}},
        // The module reads blocks of up to 64 KiB: no count is cut to 16 bits.
        {"65536 reads the whole file", 0, 65536, 10, TEN_BYTES},
        {"65537 reads up to the end", 3, 65537, 7, {'3', '4', '5', '6', '7', '8', '9'}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        FileRecordBlock record(path);
        ASSERT_EQ(fileOpen(record.handle(), FILE_MODE_READ), RESULT_OK);
        ASSERT_EQ(fileSeek(record.handle(), row.position, FILE_BEGIN), RESULT_OK);
        // Set after the seek, since fileSeek writes lastResult too and would wipe out the seeded
        // code.
        record.setLastResult(ERR_FILE_IO);
        // Exactly as large as the count (one byte when that is 0).
        const uint32_t asked = row.count;
        // The buffer ends right at its guard, so storing one byte more than the count crashes the
        // test instead of passing unnoticed. It is sized by the count and not by the ten bytes in
        // the file: a count of 65537 gets 65537 bytes.
        GuardedBuffer buffer(asked == 0 ? 1 : asked, GuardSide::After, 0xCD);
#ifndef _WIN32
        // Clears the call counters, so that the count checked below belongs to the one fileRead
        // that follows.
        platformFaultsReset();
#endif
        const int32_t have = fileRead(record.handle(), buffer.data(), row.count);
#ifndef _WIN32
        // One platform read for every count, 0 included.
        EXPECT_EQ(platformCallCount(FAULT_LREAD), 1u) << "platform reads for count " << row.count;
#endif
        EXPECT_EQ(have, row.want) << "count " << row.count << ": have " << codeText(have);
        // A negative want is a code and must also be in lastResult. A byte count, 0 included, must
        // have replaced the seeded ERR_FILE_IO with RESULT_OK.
        EXPECT_EQ(record.lastResult(), row.want < 0 ? row.want : int16_t(RESULT_OK));
        EXPECT_EQ(Bytes(buffer.data(), buffer.data() + row.wantBytes.size()), row.wantBytes);
        if (asked == 0) {
            // 0xCD is the fill the buffer was made with, so finding it still there shows that the
            // read left the byte alone.
            EXPECT_EQ(buffer.data()[0], 0xCD) << "nothing is stored for a zero count";
        }
    }
}

// A count cut to 16 bits would show at once in the last two rows: 65536 would become 0 and 65537
// would become 1, both in the returned count and in the size of the file.
TEST_F(FileOps, WriteCountsAreWhole)
{
    // The module writes blocks of up to 64 KiB: no count is cut to 16 bits.
    struct Row { const char* name; uint32_t count; int32_t want; size_t wantSize; };
    const Row rows[] = {
        {"nothing", 0, 0, 0},
        {"five bytes", 5, 5, 5},
        {"65536 bytes in one call", 65536, 65536, 65536},
        {"65537 bytes in one call", 65537, 65537, 65537},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string target = dir.path("written.bin");
        // The rows share one target, so it is emptied first. Otherwise the bytes of a longer
        // earlier row could remain behind a shorter write.
        writeFile(target, {});
        FileRecordBlock record(target);
        ASSERT_EQ(fileOpen(record.handle(), FILE_MODE_WRITE), RESULT_OK);
        record.setLastResult(ERR_FILE_IO);
        // The source ends at a guard just as the read buffer does, so a write that takes one byte
        // past the count crashes. A zero count still gets a one-byte buffer to point at.
        GuardedBuffer source(row.count == 0 ? 1 : row.count, GuardSide::After, 'w');
        const int32_t have = fileWrite(record.handle(), source.data(), row.count);
        EXPECT_EQ(have, row.want) << "count " << row.count << ": have " << codeText(have);
        EXPECT_EQ(record.lastResult(), RESULT_OK);
        // The record holds the file exclusively, so it is closed before the contents are read
        // back.
        ASSERT_EQ(fileClose(record.handle()), RESULT_OK);
        EXPECT_EQ(readFile(target), Bytes(row.wantSize, 'w'));
    }
}

// The same refusal by the platform is reported differently for each direction: a read gives
// ERR_FILE_IO and a write gives ERR_ACCESS_DENIED, whether the record was closed or opened for the
// other access.
TEST_F(FileOps, TransfersThePlatformRefuses)
{
    // Reads and writes on a closed record or through the wrong access.
    struct Row { const char* name; int16_t mode; bool write; int16_t want; };
    const Row rows[] = {
        {"read on a closed record", 0, false, ERR_FILE_IO},
        {"write on a closed record", 0, true, ERR_ACCESS_DENIED},
        {"read on a write-only open", FILE_MODE_WRITE, false, ERR_FILE_IO},
        {"write on a read-only open", FILE_MODE_READ, true, ERR_ACCESS_DENIED},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        FileRecordBlock record(path);
        // Mode 0 in this table stands for a record that is never opened. It is not passed to
        // fileOpen, which would take it as read and write.
        if (row.mode != 0) {
            ASSERT_EQ(fileOpen(record.handle(), row.mode), RESULT_OK);
        }
        uint8_t bytes[4] = {1, 2, 3, 4};
        const int32_t have = row.write ? fileWrite(record.handle(), bytes, 4) : fileRead(record.handle(), bytes, 4);
        EXPECT_EQ(have, row.want) << "have " << codeText(have) << ", want " << codeText(row.want);
        EXPECT_EQ(record.lastResult(), row.want);
    }
    // Checked once after all rows: none of the refused transfers may have changed a byte of the
    // file.
    EXPECT_EQ(readFile(path), TEN_BYTES);
}

// fileSeek returns RESULT_OK and not the new position, so the position is read back through
// fileTell. The file has ten bytes: 3 on from position 2 gives 5, and 2 back from the end gives 8.
// A refused seek leaves the position at 2.
TEST_F(FileOps, SeekReportsOnlySuccessAndTellLeavesTheCode)
{
    struct Row { const char* name; int32_t offset; int16_t origin; int16_t want; int32_t wantPosition; };
    // Each row starts at position 2.
    const Row rows[] = {
        {"from the start", 4, FILE_BEGIN, RESULT_OK, 4},
        {"from here", 3, FILE_CURRENT, RESULT_OK, 5},
        {"back from the end", -2, FILE_END, RESULT_OK, 8},
        {"past the end is allowed", 20, FILE_BEGIN, RESULT_OK, 20},
        {"before the start", -1, FILE_BEGIN, ERR_FILE_IO, 2},
        {"unknown origin", 0, 3, ERR_FILE_IO, 2},
        {"negative origin", 0, -1, ERR_FILE_IO, 2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        FileRecordBlock record(path);
        ASSERT_EQ(fileOpen(record.handle(), FILE_MODE_READ), RESULT_OK);
        // Starting away from 0 keeps the origins apart. An offset of 3 from here must end at 5,
        // while from the start it would end at 3.
        ASSERT_EQ(fileSeek(record.handle(), 2, FILE_BEGIN), RESULT_OK);
        record.setLastResult(ERR_END_OF_FILE);
        const int16_t have = fileSeek(record.handle(), row.offset, row.origin);
        EXPECT_EQ(have, row.want) << "offset " << row.offset << " origin " << row.origin << ": have "
                                  << codeText(have);
        EXPECT_EQ(record.lastResult(), row.want);
        // A second code, different from what the seek left, so that any store made by fileTell
        // would show.
        record.setLastResult(ERR_DISK_FULL);
        EXPECT_EQ(fileTell(record.handle()), row.wantPosition);
        EXPECT_EQ(record.lastResult(), ERR_DISK_FULL) << "fileTell changed lastResult";
    }
    FileRecordBlock closed(path);
    closed.setLastResult(ERR_DISK_FULL);
    // A closed record has no position, so the answer is -1. Even this failure leaves lastResult as
    // it was, which means callers must look at the returned value.
    EXPECT_EQ(fileTell(closed.handle()), -1);
    EXPECT_EQ(closed.lastResult(), ERR_DISK_FULL);
}

// fileCreate works through a handle of its own that it closes again, so the record's hFile must
// come out exactly as it went in. Only lastResult changes.
TEST_F(FileOps, CreateEmptiesOrMakesTheFileAndLeavesHFile)
{
    struct Row { const char* name; std::string target; bool exists; int32_t hFile; int16_t want; };
    const Row rows[] = {
        {"existing file is emptied", path, true, -1, RESULT_OK},
        {"new file", dir.path("new.bin"), false, -1, RESULT_OK},
        {"open record keeps its handle", dir.path("other.bin"), false, BOGUS_HANDLE, RESULT_OK},
        {"missing folder", dir.path("missing") + "/x.bin", false, -1, ERR_FILE_NOT_FOUND},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        FileRecordBlock record(row.target);
        // BOGUS_HANDLE stands in for the handle of an open record. Finding the same number
        // afterwards shows that fileCreate neither replaced it nor reset it to -1.
        record.setHFile(row.hFile);
        record.setLastResult(ERR_FILE_IO);
        const int16_t have = fileCreate(record.handle());
        EXPECT_EQ(have, row.want) << "have " << codeText(have) << ", want " << codeText(row.want);
        EXPECT_EQ(record.lastResult(), row.want);
        EXPECT_EQ(record.hFile(), row.hFile);
        if (row.want == RESULT_OK) {
            EXPECT_TRUE(fileExists(row.target));
            EXPECT_TRUE(readFile(row.target).empty());
            EXPECT_TRUE(fileIsFree(row.target)) << "the created handle was not closed";
        }
        // Puts the record back to closed, so the made-up handle number does not outlive the row.
        record.setHFile(-1);
    }
}

// The module's own new file: made only where nothing is, left open in the
// record for the module's writes; refused (hFile -1, nothing changed) where
// anything is already, or the folder is missing.
TEST_F(FileOps, CreateNewNeverTakesAFileThatIsThere)
{
    struct Row { const char* name; std::string target; int16_t want; };
    const Row rows[] = {
        {"new file", dir.path("new.bin"), RESULT_OK},
        {"existing file", path, ERR_FILE_NOT_FOUND},
        {"folder", dir.dir(), ERR_FILE_NOT_FOUND},
        {"missing folder", dir.path("missing") + "/x.bin", ERR_FILE_NOT_FOUND},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        FileRecordBlock record(row.target);
        record.setHFile(BOGUS_HANDLE);
        record.setLastResult(ERR_FILE_IO);
        const int16_t have = fileCreateNew(record.handle());
        EXPECT_EQ(have, row.want) << "have " << codeText(have) << ", want " << codeText(row.want);
        EXPECT_EQ(record.lastResult(), row.want);
        if (row.want != RESULT_OK) {
            EXPECT_EQ(record.hFile(), -1);
            continue;
        }
        ASSERT_TRUE(record.isOpen());
        EXPECT_EQ(fileWrite(record.handle(), TEN_BYTES.data(), 10), 10);
        EXPECT_EQ(fileFlush(record.handle()), RESULT_OK);
        EXPECT_FALSE(fileIsFree(row.target)) << "the new file is not held while it is written";
        EXPECT_EQ(fileClose(record.handle()), RESULT_OK);
        EXPECT_EQ(readFile(row.target), TEN_BYTES);
    }
    EXPECT_EQ(readFile(path), TEN_BYTES) << "the existing file changed";
}

// A move replaces the target whole, or leaves both files as they were with
// ERR_ACCESS_DENIED in the source's record; a flush of a closed record
// fails. The probe opens and closes without touching hFile; the attributes
// tell a missing path, a folder and a read-only file apart.
TEST_F(FileOps, MoveFlushProbeAndAttributes)
{
    const std::string source = dir.path("new.bin");
    writeFile(source, Bytes{'n', 'e', 'w'});
    FileRecordBlock from(source);
    FileRecordBlock to(path);
    {
        SCOPED_TRACE("target held by a reader");
        const HFILE reader = _lopen(path.c_str(), OF_READ | OF_SHARE_DENY_WRITE);
        ASSERT_NE(reader, HFILE_ERROR);
        EXPECT_EQ(fileProbe(to.handle(), FILE_MODE_READWRITE), ERR_ACCESS_DENIED);
        EXPECT_EQ(fileMoveOver(from.handle(), to.handle()), ERR_ACCESS_DENIED);
        EXPECT_EQ(from.lastResult(), ERR_ACCESS_DENIED);
        EXPECT_EQ(readFile(path), TEN_BYTES);
        EXPECT_EQ(readFile(source), (Bytes{'n', 'e', 'w'}));
        _lclose(reader);
    }
    to.setHFile(BOGUS_HANDLE);
    EXPECT_EQ(fileProbe(to.handle(), FILE_MODE_READWRITE), RESULT_OK);
    EXPECT_EQ(to.hFile(), BOGUS_HANDLE) << "the probe wrote hFile";
    EXPECT_TRUE(fileIsFree(path)) << "the probe kept its handle";
    to.setHFile(-1);
    EXPECT_EQ(fileFlush(from.handle()), ERR_FILE_IO) << "a closed record flushed";

    EXPECT_EQ(fileMoveOver(from.handle(), to.handle()), RESULT_OK);
    EXPECT_EQ(readFile(path), (Bytes{'n', 'e', 'w'}));
    EXPECT_FALSE(fileExists(source));
    EXPECT_EQ(fileAttributes(from.handle()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(fileAttributes(to.handle()) & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY), 0u);
    FileRecordBlock folder(dir.dir());
    EXPECT_NE(fileAttributes(folder.handle()) & FILE_ATTRIBUTE_DIRECTORY, 0u);
    makeReadOnly(path);
    EXPECT_NE(fileAttributes(to.handle()) & FILE_ATTRIBUTE_READONLY, 0u);
}

TEST_F(FileOps, DeleteOutcomes)
{
    // OTHER_REASON: a removal that fails with an errno other than EACCES and
    // ENOENT (EINVAL for a name Windows does not take; on Linux the removal
    // is made to fail with EBUSY): lastResult keeps what it held.
    enum Target { EXISTING, MISSING, MISSING_FOLDER, OTHER_REASON };
    struct Row { const char* name; Target target; bool readOnly; bool held; int16_t want; };
    const Row rows[] = {
        {"existing file", EXISTING, false, false, RESULT_OK},
        {"missing file", MISSING, false, false, ERR_FILE_NOT_FOUND},
        {"missing folder", MISSING_FOLDER, false, false, ERR_FILE_NOT_FOUND},
        {"read-only file", EXISTING, true, false, ERR_ACCESS_DENIED},
        {"file a host holds open", EXISTING, false, true, ERR_ACCESS_DENIED},
        {"any other reason leaves the code", OTHER_REASON, false, false, ERR_END_OF_FILE},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row gets its own folder, so a victim that is read-only or was not deleted cannot
        // affect the next row.
        TempDir own;
        std::string target = own.path("victim.bin");
        if (row.target == EXISTING) writeFile(target, TEN_BYTES);
        if (row.target == MISSING_FOLDER) target = own.path("missing") + "/victim.bin";
#ifdef _WIN32
        if (row.target == OTHER_REASON) target = own.path("vic?tim.bin");
#else
        // The file really exists, so the failure can come only from the errno forced on the next
        // line and not from a missing file.
        if (row.target == OTHER_REASON) writeFile(target, TEN_BYTES);
        removeFailsWith = row.target == OTHER_REASON ? EBUSY : 0;
#endif
        if (row.readOnly) makeReadOnly(target);
        FileRecordBlock record(target);
        // The holder allows full sharing, and the delete is still expected to be refused: an open
        // handle is enough, whatever its share mode.
        const HFILE holder = row.held ? _lopen(target.c_str(), OF_READ | OF_SHARE_DENY_NONE) : HFILE_ERROR;
        if (row.held) {
            ASSERT_NE(holder, HFILE_ERROR);
        }
        // For most rows this is a code that fileDelete must replace. For the last row it is the
        // expected result itself, because an unlisted errno leaves lastResult alone and the
        // function returns what the record holds.
        record.setLastResult(ERR_END_OF_FILE);
        const int16_t have = fileDelete(record.handle());
#ifndef _WIN32
        // Disarmed straight after the call, so no later removal in this process meets the forced
        // failure.
        removeFailsWith = 0;
#endif
        EXPECT_EQ(have, row.want) << "have " << codeText(have) << ", want " << codeText(row.want);
        EXPECT_EQ(record.lastResult(), row.want);
        EXPECT_EQ(record.hFile(), -1);
        if (row.want == RESULT_OK) {
            EXPECT_FALSE(fileExists(target));
        }
        if (row.want == ERR_ACCESS_DENIED) {
            EXPECT_EQ(readFile(target), TEN_BYTES);
        }
        // Let go before the row ends, so the handle is no longer open when the row's folder goes
        // out of scope.
        if (holder != HFILE_ERROR) _lclose(holder);
    }
}

// fileOpenForWork differs from fileOpen in one case: the platform opens the file but the record
// still carries an older failure code. fileOpen returns that code and keeps the handle, while this
// one closes the handle first, so a caller that stops on a failure code leaks nothing.
TEST_F(FileOps, OpenForWorkNeverLeavesAHandleBehindAFailure)
{
    struct Row { const char* name; bool fileThere; int16_t lastResultBefore; int16_t want; bool wantOpen; };
    const Row rows[] = {
        {"plain success", true, RESULT_OK, RESULT_OK, true},
        // The open works, the old code says otherwise: the module lets go.
        {"older failure code in the record", true, ERR_FILE_IO, ERR_FILE_IO, false},
        {"missing file", false, RESULT_OK, ERR_FILE_NOT_FOUND, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        FileRecordBlock record(row.fileThere ? path : dir.path("missing.bin"));
        record.setLastResult(row.lastResultBefore);
        const int16_t have = fileOpenForWork(record.handle(), FILE_MODE_READ);
        EXPECT_EQ(have, row.want) << "have " << codeText(have) << ", want " << codeText(row.want);
        EXPECT_EQ(record.isOpen(), row.wantOpen) << "hFile " << record.hFile();
        if (!row.wantOpen) {
            EXPECT_EQ(record.hFile(), HFILE_ERROR);
            EXPECT_TRUE(fileIsFree(path)) << "a handle is still held";
        }
    }
}

TEST(FileOpsNoLock, ARecordThatCannotBeLockedGetsNoPlatformCall)
{
#ifndef _WIN32
    platformFaultsReset();
#endif
    uint8_t buffer[8] = {};
    struct Row { const char* name; int32_t have; int32_t want; };
    const Row rows[] = {
        {"fileOpen", fileOpen(nullptr, FILE_MODE_READ), ERR_FILE_IO},
        {"fileOpenForWork", fileOpenForWork(nullptr, FILE_MODE_READ), ERR_FILE_IO},
        {"fileClose", fileClose(nullptr), ERR_FILE_IO},
        {"fileRead", fileRead(nullptr, buffer, sizeof buffer), ERR_FILE_IO},
        {"fileWrite", fileWrite(nullptr, buffer, sizeof buffer), ERR_FILE_IO},
        {"fileSeek", fileSeek(nullptr, 0, FILE_BEGIN), ERR_FILE_IO},
        {"fileTell", fileTell(nullptr), -1},
        {"fileCreate", fileCreate(nullptr), ERR_FILE_IO},
        {"fileDelete", fileDelete(nullptr), ERR_FILE_IO},
        {"fileCreateNew", fileCreateNew(nullptr), ERR_FILE_IO},
        {"fileFlush", fileFlush(nullptr), ERR_FILE_IO},
        {"fileMoveOver", fileMoveOver(nullptr, nullptr), ERR_FILE_IO},
        {"fileProbe", fileProbe(nullptr, FILE_MODE_READWRITE), ERR_FILE_IO},
        {"fileAttributes", int32_t(fileAttributes(nullptr)), int32_t(INVALID_FILE_ATTRIBUTES)},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(row.have, row.want) << row.name << ": have " << codeText(row.have) << ", want "
                                      << codeText(row.want);
    }
#ifndef _WIN32
    EXPECT_EQ(platformCallCount(FAULT_LREAD), 0u);
    EXPECT_EQ(platformCallCount(FAULT_LWRITE), 0u);
    EXPECT_EQ(platformCallCount(FAULT_LLSEEK), 0u);
#endif
}

// A record block built by hand: the length word and the allocation can
// disagree, and the path can lack its NUL.
HGLOBAL handMadeRecord(const std::string& pathBytes, bool withNul, int32_t lengthWord, size_t slack)
{
    // The payload is what follows the 4-byte length word: the fixed fields, the path, its NUL if
    // wanted, and spare bytes. The length word is passed separately and is not derived from this
    // size, so callers can make the two disagree.
    const size_t payload = BMP_FILE_RECORD_PATH_OFFSET + pathBytes.size() + (withNul ? 1 : 0) + slack;
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, 4 + payload);
    uint8_t* p = static_cast<uint8_t*>(GlobalLock(block));
    // The zeros supply the path's NUL, since only the path's own bytes are copied below. Any slack
    // is zero as well, so a block without a NUL needs a slack of 0. The caller owns the block and
    // frees it.
    std::memset(p, 0, 4 + payload);
    std::memcpy(p, &lengthWord, sizeof lengthWord);
    const int32_t closed = -1;
    // hFile is the first payload field, right after the length word, and -1 marks the record as
    // closed.
    std::memcpy(p + 4, &closed, sizeof closed);
    std::memcpy(p + 4 + BMP_FILE_RECORD_PATH_OFFSET, pathBytes.data(), pathBytes.size());
    GlobalUnlock(block);
    return block;
}

TEST_F(FileOps, APathWithoutItsNulInsideTheBlockIsNeverUsed)
{
    // The payload size up to and including the NUL, without the 4 bytes of the length word itself.
    const int32_t exact = int32_t(BMP_FILE_RECORD_PATH_OFFSET + path.size() + 1);
    struct Row { const char* name; bool withNul; int32_t lengthWord; size_t slack; bool accepted; };
    // The path must end in a NUL within both the length word and the allocation. With exact - 1
    // the NUL is in memory but outside the stated length, so it does not count. With 4096 the
    // allocation sets the limit: the path is accepted if its NUL lies inside and refused if it
    // does not.
    const Row rows[] = {
        {"NUL as the payload's last byte", true, exact, 0, true},
        {"NUL just past the length word", true, exact - 1, 0, false},
        {"length word past the allocation, NUL inside it", true, 4096, 0, true},
        {"no NUL, length word past the allocation", false, 4096, 0, false},
        {"length word shorter than the path offset", true, 20, 0, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        HGLOBAL block = handMadeRecord(path, row.withNul, row.lengthWord, row.slack);
        ASSERT_NE(block, nullptr);
        const int16_t opened = fileOpen(block, FILE_MODE_READ);
        EXPECT_EQ(opened, row.accepted ? RESULT_OK : ERR_FILE_NOT_FOUND) << "open: " << codeText(opened);
        if (!row.accepted) {
            EXPECT_EQ(fileTell(block), -1) << "the record holds a handle";
        }
        // An accepted open holds the file exclusively, so it has to be released before fileCreate
        // and fileDelete can work on the same path.
        fileClose(block);
        const int16_t created = fileCreate(block);
        EXPECT_EQ(created, row.accepted ? RESULT_OK : ERR_FILE_NOT_FOUND) << "create: " << codeText(created);
        // An accepted create has emptied the file. A refused one must have left all ten bytes,
        // which shows that no shortened path was used in its place.
        EXPECT_EQ(readFile(path), row.accepted ? Bytes{} : TEN_BYTES);
        const int16_t deleted = fileDelete(block);
        EXPECT_EQ(deleted, row.accepted ? RESULT_OK : ERR_FILE_NOT_FOUND) << "delete: " << codeText(deleted);
        EXPECT_EQ(fileExists(path), !row.accepted);
        GlobalFree(block);
        // An accepted row has emptied and then deleted the file, so it is written again for the
        // next row.
        writeFile(path, TEN_BYTES);
    }
}

// A block too small for hFile and lastResult, by its length word or by its
// allocation, is treated like one that cannot be locked: no byte of it is
// read as a field or written, no platform call is made, the file at the path
// stays as it was. A block just large enough works.
TEST_F(FileOps, ARecordTooSmallForItsFieldsIsLeftUntouched)
{
    const uint32_t full = uint32_t(4 + BMP_FILE_RECORD_PATH_OFFSET + path.size() + 1);
    const int32_t fullLength = int32_t(full - 4);
    struct Row { const char* name; uint32_t allocated; int32_t lengthWord; bool tooSmall; };
    // The two fields take 6 payload bytes, 4 for hFile and 2 for lastResult, which makes 10 with
    // the length word. So a length word of 5 and an allocation of 9 are each one byte short, while
    // 6 in 10 bytes just fits. Both limits must hold, and a negative length word counts as too
    // small and not as a huge size.
    const Row rows[] = {
        {"length word 5", full, 5, true},
        {"length word 0", full, 0, true},
        {"negative length word", full, -1, true},
        {"length word 0x80000000", full, INT32_MIN, true},
        {"9 bytes allocated, length word says the whole record", 9, fullLength, true},
        {"only the length word allocated", 4, fullLength, true},
        {"2 bytes allocated: not even the length word", 2, fullLength, true},
        {"length word 6 in 10 bytes: the fields fit", 10, 6, false},
        {"length word 6 in the whole record", full, 6, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        RawBlock block(row.allocated, row.lengthWord, HFILE_ERROR, path);
        // A copy of the whole block from before the calls, so that a store anywhere in it shows
        // up, not only one in the two fields.
        const Bytes before = block.bytes();
        const HGLOBAL h = block.handle();
#ifndef _WIN32
        platformFaultsReset();
#endif
        uint8_t buffer[8] = {};
        struct Op { const char* name; int32_t have; };
        // The calls run in this order while the table is built, and the checks below pick out
        // entries 0, 1 and 8 by position. Adding or moving an entry means changing those numbers
        // too.
        const Op ops[] = {
            {"fileClose", fileClose(h)},
            {"fileOpen", fileOpen(h, FILE_MODE_READ)},
            {"fileOpenForWork", fileOpenForWork(h, FILE_MODE_READWRITE)},
            {"fileRead", fileRead(h, buffer, sizeof buffer)},
            {"fileWrite", fileWrite(h, buffer, sizeof buffer)},
            {"fileSeek", fileSeek(h, 0, FILE_BEGIN)},
            {"fileTell", fileTell(h)},
            {"fileCreate", fileCreate(h)},
            {"fileDelete", fileDelete(h)},
        };
        // The create and delete calls above would have emptied or removed the file if the path had
        // been used, so its ten bytes are checked for rows of both kinds.
        EXPECT_EQ(readFile(path), TEN_BYTES) << "the file at the path changed";
        if (row.tooSmall) {
            for (const Op& op : ops) {
                const int32_t want = std::string(op.name) == "fileTell" ? -1 : ERR_FILE_IO;
                EXPECT_EQ(op.have, want) << op.name << ": have " << codeText(op.have);
            }
            EXPECT_EQ(block.bytes(), before) << "the block was written";
#ifndef _WIN32
            EXPECT_EQ(platformCallCount(FAULT_LREAD), 0u);
            EXPECT_EQ(platformCallCount(FAULT_LWRITE), 0u);
            EXPECT_EQ(platformCallCount(FAULT_LLSEEK), 0u);
            EXPECT_EQ(platformCallCount(FAULT_LCLOSE), 0u);
#endif
        } else {
            // The fields are there; the path is not (length word 6), so
            // every open, create and delete fails as for a missing path.
            EXPECT_EQ(ops[0].have, RESULT_OK) << "fileClose: " << codeText(ops[0].have);
            EXPECT_EQ(ops[1].have, ERR_FILE_NOT_FOUND) << "fileOpen: " << codeText(ops[1].have);
            EXPECT_EQ(ops[8].have, ERR_FILE_NOT_FOUND) << "fileDelete: " << codeText(ops[8].have);
            const Bytes after = block.bytes();
            int16_t last = 0;
            // Offset 8 is the 4-byte length word plus the 4-byte hFile. The value found there is
            // the one stored by fileDelete, the last call in the table.
            std::memcpy(&last, after.data() + 8, sizeof last);
            EXPECT_EQ(last, ERR_FILE_NOT_FOUND) << "lastResult not written";
        }
    }
}

#ifndef _WIN32
TEST_F(FileOps, PlatformFailuresBecomeCodes)
{
    // The operations are plain function pointers, so their lambdas capture nothing and must return
    // exactly int32_t. That is why the fileSeek result is converted.
    struct Row { const char* name; PlatformFaultKind kind; int32_t (*op)(HGLOBAL); int32_t want; int16_t wantLast; };
    const Row rows[] = {
        {"read", FAULT_LREAD, [](HGLOBAL f) { uint8_t b[4]; return int32_t(fileRead(f, b, 4)); }, ERR_FILE_IO,
         ERR_FILE_IO},
        {"write", FAULT_LWRITE, [](HGLOBAL f) { return int32_t(fileWrite(f, "abcd", 4)); }, ERR_ACCESS_DENIED,
         ERR_ACCESS_DENIED},
        {"seek", FAULT_LLSEEK, [](HGLOBAL f) { return int32_t(fileSeek(f, 1, FILE_BEGIN)); }, ERR_FILE_IO,
         ERR_FILE_IO},
        // fileTell keeps the code the record held.
        {"tell", FAULT_LLSEEK, [](HGLOBAL f) { return fileTell(f); }, -1, ERR_DISK_FULL},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        FileRecordBlock record(path);
        // Opened for reading and writing, so that a failed transfer comes from the hook and not
        // from the wrong access.
        ASSERT_EQ(fileOpen(record.handle(), FILE_MODE_READWRITE), RESULT_OK);
        // None of the three codes stored by read, write and seek equals this one, so a missing
        // store would be noticed. For fileTell it is the value that must survive.
        record.setLastResult(ERR_DISK_FULL);
        platformFailFrom(row.kind, 1);
        const int32_t have = row.op(record.handle());
        platformFaultsReset();
        EXPECT_EQ(have, row.want) << "have " << codeText(have) << ", want " << codeText(row.want);
        EXPECT_EQ(record.lastResult(), row.wantLast);
    }
}

TEST_F(FileOps, AShortWriteIsDiskFull)
{
    // A file size limit makes the platform write only part of what is asked.
    // The counts are compared whole: 4464 bytes of 70000 is short, although
    // 70000 taken modulo 65536 is 4464.
    struct Row { const char* name; uint32_t count; rlim_t limit; };
    const Row rows[] = {
        {"6 of 10 bytes", 10, 6},
        {"4464 of 70000 bytes", 70000, 4464},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        struct rlimit saved;
        ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
        struct rlimit small = saved;
        // Only the soft limit is lowered. A process may raise that again up to its hard limit
        // without special rights, which is what makes the restore below possible.
        small.rlim_cur = row.limit;
        // Going over the limit raises SIGXFSZ, whose default action ends the process. While it is
        // ignored, the write simply comes back short or fails.
        void (*oldHandler)(int) = signal(SIGXFSZ, SIG_IGN);
        const std::string target = dir.path("limited.bin");
        writeFile(target, {});
        Bytes source(row.count);
        // A repeating run of digits, so the comparison at the end also shows that the bytes that
        // fit are the first ones, in order.
        for (size_t k = 0; k < source.size(); ++k) source[k] = uint8_t('0' + k % 10);
        FileRecordBlock record(target);
        ASSERT_EQ(fileOpen(record.handle(), FILE_MODE_WRITE), RESULT_OK);
        // The limit holds for the whole process, so it is set just before the write and lifted
        // right after it. Left in place, it would also cut short other files the test program
        // writes.
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
        const int32_t have = fileWrite(record.handle(), source.data(), row.count);
        setrlimit(RLIMIT_FSIZE, &saved);
        signal(SIGXFSZ, oldHandler);
        EXPECT_EQ(have, ERR_DISK_FULL) << "have " << codeText(have);
        EXPECT_EQ(record.lastResult(), ERR_DISK_FULL);
        ASSERT_EQ(fileClose(record.handle()), RESULT_OK);
        // ERR_DISK_FULL does not undo anything: the bytes that fit stay in the file, 6 in the
        // first row and 4464 in the second, and cleaning up is left to the caller.
        EXPECT_EQ(readFile(target), Bytes(source.begin(), source.begin() + std::ptrdiff_t(row.limit)));
    }
}
#else
// The two tests keep their names on Windows, so they are listed there as skipped instead of being
// absent.
TEST_F(FileOps, PlatformFailuresBecomeCodes) { GTEST_SKIP() << "needs the Linux stand-in's fault hooks"; }
TEST_F(FileOps, AShortWriteIsDiskFull) { GTEST_SKIP() << "needs a file size limit (Linux)"; }
#endif

}  // namespace
