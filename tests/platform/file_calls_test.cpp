// SPDX-License-Identifier: MIT
// file_calls_test.cpp - _lopen, _lcreat, _lclose, _lread, _lwrite and
// _llseek, on their own handles and on CreateFileA's: opening and its
// failures, access modes, reads at and past the end, zero-byte writes that
// set the end of the file, seeks and their limits, invalid handles, and a
// long call sequence checked against an in-memory model of a file.
#include <gtest/gtest.h>

#include <cstring>

#include "platform_helpers.h"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

// Checks the _l* file calls mostly through tables of rows. For a row, a test makes a temporary
// folder and usually a file of known pattern bytes, opens it in the row's way, and compares the
// answers, the position and the bytes left behind with what the row says. Handles are closed
// before the file is read back. An ASSERT guards a step the later ones depend on and ends the
// test, while an EXPECT lets the remaining checks and rows run. The last test replaces the table
// with a generated sequence run against a model.
TEST(FileCalls, OpenAndCreateFailures) {
    struct Case {
        const char* name;
        const char* file;  // relative to a fresh folder holding "dir/" and "file.bin"
        // One int picks both the call and its mode: plain OF_ flags mean _lopen, while VIA_LCREAT
        // and viaCreateFile(...) select the other two calls.
        int how;
    };
    // CREATE_NEW fails on a file that is already there, but OPEN_ALWAYS would simply make a
    // missing one, so its row needs a missing folder to fail.
    const Case cases[] = {
        {"_lopen of a missing file", "missing.bin", OF_READ},
        {"_lopen in a missing folder", "nofolder/file.bin", OF_READ | OF_SHARE_EXCLUSIVE},
        {"_lopen of a folder", "dir", OF_READ},
        {"_lopen of a folder for writing", "dir", OF_READWRITE | OF_SHARE_EXCLUSIVE},
        {"_lcreat in a missing folder", "nofolder/file.bin", VIA_LCREAT},
        {"_lcreat of a folder", "dir", VIA_LCREAT},
        {"CreateFileA CREATE_NEW of a file that is there", "file.bin",
         viaCreateFile(GENERIC_READ | GENERIC_WRITE, 0, CREATE_NEW)},
        {"CreateFileA CREATE_NEW in a missing folder", "nofolder/file.bin",
         viaCreateFile(GENERIC_WRITE, 0, CREATE_NEW)},
        {"CreateFileA CREATE_NEW of a folder", "dir", viaCreateFile(GENERIC_WRITE, 0, CREATE_NEW)},
        {"CreateFileA CREATE_ALWAYS of a folder", "dir", viaCreateFile(GENERIC_WRITE, 0, CREATE_ALWAYS)},
        {"CreateFileA OPEN_EXISTING of a missing file", "missing.bin",
         viaCreateFile(GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING)},
        {"CreateFileA OPEN_ALWAYS in a missing folder", "nofolder/file.bin",
         viaCreateFile(GENERIC_READ | GENERIC_WRITE, 0, OPEN_ALWAYS)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new folder for every row, so a file wrongly made or changed by one row cannot affect
        // the next.
        TempDir dir;
        writeFile(dir.path("file.bin"), patternBytes(4));
        const std::string folder = dir.path("dir");
#ifdef _WIN32
        ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr));
#else
        ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
#endif
        Held h(dir.path(c.file), c.how);
        EXPECT_EQ(h.get(), HFILE_ERROR) << openText(c.how) << " of " << c.file;
        // Matters when an open succeeded against expectation: the file is let go before it is read
        // back.
        h.close();
        EXPECT_EQ(readFile(dir.path("file.bin")), patternBytes(4)) << "a failed open changed a file";
        EXPECT_FALSE(fileExists(dir.path("missing.bin"))) << "a failed open made a file";
    }
}

// Tries a one-byte read, a one-byte write at offset 2 and a zero-byte write on every handle, then
// builds the expected file from the row's `writes`.
TEST(FileCalls, AccessModeDecidesReadAndWrite) {
    struct Case {
        int how;
        bool reads;
        bool writes;
    };
    // Mode 3 is none of OF_READ, OF_WRITE and OF_READWRITE (0, 1 and 2). The open itself still
    // succeeds, and it is the reads and writes that are refused.
    const Case cases[] = {
        {OF_READ, true, false},
        {OF_READ | OF_SHARE_EXCLUSIVE, true, false},
        {OF_WRITE | OF_SHARE_EXCLUSIVE, false, true},
        {OF_READWRITE | OF_SHARE_EXCLUSIVE, true, true},
        {VIA_LCREAT, true, true},
        {3, false, false},
        {viaCreateFile(GENERIC_READ, 0, OPEN_EXISTING), true, false},
        {viaCreateFile(GENERIC_WRITE, 0, OPEN_EXISTING), false, true},
        {viaCreateFile(GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, OPEN_EXISTING), true, true},
    };
    // _lread and _lwrite answer a UINT, so their failure value is -1 converted to 0xFFFFFFFF.
    const UINT failed = UINT(HFILE_ERROR);
    for (const Case& c : cases) {
        SCOPED_TRACE(openText(c.how));
        TempDir dir;
        const std::string path = dir.path("access.bin");
        writeFile(path, patternBytes(8));
        Held h(path, c.how);
        ASSERT_TRUE(h.ok());

        uint8_t byte = 0;
        const UINT read = _lread(h.get(), &byte, 1);
        // _lcreat emptied the file: its read answers the end, not a refusal.
        const UINT wantRead = !c.reads ? failed : c.how == VIA_LCREAT ? 0u : 1u;
        EXPECT_EQ(read, wantRead);

        // An absolute seek, so the write lands at 2 whether or not the read above moved the
        // position. Seeking must work even on the handle that can neither read nor write.
        ASSERT_EQ(_llseek(h.get(), 2, FILE_BEGIN), 2);
        EXPECT_EQ(_lwrite(h.get(), "W", 1), c.writes ? 1u : failed);
        // After the 'W' the position is 3, so on a writable handle this cuts the file there. A
        // handle without write access must refuse it even though no bytes are passed.
        EXPECT_EQ(_lwrite(h.get(), "", 0), c.writes ? 0u : failed) << "zero-byte write";
        h.close();

        std::vector<uint8_t> want = patternBytes(8);
        if (c.how == VIA_LCREAT) want.assign(2, 0);  // emptied, then 'W' at 2, end set at 3
        // An opened file keeps pattern bytes 0 and 1, gets 'W' at 2 and shrinks from 8 bytes to 3.
        // Without write access all 8 bytes stay.
        if (c.writes) {
            want.resize(3, 0);
            want[2] = 'W';
        }
        EXPECT_EQ(readFile(path), want);
    }
}

// The read-only attribute (1) binds later users of the file, not the handle that created it, so
// every row must be able to write 16 bytes and read them back. Only the removal at the end tells
// the rows apart.
TEST(FileCalls, LcreatMakesAnEmptyReadWriteFile) {
    struct Case {
        const char* name;
        bool exists;
        int attributes;
        bool readOnlyAfter;
    };
    const Case cases[] = {
        {"new file", false, 0, false},
        {"existing file is truncated", true, 0, false},
        {"new read-only file", false, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string path = dir.path("created.bin");
        if (c.exists) writeFile(path, patternBytes(100));

        Held h(_lcreat(path.c_str(), c.attributes));
        ASSERT_TRUE(h.ok());
        // Seeking to the end answers the size: 100 here would mean the old contents survived. On
        // an empty file it also leaves the position at 0 for the write.
        EXPECT_EQ(_llseek(h.get(), 0, FILE_END), 0) << "size after _lcreat";
        const std::vector<uint8_t> data = patternBytes(16, 7);
        ASSERT_EQ(_lwrite(h.get(), reinterpret_cast<const char*>(data.data()), 16), 16u);
        // The write left the position at 16, where a read would answer 0.
        ASSERT_EQ(_llseek(h.get(), 0, FILE_BEGIN), 0);
        uint8_t back[16] = {};
        EXPECT_EQ(_lread(h.get(), back, 16), 16u);
        EXPECT_EQ(std::memcmp(back, data.data(), 16), 0) << "bytes read back differ";
        ASSERT_EQ(h.close(), 0);
        EXPECT_EQ(readFile(path), data);

        const Removal r = removeAsModule(path);
        // A refused removal is the evidence that the attribute reached the file.
        EXPECT_EQ(r.result == 0, !c.readOnlyAfter)
            << "removal gave " << r.result << " " << errnoText(r.error);
    }
}

TEST(FileCalls, ZeroByteWriteSetsTheEndAtThePosition) {
    struct Case {
        const char* name;
        LONG position;
    };
    const Case cases[] = {
        {"at the start: empties", 0},
        {"inside: cuts", 4},
        {"at the end: no change", 10},
        {"past the end: extends with zeros", 25},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + ", position " + std::to_string(c.position));
        TempDir dir;
        const std::string path = dir.path("end.bin");
        writeFile(path, patternBytes(10));
        Held h(path, OF_READWRITE | OF_SHARE_EXCLUSIVE);
        ASSERT_TRUE(h.ok());
        // Seeking to 25 in a 10-byte file succeeds without growing it; the zero-byte write below
        // does that.
        ASSERT_EQ(_llseek(h.get(), c.position, FILE_BEGIN), c.position);
        // With a count of 0 there is nothing to read from the buffer, so a null pointer must be
        // accepted.
        EXPECT_EQ(_lwrite(h.get(), nullptr, 0), 0u);
        // Has to come before the size check, whose seek to the end moves the position.
        EXPECT_EQ(positionOf(h.get()), c.position) << "the position moved";
        EXPECT_EQ(_llseek(h.get(), 0, FILE_END), c.position) << "file size";
        h.close();

        std::vector<uint8_t> want = patternBytes(10);
        // Covers both directions: position 4 keeps the first 4 bytes, and position 25 appends 15
        // zeros to the 10.
        want.resize(size_t(c.position), 0);
        EXPECT_EQ(readFile(path), want);
    }
}

TEST(FileCalls, ReadAnswersWhatIsLeftAndZeroAtTheEnd) {
    struct Case {
        const char* name;
        LONG position;
        UINT count;
        UINT want;
    };
    const Case cases[] = {
        {"inside", 3, 5, 5},
        {"short at the end", 16, 10, 4},
        {"at the end", 20, 10, 0},
        {"past the end", 30, 1, 0},
        {"nothing asked", 3, 0, 0},
    };
    const std::vector<uint8_t> content = patternBytes(20);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + ": position " + std::to_string(c.position) +
                     ", count " + std::to_string(c.count));
        TempDir dir;
        const std::string path = dir.path("read.bin");
        writeFile(path, content);
        Held h(path, OF_READ | OF_SHARE_EXCLUSIVE);
        ASSERT_TRUE(h.ok());
        ASSERT_EQ(_llseek(h.get(), c.position, FILE_BEGIN), c.position);
        // One guard byte beyond the count keeps buffer[c.want] in range even when the read is
        // filled completely, and gives the zero-count row a real buffer.
        std::vector<uint8_t> buffer(c.count + 1, 0xEE);
        const UINT got = _lread(h.get(), buffer.data(), c.count);
        EXPECT_EQ(got, c.want);
        // Skipping empty answers also keeps the pointer arithmetic valid: position 30 lies outside
        // the 20 bytes of `content`.
        if (got == c.want && c.want != 0) {
            EXPECT_EQ(std::memcmp(buffer.data(), content.data() + c.position, c.want), 0)
                << "bytes differ";
        }
        EXPECT_EQ(buffer[c.want], 0xEE) << "a byte past the answer was stored";
        // The position advances by the bytes delivered, not those asked for: 16 plus 4 gives 20,
        // while a read at 30 leaves it at 30.
        EXPECT_EQ(positionOf(h.get()), c.position + LONG(c.want)) << "position after the read";
    }
}

TEST(FileCalls, SeekAnswersTheNewPositionOrFails) {
    struct Case {
        const char* name;
        LONG start;
        LONG offset;
        int origin;
        LONG want;          // the answer
        LONG wantPosition;  // where the file is afterwards
    };
    const LONG failed = HFILE_ERROR;
    // 0x80000000 as a signed 32-bit value, -2147483648, worked out in 64 bits because the positive
    // number does not fit a LONG.
    const LONG at2G = LONG(int64_t(0x80000000) - int64_t(0x100000000));
    // The file has 10 bytes, so -2 from the end is 8 and -11 is one before the start. In the last
    // row 0x7FFFFFFF twice makes 0xFFFFFFFE, which reads as -2; one byte further would read as -1,
    // the same as a failure.
    const Case cases[] = {
        {"from the start", 7, 5, FILE_BEGIN, 5, 5},
        {"forward from here", 5, 3, FILE_CURRENT, 8, 8},
        {"back to the start", 5, -5, FILE_CURRENT, 0, 0},
        {"back from the end", 0, -2, FILE_END, 8, 8},
        {"past the end", 0, 6, FILE_END, 16, 16},
        {"before the start from the start", 5, -1, FILE_BEGIN, failed, 5},
        {"before the start from here", 5, -6, FILE_CURRENT, failed, 5},
        {"before the start from the end", 5, -11, FILE_END, failed, 5},
        {"unknown origin", 5, 0, 3, failed, 5},
        {"to 2 GiB - 1", 0, 0x7FFFFFFF, FILE_BEGIN, 0x7FFFFFFF, 0x7FFFFFFF},
        // Positions of 2 GiB and more come back as their low 32 bits.
        {"to 2 GiB", 0x7FFFFFFF, 1, FILE_CURRENT, at2G, at2G},
        {"to 4 GiB - 2", 0x7FFFFFFF, 0x7FFFFFFF, FILE_CURRENT, -2, -2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + ": start " + std::to_string(c.start) + ", offset " +
                     std::to_string(c.offset) + ", origin " + std::to_string(c.origin));
        TempDir dir;
        const std::string path = dir.path("seek.bin");
        writeFile(path, patternBytes(10));
        Held h(path, OF_READ | OF_SHARE_EXCLUSIVE);
        ASSERT_TRUE(h.ok());
        ASSERT_EQ(_llseek(h.get(), c.start, FILE_BEGIN), c.start);
        EXPECT_EQ(_llseek(h.get(), c.offset, c.origin), c.want);
        // Checked apart from the answer because a failed seek must leave the position at `start`.
        EXPECT_EQ(positionOf(h.get()), c.wantPosition);
        uint8_t byte = 0;
        // A negative wantPosition is a position of 2 GiB or more, so it too lies past the 10
        // bytes.
        if (c.wantPosition >= 10 || c.wantPosition < 0) {
            EXPECT_EQ(_lread(h.get(), &byte, 1), 0u) << "a read past the end";
        }
    }
}

TEST(FileCalls, InvalidHandlesFail) {
    TempDir dir;
    const std::string path = dir.path("closed.bin");
    writeFile(path, patternBytes(10));
    HFILE closed = _lopen(path.c_str(), OF_READWRITE | OF_SHARE_EXCLUSIVE);
    ASSERT_NE(closed, HFILE_ERROR);
    // No file is opened between this close and the loop, since a new handle could be given the
    // same value and make the "closed" row valid again.
    ASSERT_EQ(_lclose(closed), 0);

    struct Case {
        const char* name;
        HFILE handle;
        bool closeFails;
    };
#ifdef _WIN32
    // kernel32 takes -1 for the process's own pseudo-handle, and "closing"
    // that succeeds; the module never closes a record holding -1.
    const bool closingMinusOneFails = false;
#else
    const bool closingMinusOneFails = true;
#endif
    const Case cases[] = {
        {"zero", 0, true},
        {"HFILE_ERROR", HFILE_ERROR, closingMinusOneFails},
        {"closed", closed, true},
    };
    const UINT failed = UINT(HFILE_ERROR);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " (" + std::to_string(c.handle) + ")");
        uint8_t byte = 0;
        EXPECT_EQ(_lread(c.handle, &byte, 1), failed);
        EXPECT_EQ(_lwrite(c.handle, "x", 1), failed);
        // Having nothing to write must not lead to an answer of 0 before the handle is checked.
        EXPECT_EQ(_lwrite(c.handle, "", 0), failed);
        EXPECT_EQ(_llseek(c.handle, 0, FILE_BEGIN), HFILE_ERROR);
        // Where closeFails is false the close is not tried at all, rather than checked for
        // success.
        if (c.closeFails) {
            EXPECT_EQ(_lclose(c.handle), HFILE_ERROR);
        }
    }
    EXPECT_EQ(readFile(path), patternBytes(10)) << "the file changed";
}

// The stand-in's handles are its own table's values: a stale handle whose
// slot was reused, or a raw descriptor number, names nothing. (kernel32
// reuses handle values, so this holds for the stand-in only.)
TEST(FileCalls, StandInHandlesAreNeverDescriptorsOrReused) {
    STAND_IN_ONLY("kernel32 reuses handle values and has no descriptors");
#ifndef _WIN32
    // Left out on Windows because open, close and O_CLOEXEC come from the POSIX headers, which are
    // included only elsewhere.
    TempDir dir;
    const std::string first = dir.path("first.bin");
    const std::string second = dir.path("second.bin");
    writeFile(first, patternBytes(10));
    writeFile(second, patternBytes(10, 100));

    const HFILE stale = _lopen(first.c_str(), OF_READWRITE | OF_SHARE_EXCLUSIVE);
    ASSERT_NE(stale, HFILE_ERROR);
    ASSERT_EQ(_lclose(stale), 0);
    // Opened after the first handle was closed, so the freed slot is available for reuse. The new
    // handle must still differ from the stale one.
    Held current(second, OF_READWRITE | OF_SHARE_EXCLUSIVE);
    ASSERT_TRUE(current.ok());
    // A live, writable descriptor on the first file: a call that mistook the number for a handle
    // would find a real file to act on.
    const int fd = open(first.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(fd, 0);

    const HFILE candidates[] = {stale, HFILE(fd)};
    for (const HFILE h : candidates) {
        SCOPED_TRACE("handle " + std::to_string(h) + " (descriptor " + std::to_string(fd) +
                     ", stale " + std::to_string(stale) + ", live " +
                     std::to_string(current.get()) + ")");
        EXPECT_NE(h, current.get());
        uint8_t byte = 0;
        EXPECT_EQ(_lread(h, &byte, 1), UINT(HFILE_ERROR));
        // If it got through to the first file at position 0 this would empty it, which the
        // comparison at the end would show.
        EXPECT_EQ(_lwrite(h, "", 0), UINT(HFILE_ERROR));
        EXPECT_EQ(_lclose(h), HFILE_ERROR);
    }
    close(fd);
    current.close();
    EXPECT_EQ(readFile(first), patternBytes(10));
    EXPECT_EQ(readFile(second), patternBytes(10, 100));
#endif
}

// A read-only file (by its mode bits) opens for reading only, also for
// root, as on Windows. (Wine running as root lets the write access through.)
TEST(FileCalls, StandInReadOnlyFileOpensForReadingOnly) {
    STAND_IN_ONLY("Wine under root opens read-only files for writing");
    struct Case {
        int how;
        bool opens;
    };
    // A mode that includes writing fails as a whole; OF_READWRITE does not fall back to reading
    // alone. The _lcreat row also requires the refusal to come before the file is emptied.
    const Case cases[] = {
        {OF_READ | OF_SHARE_EXCLUSIVE, true},
        {OF_WRITE | OF_SHARE_EXCLUSIVE, false},
        {OF_READWRITE, false},
        {VIA_LCREAT, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(openText(c.how));
        TempDir dir;
        const std::string path = dir.path("readonly.bin");
        writeFile(path, patternBytes(10));
        makeReadOnly(path);
        Held h(path, c.how);
        EXPECT_EQ(h.ok(), c.opens);
        h.close();
        EXPECT_EQ(readFile(path), patternBytes(10)) << "the file changed";
    }
}

// The model test on a new file opened as `how`.
void callSequenceAgreesWithAFileModel(int how) {
    TempDir dir;
    const std::string path = dir.path("model.bin");
    // Nothing has made the file yet, so `how` must create it and allow both reading and writing.
    Held h(path, how);
    ASSERT_TRUE(h.ok());

    // `model` holds the expected bytes and `position` the expected offset. The offset is never
    // negative but may lie beyond model.size() after a seek.
    std::vector<uint8_t> model;
    int64_t position = 0;
    // The fixed seed makes every run the same, so a failing step number can be reproduced. Each
    // draw advances the one sequence, so adding or removing a call to next() changes all later
    // steps.
    uint32_t seed = 12345;
    auto next = [&seed](uint32_t below) {
        seed = seed * 1103515245u + 12345u;
        // Drops the low 8 bits, which repeat after short cycles in a generator that wraps at a
        // power of two.
        return (seed >> 8) % below;
    };
    for (int step = 0; step < 600; ++step) {
        const uint32_t op = next(4);
        std::string what;
        if (op == 0) {  // write 1..40 bytes
            const UINT n = 1 + next(40);
            const std::vector<uint8_t> data = patternBytes(n, uint8_t(step));
            what = "write " + std::to_string(n);
            const UINT got = _lwrite(h.get(), reinterpret_cast<const char*>(data.data()), n);
            // Must grow before the copy. Writing 3 bytes at 25 into a 10-byte model makes it 28
            // long, with zeros from 10 to 24, as a file fills a gap.
            if (model.size() < size_t(position + n)) model.resize(size_t(position + n), 0);
            std::memcpy(model.data() + position, data.data(), n);
            position += n;
            ASSERT_EQ(got, n) << "step " << step << ": " << what;
        } else if (op == 1) {  // read 0..49 bytes
            const UINT n = next(50);
            what = "read " + std::to_string(n);
            std::vector<uint8_t> buffer(n + 1, 0);
            const UINT got = _lread(h.get(), buffer.data(), n);
            const int64_t left = int64_t(model.size()) - position;
            // What is left, limited to 0..n: with 30 bytes, a read of 10 at 25 gets 5, and one at
            // 40 gets 0 because `left` is -10.
            const UINT want = left <= 0 ? 0 : UINT(left < int64_t(n) ? left : int64_t(n));
            ASSERT_EQ(got, want) << "step " << step << ": " << what << " at " << position;
            ASSERT_EQ(std::memcmp(buffer.data(), model.data() + position, want), 0)
                << "step " << step << ": " << what << " at " << position;
            position += want;
        } else if (op == 2) {  // seek to -5..99 from one of the origins
            const int origin = int(next(3));
            // The target is drawn first and the offset derived from it, so the position stays
            // small whatever the origin. Target 20 from the end of a 50-byte file gives offset
            // -30. Targets below 0 are there to make the seek fail.
            const int64_t target = int64_t(next(105)) - 5;
            const int64_t base = origin == FILE_BEGIN ? 0
                                 : origin == FILE_CURRENT ? position
                                                          : int64_t(model.size());
            const LONG offset = LONG(target - base);
            what = "seek " + std::to_string(offset) + " origin " + std::to_string(origin);
            const LONG got = _llseek(h.get(), offset, origin);
            const LONG want = target < 0 ? HFILE_ERROR : LONG(target);
            ASSERT_EQ(got, want) << "step " << step << ": " << what << " from " << position;
            // A refused seek leaves the model's position alone, as it must the file's.
            if (target >= 0) position = target;
        } else if (next(4) == 0) {  // now and then: end the file here
            what = "write 0";
            ASSERT_EQ(_lwrite(h.get(), "", 0), 0u) << "step " << step << " at " << position;
            // Cuts the model or extends it with zeros, whichever side of the end the position is
            // on.
            model.resize(size_t(position), 0);
        }
    }
    ASSERT_EQ(h.close(), 0);
    // Compares the whole file, including bytes that no read in the sequence happened to cover.
    EXPECT_EQ(readFile(path), model);
}

// A long fixed sequence of reads, writes, zero-byte writes and seeks, each
// answer compared with a vector-and-position model of the file, on a
// handle of _lcreat and on one of CreateFileA.
TEST(FileCalls, CallSequenceAgreesWithAFileModel) {
    // A failed ASSERT in the helper returns from the helper only, so the second kind of handle
    // still gets its run.
    for (const int how : {VIA_LCREAT, viaCreateFile(GENERIC_READ | GENERIC_WRITE, 0, CREATE_NEW)}) {
        SCOPED_TRACE(openText(how));
        callSequenceAgreesWithAFileModel(how);
    }
}

}  // namespace
