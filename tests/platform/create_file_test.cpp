// SPDX-License-Identifier: MIT
// create_file_test.cpp - CreateFileA and FlushFileBuffers: what each
// disposition does to a file that is there and to one that is not,
// CREATE_NEW never touching what is at its path, and which handles flush.
// Its handle serving the _l calls is held in file_calls_test.cpp, its share
// modes in share_modes_test.cpp.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform_helpers.h"

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

// Opens files by an int that viaCreateFile makes from access, share mode and disposition, so that
// one table can also hold _lopen modes and VIA_LCREAT. The usual path is to prepare a file in a
// fresh temporary folder, open it, work on the handle with the _l calls, close it, and compare
// what is on disk with the bytes expected. Closing comes before reading back, as many of these
// opens share the file with nobody.
const DWORD SHARE_RW = FILE_SHARE_READ | FILE_SHARE_WRITE;

TEST(FileCreation, DispositionsOverAFileThatIsThereAndOneThatIsNot) {
    struct Case {
        const char* name;
        DWORD creation;
        bool opensExisting;
        bool emptiesExisting;
        bool createsMissing;
    };
    const Case cases[] = {
        {"CREATE_NEW", CREATE_NEW, false, false, true},
        {"CREATE_ALWAYS", CREATE_ALWAYS, true, true, true},
        {"OPEN_EXISTING", OPEN_EXISTING, true, false, false},
        {"OPEN_ALWAYS", OPEN_ALWAYS, true, false, true},
        {"TRUNCATE_EXISTING", TRUNCATE_EXISTING, true, true, false},
    };
    for (const Case& c : cases) {
        for (const bool exists : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (exists ? " of a file that is there" : " of a missing file"));
            TempDir dir;
            const std::string path = dir.path("disposed.bin");
            if (exists) writeFile(path, patternBytes(100));
            const int how = viaCreateFile(GENERIC_READ | GENERIC_WRITE, 0, c.creation);

            Held h(path, how);
            // Which column decides depends on whether the file was there: OPEN_ALWAYS opens either
            // way, CREATE_NEW only the missing file, TRUNCATE_EXISTING only the existing one.
            const bool wantOpen = exists ? c.opensExisting : c.createsMissing;
            ASSERT_EQ(h.ok(), wantOpen) << openText(how) << " gave " << h.get();
            // Starts as what the path held before the open, so a refused open is also checked for
            // having changed nothing: CREATE_NEW over the 100 bytes must leave all 100.
            std::vector<uint8_t> want = exists ? patternBytes(100) : std::vector<uint8_t>{};
            if (h.ok()) {
                if (exists && c.emptiesExisting) want.clear();
                // A seek to the end returns the file's size: 100 after OPEN_EXISTING, 0 after
                // CREATE_ALWAYS.
                EXPECT_EQ(_llseek(h.get(), 0, FILE_END), LONG(want.size())) << "size after the open";
                EXPECT_EQ(_llseek(h.get(), 0, FILE_BEGIN), 0);
                EXPECT_EQ(h.close(), 0);
            }
            EXPECT_EQ(fileExists(path), exists || wantOpen);
            // Also runs when no file is there, so it relies on readFile giving an empty vector for
            // a missing path.
            EXPECT_EQ(readFile(path), want);
        }
    }
}

// CREATE_NEW makes a file of the permissions any new file gets (not
// read-only, removable once closed), and never opens, empties or follows
// what is at its path.
TEST(FileCreation, CreateNewMakesAPlainFileAndNothingElse) {
    TempDir dir;
    const std::string path = dir.path("new.bin");
    const int how = viaCreateFile(GENERIC_WRITE, 0, CREATE_NEW);
    Held h(path, how);
    ASSERT_TRUE(h.ok());
    const std::vector<uint8_t> data = patternBytes(30, 5);
    EXPECT_EQ(_lwrite(h.get(), reinterpret_cast<const char*>(data.data()), 30), 30u);
    // Closed here so that the second CREATE_NEW below is refused because the name exists, not
    // because an exclusive handle is still open.
    ASSERT_EQ(h.close(), 0);
    EXPECT_EQ(readFile(path), data);
    const DWORD attributes = GetFileAttributesA(path.c_str());
    ASSERT_NE(attributes, INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY), 0u);
#ifndef _WIN32
    // umask can only be read by setting it, so the old value is put straight back by the next
    // line.
    const mode_t mask = umask(0);
    umask(mask);
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    // 07777 drops the file type bits from st_mode. With a umask of 022 the mode expected is 0666 &
    // ~022 = 0644.
    EXPECT_EQ(st.st_mode & 07777, 0666 & ~mask) << "the mode of a new file";
#endif

    // A second CREATE_NEW of the same name finds it there and leaves it.
    Held again(path, how);
    EXPECT_FALSE(again.ok());
    EXPECT_EQ(readFile(path), data) << "CREATE_NEW changed a file that was there";
    const Removal r = removeAsModule(path);
    EXPECT_EQ(r.error, 0) << "removal gave " << errnoText(r.error);
}

TEST(FileCreation, StandInCreateNewFollowsNoLink) {
    STAND_IN_ONLY("the test makes the link with symlink()");
#ifndef _WIN32
    TempDir dir;
    const std::string link = dir.path("link.bin");
    const std::string target = dir.path("target.bin");
    // The target is never created, so the link dangles; an open that followed it with leave to
    // create would make the target.
    ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
    Held h(link, viaCreateFile(GENERIC_WRITE, 0, CREATE_NEW));
    EXPECT_FALSE(h.ok()) << "CREATE_NEW opened through a dangling link";
    EXPECT_FALSE(fileExists(target)) << "CREATE_NEW made the link's target";
    struct stat st;
    // lstat looks at the link itself; stat would follow it and fail on the missing target.
    ASSERT_EQ(lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link was replaced";
#endif
}

TEST(FlushFileBuffers, WrittenHandlesFlushOthersFail) {
    struct Case {
        int how;
        bool flushes;
    };
    const Case cases[] = {
        {OF_READWRITE | OF_SHARE_EXCLUSIVE, true},
        {OF_WRITE, true},
        {VIA_LCREAT, true},
        {viaCreateFile(GENERIC_WRITE, 0, OPEN_EXISTING), true},
        {viaCreateFile(GENERIC_READ | GENERIC_WRITE, SHARE_RW, OPEN_EXISTING), true},
        {OF_READ, false},
        {OF_READ | OF_SHARE_DENY_WRITE, false},
        {viaCreateFile(GENERIC_READ, SHARE_RW, OPEN_EXISTING), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(openText(c.how));
        TempDir dir;
        const std::string path = dir.path("flushed.bin");
        writeFile(path, patternBytes(10));
        Held h(path, c.how);
        ASSERT_TRUE(h.ok());
        const bool writes = c.flushes;  // the handles that flush are the ones that write
        if (writes) {
            ASSERT_EQ(_llseek(h.get(), 0, FILE_BEGIN), 0);
            ASSERT_EQ(_lwrite(h.get(), "flushed", 7), 7u);
        }
        // The _l calls use an int handle and FlushFileBuffers a pointer-sized one; INT_PTR widens
        // the same number. Nonzero means success here, unlike _lclose, where 0 does.
        EXPECT_EQ(FlushFileBuffers(HANDLE(INT_PTR(h.get()))) != 0, c.flushes);
        EXPECT_EQ(h.close(), 0);
        std::vector<uint8_t> want = patternBytes(10);
        if (c.how == VIA_LCREAT) want.assign(7, 0);  // emptied, then the 7 bytes
        // Where the open kept the ten old bytes, only bytes 0 to 6 change and 7 to 9 keep the
        // pattern. After _lcreat the file is exactly these seven bytes.
        if (writes) std::copy_n("flushed", 7, want.begin());
        EXPECT_EQ(readFile(path), want);
    }
}

TEST(FlushFileBuffers, ClosedHandleFails) {
    TempDir dir;
    const std::string path = dir.path("closed.bin");
    // Kept as a plain HFILE so the number can still be passed on after the close. Nothing may be
    // opened between the close and the flush, or the number could name a new file.
    const HFILE h = createFileVia(path, viaCreateFile(GENERIC_WRITE, 0, CREATE_NEW));
    ASSERT_NE(h, HFILE_ERROR);
    ASSERT_EQ(_lwrite(h, "x", 1), 1u);
    ASSERT_EQ(_lclose(h), 0);
    EXPECT_EQ(FlushFileBuffers(HANDLE(INT_PTR(h))), 0) << "a closed handle flushed";
    EXPECT_EQ(FlushFileBuffers(HANDLE(nullptr)), 0) << "handle 0 flushed";
}

}  // namespace
