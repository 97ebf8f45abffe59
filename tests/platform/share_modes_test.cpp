// SPDX-License-Identifier: MIT
// share_modes_test.cpp - which opens of one file may coexist: a second open
// while the first lasts, for the share modes of _lopen and for _lcreat.
#include <gtest/gtest.h>

#include "platform_helpers.h"

namespace {

const int EXCL = OF_SHARE_EXCLUSIVE;
const int NONE = OF_SHARE_DENY_NONE;
const int DENY_W = OF_SHARE_DENY_WRITE;
const int DENY_R = OF_SHARE_DENY_READ;

struct ShareCase {
    const char* name;
    int first;
    int second;
    bool secondOpens;
};

const ShareCase SHARE_CASES[] = {
    {"two compat readers", OF_READ, OF_READ, true},
    {"two compat writers", OF_WRITE, OF_WRITE, true},
    {"deny-none beside compat read-write", OF_READ | NONE, OF_READWRITE, true},
    {"exclusive after deny-none", OF_READ | NONE, OF_READ | EXCL, false},
    {"compat after exclusive", OF_READ | EXCL, OF_READ, false},
    {"deny-none after exclusive", OF_READ | EXCL, OF_READ | NONE, false},
    {"exclusive after exclusive", OF_READ | EXCL, OF_READ | EXCL, false},
    {"module's read mode after a host's compat read", OF_READ, OF_READ | EXCL, false},
    {"module's write mode after a host's compat write", OF_WRITE, OF_WRITE | EXCL, false},
    {"module's read-write mode after exclusive write", OF_WRITE | EXCL, OF_READWRITE | EXCL, false},
    {"reader beside deny-write reader", OF_READ | DENY_W, OF_READ, true},
    {"writer beside deny-write reader", OF_READ | DENY_W, OF_WRITE, false},
    {"deny-write reader after a writer", OF_READWRITE, OF_READ | DENY_W, false},
    {"reader beside deny-read reader", OF_READ | DENY_R, OF_READ, false},
    {"deny-none writer beside deny-read reader", OF_READ | DENY_R, OF_WRITE | NONE, true},
    {"compat reader after _lcreat", VIA_LCREAT, OF_READ, true},
    {"exclusive after _lcreat", VIA_LCREAT, OF_READ | EXCL, false},
    {"_lcreat after compat reader", OF_READ, VIA_LCREAT, true},
    {"_lcreat after exclusive reader", OF_READ | EXCL, VIA_LCREAT, false},
};

TEST(ShareModes, SecondOpenWhileTheFirstLasts) {
    for (const ShareCase& c : SHARE_CASES) {
        SCOPED_TRACE(std::string(c.name) + ": first " + openText(c.first) + ", second " +
                     openText(c.second));
        TempDir dir;
        const std::string path = dir.path("shared.bin");
        writeFile(path, patternBytes(10));

        Held first(path, c.first);
        ASSERT_TRUE(first.ok());
        Held second(path, c.second);
        EXPECT_EQ(second.ok(), c.secondOpens) << "second open gave " << second.get();
        second.close();

        // The refusal lasts only as long as the first handle.
        ASSERT_EQ(first.close(), 0);
        Held afterwards(path, c.second);
        EXPECT_TRUE(afterwards.ok()) << "the second open still fails after the first closed";
    }
}

// _lcreat truncates only what it may open: a refused _lcreat leaves the
// file's bytes as they were.
struct CreateCase {
    const char* name;
    int holder;
    bool creates;
};

const CreateCase CREATE_CASES[] = {
    {"compat reader", OF_READ, true},
    {"compat writer", OF_WRITE, true},
    {"deny-none reader", OF_READ | NONE, true},
    {"deny-write reader", OF_READ | DENY_W, false},
    {"deny-read reader", OF_READ | DENY_R, false},
    {"exclusive reader", OF_READ | EXCL, false},
    {"exclusive read-write", OF_READWRITE | EXCL, false},
};

TEST(ShareModes, LcreatAgainstAHolder) {
    for (const CreateCase& c : CREATE_CASES) {
        SCOPED_TRACE(std::string("holder: ") + c.name + " (" + openText(c.holder) + ")");
        TempDir dir;
        const std::string path = dir.path("held.bin");
        const std::vector<uint8_t> before = patternBytes(10);
        writeFile(path, before);

        Held holder(path, c.holder);
        ASSERT_TRUE(holder.ok());
        Held created(path, VIA_LCREAT);
        EXPECT_EQ(created.ok(), c.creates) << "_lcreat gave " << created.get();
        created.close();
        holder.close();

        const std::vector<uint8_t> after = readFile(path);
        if (c.creates) {
            EXPECT_TRUE(after.empty()) << "have " << after.size() << " bytes, want 0";
        } else {
            EXPECT_EQ(after, before) << "a refused _lcreat changed the file";
        }
    }
}

}  // namespace

#ifndef _WIN32
#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace {

// Another process using the stand-in holds its file with a flock on its
// own open file description (exclusive for OF_SHARE_EXCLUSIVE, shared
// otherwise). A raw descriptor with such a lock stands in for it here.
TEST(ShareModes, StandInHonoursOtherProcessesLocks) {
    STAND_IN_ONLY("the flock protocol is the stand-in's");
#ifndef _WIN32
    struct Case {
        const char* name;
        int foreignLock;
        int how;
        bool opens;
    };
    const Case cases[] = {
        {"compat read beside a foreign shared lock", LOCK_SH, OF_READ, true},
        {"exclusive beside a foreign shared lock", LOCK_SH, OF_READ | OF_SHARE_EXCLUSIVE, false},
        {"compat read beside a foreign exclusive lock", LOCK_EX, OF_READ, false},
        {"_lcreat beside a foreign exclusive lock", LOCK_EX, VIA_LCREAT, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + ": " + openText(c.how));
        TempDir dir;
        const std::string path = dir.path("foreign.bin");
        writeFile(path, patternBytes(10));
        const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(flock(fd, c.foreignLock | LOCK_NB), 0);

        Held h(path, c.how);
        EXPECT_EQ(h.ok(), c.opens);
        h.close();
        const Removal r = removeAsModule(path);
        EXPECT_EQ(r.error, EACCES) << "removal of a foreign-held file gave " << errnoText(r.error);
        close(fd);
        EXPECT_EQ(readFile(path), patternBytes(10)) << "the file changed";
    }

    // And the other way: what a stand-in handle leaves for other processes.
    TempDir dir;
    const std::string path = dir.path("ours.bin");
    writeFile(path, patternBytes(10));
    for (const int how : {int(OF_READ), OF_READ | OF_SHARE_EXCLUSIVE}) {
        SCOPED_TRACE("held here as " + openText(how));
        Held h(path, how);
        ASSERT_TRUE(h.ok());
        const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        const bool exclusive = (how & 0x70) == OF_SHARE_EXCLUSIVE;
        EXPECT_EQ(flock(fd, LOCK_SH | LOCK_NB) == 0, !exclusive) << "a foreign shared lock";
        close(fd);
    }
#endif
}

// A closed handle holds nothing, even while something else still refers
// to the open file description it had: a child forked meanwhile here (a
// process reading /proc/<pid>/fd does the same for a moment, which under
// load made an exclusive reopen fail now and then). Its file opens
// exclusively again, here and for another process, and can be removed.
TEST(ShareModes, ClosedHandleHoldsNothingWhileItsDescriptionLives) {
    STAND_IN_ONLY("the flock protocol is the stand-in's");
#ifndef _WIN32
    for (const int how : {OF_READ | OF_SHARE_EXCLUSIVE, int(OF_READ), VIA_LCREAT}) {
        SCOPED_TRACE("closed after " + openText(how));
        TempDir dir;
        const std::string path = dir.path("closed.bin");
        writeFile(path, patternBytes(10));
        Held h(path, how);
        ASSERT_TRUE(h.ok());

        int gate[2];
        ASSERT_EQ(pipe(gate), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // Keeps the inherited descriptors until the parent is done.
            close(gate[1]);
            char byte;
            while (read(gate[0], &byte, 1) < 0 && errno == EINTR) {
            }
            _exit(0);
        }
        close(gate[0]);
        EXPECT_EQ(h.close(), 0);

        Held again(path, OF_READ | OF_SHARE_EXCLUSIVE);
        EXPECT_TRUE(again.ok()) << "the closed handle still holds its file";
        again.close();
        const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        EXPECT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0) << "another process is still locked out";
        close(fd);
        const Removal r = removeAsModule(path);
        EXPECT_EQ(r.error, 0) << "removal gave " << errnoText(r.error);

        close(gate[1]);
        int status = 0;
        EXPECT_EQ(waitpid(child, &status, 0), child);
    }
#endif
}

}  // namespace
