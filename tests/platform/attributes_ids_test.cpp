// SPDX-License-Identifier: MIT
// attributes_ids_test.cpp - GetFileAttributesA for the bits the module
// reads (a folder, a read-only file, nothing at the path), and the process
// and thread ids that name the module's temporary files.
#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "platform_helpers.h"

#ifdef _WIN32
#include <process.h>
#else
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace {

// Checks attributes against paths set up in temporary folders, then the ids against sources of
// their own: the C library, a second live thread and, on Linux, a forked child. The tests share no
// state. The thread and fork tests bring the other side's ids back through a promise and a pipe,
// so the main thread makes every comparison itself.
TEST(FileAttributes, FolderReadOnlyAndMissing) {
    enum class Setup { FILE, READ_ONLY_FILE, FOLDER };
    struct Case {
        const char* name;
        Setup setup;
        bool folder;
        bool readOnly;
    };
    const Case cases[] = {
        {"file", Setup::FILE, false, false},
        {"read-only file", Setup::READ_ONLY_FILE, false, true},
        {"folder", Setup::FOLDER, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string path = dir.path("probed");
        if (c.setup == Setup::FOLDER) {
            makeFolder(path);
        } else {
            writeFile(path, patternBytes(4));
        }
        if (c.setup == Setup::READ_ONLY_FILE) makeReadOnly(path);
        const DWORD attributes = GetFileAttributesA(path.c_str());
        // INVALID_FILE_ATTRIBUTES has all bits set, so a failed query would pass the folder test
        // below; the case must stop here.
        ASSERT_NE(attributes, INVALID_FILE_ATTRIBUTES);
        // Each bit is masked out by itself, since a file may carry other attributes that these
        // cases do not set.
        EXPECT_EQ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0, c.folder) << "attributes " << attributes;
        EXPECT_EQ((attributes & FILE_ATTRIBUTE_READONLY) != 0, c.readOnly) << "attributes " << attributes;
    }

    TempDir dir;
    EXPECT_EQ(GetFileAttributesA(dir.path("missing.bin").c_str()), INVALID_FILE_ATTRIBUTES);
    // Here the parent folder is missing too; the answer must be the same as for a missing file in
    // a folder that exists.
    EXPECT_EQ(GetFileAttributesA((dir.path("nofolder") + "/missing.bin").c_str()), INVALID_FILE_ATTRIBUTES);
}

int cLibraryProcessId() {
#ifdef _WIN32
    return _getpid();
#else
    return getpid();
#endif
}

TEST(ProcessIds, ProcessIdIsTheCLibrarysAndNotZero) {
    EXPECT_NE(GetCurrentProcessId(), 0u);
    EXPECT_EQ(GetCurrentProcessId(), DWORD(cLibraryProcessId()));
}

// Two threads alive at once have different ids, each the same on every
// call.
TEST(ProcessIds, ThreadIdsDifferBetweenLiveThreads) {
    const DWORD mine = GetCurrentThreadId();
    EXPECT_NE(mine, 0u);
    EXPECT_EQ(GetCurrentThreadId(), mine);

    std::promise<DWORD> otherId;
    std::promise<void> done;
    std::shared_future<void> finished = done.get_future().share();
    DWORD otherAgain = 0;
    std::thread other([&otherId, &otherAgain, finished] {
        otherId.set_value(GetCurrentThreadId());
        finished.wait();  // alive until the main thread has compared
        otherAgain = GetCurrentThreadId();
    });
    const DWORD theirs = otherId.get_future().get();
    EXPECT_NE(theirs, 0u);
    // EXPECT, not ASSERT, up to the join: returning early would destroy a joinable std::thread,
    // which terminates the program.
    EXPECT_NE(theirs, mine) << "two live threads share an id";
    EXPECT_EQ(GetCurrentThreadId(), mine);
    // Must come before the join, as the other thread waits for it. The join then makes the plain
    // variable otherAgain readable here without a lock.
    done.set_value();
    other.join();
    EXPECT_EQ(otherAgain, theirs) << "a thread's id changed";
}

// A forked child answers its own id, not its parent's.
TEST(ProcessIds, StandInChildHasItsOwnId) {
    STAND_IN_ONLY("fork() is Linux's");
#ifndef _WIN32
    int ids[2];
    ASSERT_EQ(pipe(ids), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(ids[0]);
        const DWORD answers[2] = {GetCurrentProcessId(), GetCurrentThreadId()};
        // _exit keeps the child from running the test program's destructors and exit handlers,
        // which belong to the parent.
        _exit(write(ids[1], answers, sizeof answers) == ssize_t(sizeof answers) ? 0 : 1);
    }
    // With the parent's write end closed, a child that dies before writing gives the read
    // end-of-file instead of a hang.
    close(ids[1]);
    DWORD answers[2] = {};
    EXPECT_EQ(read(ids[0], answers, sizeof answers), ssize_t(sizeof answers));
    close(ids[0]);
    int status = 0;
    EXPECT_EQ(waitpid(child, &status, 0), child);
    EXPECT_EQ(answers[0], DWORD(child));
    EXPECT_NE(answers[0], GetCurrentProcessId());
    EXPECT_NE(answers[1], GetCurrentThreadId());
#endif
}

}  // namespace
