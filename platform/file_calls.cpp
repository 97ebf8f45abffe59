// SPDX-License-Identifier: MIT
// file_calls.cpp - _lopen, _lcreat, CreateFileA, _lclose, _lread, _lwrite,
// _llseek and FlushFileBuffers.
//
// Each call looks its handle up in the HFILE table (handle_table.cpp) and
// fails with HFILE_ERROR for 0, closed, stale or foreign handles and for an
// access the handle was not opened with. CreateFileA's handles are handles
// of the same table, so the _l calls take them cast, as kernel32's do.
// Share modes are kept twice: among the process's own opens by the table's
// share check, and against other processes by the locks of share_locks.cpp,
// which each open takes on its own open file description and gives up
// (closeUnlocked) before the descriptor goes. Removal is in file_removal.cpp,
// replacement in file_moves.cpp, the failure hooks in fault_hooks.cpp.
#include "platform_internal.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace platform;

namespace {

// The largest position _llseek can reach: its result is the position's
// low 32 bits as a LONG (so 2 GiB and up read as negative, and 0xFFFFFFFF
// as HFILE_ERROR, as with kernel32); a position beyond 32 bits fails.
constexpr int64_t MAX_POSITION = 0xFFFFFFFF;
// One read() or write() moves at most this much, well inside ssize_t.
constexpr UINT MAX_CHUNK = 0x40000000u;
// What a new file gets before the umask: read-write, or read-only when
// _lcreat asks for the read-only attribute (1).
constexpr mode_t NEW_FILE_MODE = 0666;
constexpr mode_t NEW_READONLY_MODE = 0444;
constexpr int LCREAT_READONLY = 1;

// What an open does when the file is there, and when it is not.
enum class Creation {
    EXISTING_ONLY,     // open it; fail
    ALWAYS_EMPTY,      // open and cut it to 0 bytes; create it
    NEW_ONLY,          // fail; create it
    EXISTING_OR_NEW,   // open it; create it
    EXISTING_EMPTIED,  // open and cut it to 0 bytes; fail
};

bool createsMissing(Creation creation)
{
    return creation == Creation::ALWAYS_EMPTY || creation == Creation::NEW_ONLY ||
           creation == Creation::EXISTING_OR_NEW;
}

bool truncatesExisting(Creation creation)
{
    return creation == Creation::ALWAYS_EMPTY || creation == Creation::EXISTING_EMPTIED;
}

int openFlags(FileAccess access)
{
    const int base = O_CLOEXEC | O_NOCTTY;
    if (access.read && access.write) return base | O_RDWR;
    if (access.write) return base | O_WRONLY;
    return base | O_RDONLY;
}

// Opens (or creates) and registers the file. The share lock is taken
// before anything changes the file: _lcreat of a file another handle holds
// exclusively leaves it as it was.
HFILE openShared(const char* path, FileAccess access, FileShare share, Creation creation, bool readOnlyNew)
{
    if (path == nullptr) return HFILE_ERROR;
    TableGuard guard;
    if (!tableHasRoom()) return HFILE_ERROR;

    bool created = false;
    const mode_t newMode = readOnlyNew ? NEW_READONLY_MODE : NEW_FILE_MODE;
    int fd = -1;
    if (creation == Creation::NEW_ONLY) {
        // O_EXCL: never a file that is there, nor one a link names.
        fd = open64(path, openFlags(access) | O_CREAT | O_EXCL, newMode);
        created = fd >= 0;
    } else {
        fd = open64(path, openFlags(access));
        if (fd < 0 && errno == ENOENT && createsMissing(creation)) {
            fd = open64(path, openFlags(access) | O_CREAT | O_EXCL, newMode);
            created = fd >= 0;
        }
    }
    if (fd < 0) return HFILE_ERROR;

    struct stat64 st;
    bool ok = fstat64(fd, &st) == 0 && !S_ISDIR(st.st_mode);
    if (ok && access.write && !created && modeIsReadOnly(st.st_mode)) ok = false;
    const FileId id{uint64_t(st.st_dev), uint64_t(st.st_ino)};
    if (ok) ok = shareAllows(id, access, share);
    if (ok) ok = takeShareLocks(fd, access, share);
    if (ok && truncatesExisting(creation) && !created) {
        ok = access.write && ftruncate64(fd, 0) == 0;
        if (ok && readOnlyNew) ok = fchmod(fd, st.st_mode & 07555) == 0;
    }
    if (!ok) {
        closeUnlocked(fd);
        // A file made for this open goes again with it.
        if (created) unlink(path);
        return HFILE_ERROR;
    }
    const OpenFile file{fd, access, share, id};
    const int32_t handle = registerHandle(file);
    if (handle < 0) closeUnlocked(fd);
    return handle < 0 ? HFILE_ERROR : handle;
}

}  // namespace

HFILE _lopen(LPCSTR path, int flags)
{
    if (faultFires(FAULT_LOPEN)) return HFILE_ERROR;
    FileAccess access{};
    switch (flags & 0x3) {
    case OF_READ: access = {true, false}; break;
    case OF_WRITE: access = {false, true}; break;
    case OF_READWRITE: access = {true, true}; break;
    default: access = {false, false}; break;  // 3: opens, but can neither read nor write
    }
    FileShare share{};
    switch (flags & 0x70) {
    case OF_SHARE_COMPAT: share = {true, true}; break;
    case OF_SHARE_EXCLUSIVE: share = {false, false}; break;
    case OF_SHARE_DENY_WRITE: share = {true, false}; break;
    case OF_SHARE_DENY_READ: share = {false, true}; break;
    default: share = {true, true}; break;  // OF_SHARE_DENY_NONE, and 0x50 to 0x70 like it
    }
    return openShared(path, access, share, Creation::EXISTING_ONLY, false);
}

HFILE _lcreat(LPCSTR path, int attributes)
{
    return openShared(path, FileAccess{true, true}, FileShare{true, true}, Creation::ALWAYS_EMPTY,
                      (attributes & LCREAT_READONLY) != 0);
}

HANDLE CreateFileA(LPCSTR path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES, DWORD creation,
                   DWORD flagsAndAttributes, HANDLE)
{
    if (faultFires(FAULT_CREATEFILE)) return INVALID_HANDLE_VALUE;
    Creation how = Creation::EXISTING_ONLY;
    switch (creation) {
    case CREATE_NEW: how = Creation::NEW_ONLY; break;
    case CREATE_ALWAYS: how = Creation::ALWAYS_EMPTY; break;
    case OPEN_EXISTING: how = Creation::EXISTING_ONLY; break;
    case OPEN_ALWAYS: how = Creation::EXISTING_OR_NEW; break;
    case TRUNCATE_EXISTING: how = Creation::EXISTING_EMPTIED; break;
    default: return INVALID_HANDLE_VALUE;
    }
    const FileAccess wanted{(access & GENERIC_READ) != 0, (access & GENERIC_WRITE) != 0};
    const FileShare allowed{(share & FILE_SHARE_READ) != 0, (share & FILE_SHARE_WRITE) != 0};
    const bool readOnlyNew = (flagsAndAttributes & FILE_ATTRIBUTE_READONLY) != 0;
    const HFILE handle = openShared(path, wanted, allowed, how, readOnlyNew);
    return handle == HFILE_ERROR ? INVALID_HANDLE_VALUE : HANDLE(INT_PTR(handle));
}

// The handle is given up whatever close() reports: Linux releases the
// descriptor even when close() fails (a write lost on a network file system
// shows as EIO there). The failure is passed on.
HFILE _lclose(HFILE file)
{
    const bool fail = faultFires(FAULT_LCLOSE);
    TableGuard guard;
    const int fd = releaseHandle(file);
    if (fd < 0) return HFILE_ERROR;
    const bool closed = closeUnlocked(fd) == 0;
    return closed && !fail ? 0 : HFILE_ERROR;
}

UINT _lread(HFILE file, LPVOID buffer, UINT count)
{
    if (faultFires(FAULT_LREAD)) return UINT(HFILE_ERROR);
    TableGuard guard;
    const OpenFile* open = findFile(file);
    if (open == nullptr || !open->access.read) return UINT(HFILE_ERROR);
    if (buffer == nullptr && count != 0) return UINT(HFILE_ERROR);
    uint8_t* out = static_cast<uint8_t*>(buffer);
    UINT done = 0;
    while (done < count) {
        const UINT ask = count - done < MAX_CHUNK ? count - done : MAX_CHUNK;
        const ssize_t got = read(open->fd, out + done, ask);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return UINT(HFILE_ERROR);
        if (got == 0) break;  // end of file
        done += UINT(got);
    }
    return done;
}

UINT _lwrite(HFILE file, LPCCH buffer, UINT count)
{
    if (faultFires(FAULT_LWRITE)) return UINT(HFILE_ERROR);
    TableGuard guard;
    const OpenFile* open = findFile(file);
    if (open == nullptr || !open->access.write) return UINT(HFILE_ERROR);
    if (count == 0) {
        // A write of nothing sets the end of the file at the current
        // position, cutting the file or extending it with zeros.
        const off64_t here = lseek64(open->fd, 0, SEEK_CUR);
        if (here < 0 || ftruncate64(open->fd, here) != 0) return UINT(HFILE_ERROR);
        return 0;
    }
    if (buffer == nullptr) return UINT(HFILE_ERROR);
    UINT done = 0;
    while (done < count) {
        const UINT ask = count - done < MAX_CHUNK ? count - done : MAX_CHUNK;
        const ssize_t put = write(open->fd, buffer + done, ask);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return done != 0 ? done : UINT(HFILE_ERROR);  // disk full: short
        done += UINT(put);
    }
    return done;
}

BOOL FlushFileBuffers(HANDLE file)
{
    if (faultFires(FAULT_FLUSH)) return 0;
    TableGuard guard;
    const OpenFile* open = findFile(int32_t(INT_PTR(file)));
    if (open == nullptr || !open->access.write) return 0;
    int done = fsync(open->fd);
    while (done != 0 && errno == EINTR) done = fsync(open->fd);
    return done == 0 ? 1 : 0;
}

LONG _llseek(HFILE file, LONG offset, int origin)
{
    if (faultFires(FAULT_LLSEEK)) return HFILE_ERROR;
    TableGuard guard;
    const OpenFile* open = findFile(file);
    if (open == nullptr) return HFILE_ERROR;
    int64_t base = 0;
    switch (origin) {
    case FILE_BEGIN: base = 0; break;
    case FILE_CURRENT: base = lseek64(open->fd, 0, SEEK_CUR); break;
    case FILE_END: {
        struct stat64 st;
        base = fstat64(open->fd, &st) == 0 ? int64_t(st.st_size) : -1;
        break;
    }
    default: return HFILE_ERROR;
    }
    if (base < 0) return HFILE_ERROR;
    const int64_t target = base + int64_t(offset);
    if (target < 0 || target > MAX_POSITION) return HFILE_ERROR;
    if (lseek64(open->fd, off64_t(target), SEEK_SET) != off64_t(target)) return HFILE_ERROR;
    return LONG(uint32_t(target));
}
