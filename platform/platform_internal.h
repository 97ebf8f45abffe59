// SPDX-License-Identifier: MIT
// platform_internal.h - what the stand-in's files share among themselves.
//
// The HFILE table (handle_table.cpp) owns every descriptor the stand-in
// opens; file_calls.cpp and file_removal.cpp reach files only through it.
// fault_hooks.cpp decides when a call is made to fail. Nothing here is
// exported: the library is built with hidden visibility.
#pragma once
#include <pthread.h>
#include <stdint.h>
#include <sys/file.h>
#include <sys/types.h>
#include <unistd.h>
#include "platform_faults.h"

namespace platform {

// How a handle may use its file, and what it lets other opens of the same
// file do while it lasts (the share mode).
struct FileAccess {
    bool read;
    bool write;
};
struct FileShare {
    bool read;   // other opens may read
    bool write;  // other opens may write
};

// Which file a handle holds, as stat64 names it.
struct FileId {
    uint64_t dev;
    uint64_t ino;
    bool operator==(const FileId&) const = default;
};

struct OpenFile {
    int fd;
    FileAccess access;
    FileShare share;
    FileId id;
};

// Holds a mutex for its lifetime: the one lock guard of the stand-in. Each
// file's tables have their own mutex.
class MutexGuard {
public:
    explicit MutexGuard(pthread_mutex_t& mutex) : mutex_(mutex) { pthread_mutex_lock(&mutex_); }
    ~MutexGuard() { pthread_mutex_unlock(&mutex_); }
    MutexGuard(const MutexGuard&) = delete;
    MutexGuard& operator=(const MutexGuard&) = delete;

private:
    pthread_mutex_t& mutex_;
};

// The HFILE table's lock (handle_table.cpp). Every lookup, insertion and the
// call that uses a found descriptor happen under one guard of it.
extern pthread_mutex_t tableMutex;
class TableGuard : public MutexGuard {
public:
    TableGuard() : MutexGuard(tableMutex) {}
};

// All of the following need a TableGuard in scope.
// The open file a handle names, or null for 0, closed, stale or foreign values.
OpenFile* findFile(int32_t handle);
// Whether a new open with this access and share may coexist with every open
// of the same file the table holds.
bool shareAllows(FileId id, FileAccess access, FileShare share);
bool isHeldOpen(FileId id);
bool tableHasRoom();
// Takes over fd; returns the new handle (never 0, never -1, never a value
// whose low 16 bits are all ones), or -1 when the table is full.
int32_t registerHandle(const OpenFile& file);
// Forgets the handle and returns the descriptor it held (-1 if none).
int releaseHandle(int32_t handle);

#ifdef BMP_FAULT_HOOKS
// The test build of the stand-in (bmpplatform_hooks): counts one call of the
// kind and says whether it is to fail.
bool faultFires(PlatformFaultKind kind);
// Local heap accounting, reset together with the fault hooks.
void localAccountingReset();
#else
// The stand-in as it is installed has no hooks: no call is made to fail.
inline bool faultFires(PlatformFaultKind)
{
    return false;
}
#endif

}  // namespace platform

namespace platform {
// A file counts as read-only when no write permission bit is set for anyone;
// judged from the mode alone, so that root is refused like everyone else.
inline bool modeIsReadOnly(mode_t mode)
{
    return (mode & 0222) == 0;
}
}  // namespace platform

namespace platform {
// Share locks for other processes (share_locks.cpp). takeShareLocks: on a
// descriptor just opened, false when another process's open refuses this
// one. closeUnlocked gives them up at once and closes the descriptor.
bool takeShareLocks(int fd, FileAccess access, FileShare share);
int closeUnlocked(int fd);
// Whether another open file description (of this process or another) holds
// a flock on the file: every open of the stand-in takes one.
bool lockedElsewhere(const char* path);
}  // namespace platform
