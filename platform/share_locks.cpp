// SPDX-License-Identifier: MIT
// share_locks.cpp - how a handle's share mode binds other processes.
//
// Within the process the HFILE table decides (handle_table.cpp). Across
// processes every open of the stand-in takes two kinds of lock on its own
// open file description:
// - a flock: exclusive for an open that shares nothing, shared otherwise.
//   Removal and replacement look for it to tell that someone holds the file.
// - for writing against denying writes, OFD byte-range locks far past any
//   data (they are advisory and never touch a read or a write): an open with
//   write access write-locks one byte of its own, named by its process and
//   descriptor, inside the deny-write range; a read open that denies writing
//   read-locks that whole range, and a write open that denies writing
//   write-locks it. Writers that share writing never meet each other, nor
//   do deny-write readers; each kind is refused while the other is there, a
//   deny-write writer while either is, as on Windows, in one atomic step
//   each. (A read lock needs a readable descriptor and a write lock a
//   writable one: each open takes only the kind its access allows.)
// Denying reading binds the process's own opens only: a reader may hold a
// read-only descriptor, and no lock such a descriptor can take would meet
// another read-only one's.
#include "platform_internal.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace platform {
namespace {

// The deny-write range: 2^42 bytes from 2^50, one byte for every process id
// (below 2^22) and descriptor (below 2^20).
constexpr int64_t DENY_WRITE_BASE = int64_t(1) << 50;
constexpr int64_t DENY_WRITE_LENGTH = int64_t(1) << 42;
constexpr int FD_BITS = 20;

int64_t writerByte(int fd)
{
    const int64_t process = int64_t(uint32_t(getpid())) & ((int64_t(1) << 22) - 1);
    const int64_t descriptor = int64_t(uint32_t(fd)) & ((int64_t(1) << FD_BITS) - 1);
    return DENY_WRITE_BASE + ((process << FD_BITS) | descriptor);
}

bool rangeLock(int fd, short type, int64_t start, int64_t length)
{
    struct flock64 lock = {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = start;
    lock.l_len = length;
    return fcntl64(fd, F_OFD_SETLK, &lock) == 0;
}

}  // namespace

bool takeShareLocks(int fd, FileAccess access, FileShare share)
{
    const bool exclusive = !share.read && !share.write;
    if (flock(fd, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0) return false;
    // An exclusive flock already keeps every other process out.
    if (exclusive) return true;
    if (access.write && !share.write) return rangeLock(fd, F_WRLCK, DENY_WRITE_BASE, DENY_WRITE_LENGTH);
    if (access.write) return rangeLock(fd, F_WRLCK, writerByte(fd), 1);
    if (!share.write) return rangeLock(fd, F_RDLCK, DENY_WRITE_BASE, DENY_WRITE_LENGTH);
    return true;
}

// Locks go with the open file description, which may outlive the
// descriptor (a child forked meanwhile, a process reading /proc/<pid>/fd):
// they are given up here, at once, before the descriptor closes.
int closeUnlocked(int fd)
{
    rangeLock(fd, F_UNLCK, DENY_WRITE_BASE, DENY_WRITE_LENGTH);
    flock(fd, LOCK_UN);
    return close(fd);
}

bool lockedElsewhere(const char* path)
{
    const int fd = open64(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return false;
    const bool locked = flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    closeUnlocked(fd);
    return locked;
}

}  // namespace platform
