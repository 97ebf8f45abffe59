// SPDX-License-Identifier: MIT
// share_modes_test.cpp - which opens of one file may coexist: a second open
// while the first lasts, for the share modes of _lopen, _lcreat and
// CreateFileA, in one process and (the stand-in) with the first open in
// another; what a refused open leaves of the file; and the stand-in's locks
// as other processes see them.
#include <gtest/gtest.h>

#include "platform_helpers.h"

namespace {

const int EXCL = OF_SHARE_EXCLUSIVE;
const int NONE = OF_SHARE_DENY_NONE;
const int DENY_W = OF_SHARE_DENY_WRITE;
const int DENY_R = OF_SHARE_DENY_READ;
const DWORD SHARE_RW = FILE_SHARE_READ | FILE_SHARE_WRITE;
const int CF_READ_DENYING_ALL = viaCreateFile(GENERIC_READ, 0, OPEN_EXISTING);
const int CF_READ_DENYING_WRITES = viaCreateFile(GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
const int CF_READ = viaCreateFile(GENERIC_READ, SHARE_RW, OPEN_EXISTING);
const int CF_WRITE = viaCreateFile(GENERIC_WRITE, SHARE_RW, OPEN_EXISTING);
const int CF_WRITE_SHARING_READS = viaCreateFile(GENERIC_WRITE, FILE_SHARE_READ, OPEN_EXISTING);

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
    {"two deny-write readers", OF_READ | DENY_W, OF_READ | DENY_W, true},
    {"writer beside deny-write reader", OF_READ | DENY_W, OF_WRITE, false},
    {"read-writer beside deny-write reader", OF_READ | DENY_W, OF_READWRITE, false},
    {"deny-none writer beside deny-write reader", OF_READ | DENY_W, OF_WRITE | NONE, false},
    {"deny-write read-writer beside deny-write reader", OF_READ | DENY_W, OF_READWRITE | DENY_W, false},
    {"_lcreat beside deny-write reader", OF_READ | DENY_W, VIA_LCREAT, false},
    {"deny-write reader after a writer", OF_READWRITE, OF_READ | DENY_W, false},
    {"deny-write reader after a compat writer", OF_WRITE, OF_READ | DENY_W, false},
    {"deny-write reader after a deny-none writer", OF_WRITE | NONE, OF_READ | DENY_W, false},
    {"deny-write reader after _lcreat", VIA_LCREAT, OF_READ | DENY_W, false},
    {"compat reader beside a compat writer", OF_WRITE, OF_READ, true},
    {"compat reader beside a deny-write writer", OF_WRITE | DENY_W, OF_READ, true},
    {"compat writer beside a deny-write writer", OF_WRITE | DENY_W, OF_WRITE, false},
    {"deny-write reader beside a deny-write writer", OF_WRITE | DENY_W, OF_READ | DENY_W, false},
    {"reader beside deny-read reader", OF_READ | DENY_R, OF_READ, false},
    {"deny-none writer beside deny-read reader", OF_READ | DENY_R, OF_WRITE | NONE, true},
    {"compat reader after _lcreat", VIA_LCREAT, OF_READ, true},
    {"exclusive after _lcreat", VIA_LCREAT, OF_READ | EXCL, false},
    {"_lcreat after compat reader", OF_READ, VIA_LCREAT, true},
    {"_lcreat after exclusive reader", OF_READ | EXCL, VIA_LCREAT, false},
    // CreateFileA's share modes bind _lopen's opens, and the other way.
    {"compat reader after CreateFileA sharing nothing", CF_READ_DENYING_ALL, OF_READ, false},
    {"compat reader after CreateFileA denying writes", CF_READ_DENYING_WRITES, OF_READ, true},
    {"writer after CreateFileA denying writes", CF_READ_DENYING_WRITES, OF_WRITE, false},
    {"compat writer after CreateFileA sharing all", CF_WRITE, OF_WRITE, true},
    {"compat reader after a CreateFileA writer sharing reads", CF_WRITE_SHARING_READS, OF_READ, true},
    {"compat writer after a CreateFileA writer sharing reads", CF_WRITE_SHARING_READS, OF_WRITE, false},
    {"deny-write reader after a CreateFileA writer", CF_WRITE, OF_READ | DENY_W, false},
    {"CreateFileA writer after a deny-write reader", OF_READ | DENY_W, CF_WRITE, false},
    {"CreateFileA reader after a deny-write reader", OF_READ | DENY_W, CF_READ, true},
    {"CreateFileA denying writes after a compat writer", OF_WRITE, CF_READ_DENYING_WRITES, false},
    {"CreateFileA reader after exclusive", OF_READ | EXCL, CF_READ, false},
};

// The file's bytes once the first open of a case has closed: _lcreat
// empties it, every other open leaves the 10 bytes it was made with.
std::vector<uint8_t> bytesAfter(int first) {
    return first == VIA_LCREAT ? std::vector<uint8_t>{} : patternBytes(10);
}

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
        if (!c.secondOpens) {
            EXPECT_EQ(readFile(path), bytesAfter(c.first)) << "a refused open changed the file";
        }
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
    {"CreateFileA reader denying writes", CF_READ_DENYING_WRITES, false},
    {"CreateFileA writer sharing all", CF_WRITE, true},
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

// The same table with the first open held by another process that uses
// the stand-in: a write open and a deny-write open refuse each other across
// processes too, in either order and whatever the writer's share mode.
// Deny-read binds only the process's own opens: a reader from another
// process cannot take a lock that a deny-read open would meet.
TEST(ShareModes, StandInBindsAnotherProcessLikeItsOwnOpens) {
    STAND_IN_ONLY("a forked child of the test program, using the stand-in");
#ifndef _WIN32
    for (const ShareCase& c : SHARE_CASES) {
        const bool deniesReadOnly = c.first != VIA_LCREAT && !isCreateFile(c.first) && (c.first & 0x70) == DENY_R;
        if (deniesReadOnly) continue;
        SCOPED_TRACE(std::string(c.name) + ": another process's " + openText(c.first) + ", then " +
                     openText(c.second));
        TempDir dir;
        const std::string path = dir.path("shared.bin");
        writeFile(path, patternBytes(10));

        ChildHolder first(path, c.first);
        ASSERT_TRUE(first.started());
        ASSERT_TRUE(first.opened());
        Held second(path, c.second);
        EXPECT_EQ(second.ok(), c.secondOpens) << "second open gave " << second.get();
        second.close();

        ASSERT_TRUE(first.release());
        if (!c.secondOpens) {
            EXPECT_EQ(readFile(path), bytesAfter(c.first)) << "a refused open changed the file";
        }
        Held afterwards(path, c.second);
        EXPECT_TRUE(afterwards.ok()) << "the second open still fails after the other process closed";
    }
#endif
}

// A closed handle holds nothing, even while something else still refers
// to the open file description it had: a child forked meanwhile here (a
// process reading /proc/<pid>/fd does the same for a moment, which under
// load made an exclusive reopen fail now and then). Its file opens
// exclusively, for writing and denying writes again, here and for another
// process, and can be removed.
TEST(ShareModes, ClosedHandleHoldsNothingWhileItsDescriptionLives) {
    STAND_IN_ONLY("the flock protocol is the stand-in's");
#ifndef _WIN32
    const int closedOpens[] = {OF_READ | OF_SHARE_EXCLUSIVE, OF_READ, VIA_LCREAT, OF_READ | DENY_W, OF_WRITE,
                               OF_WRITE | DENY_W, CF_WRITE};
    for (const int how : closedOpens) {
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

        for (const int reopen : {OF_READ | OF_SHARE_EXCLUSIVE, OF_READ | DENY_W, OF_WRITE}) {
            Held again(path, reopen);
            EXPECT_TRUE(again.ok()) << "the closed handle still holds its file against " << openText(reopen);
        }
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
