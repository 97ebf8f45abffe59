// SPDX-License-Identifier: MIT
// file_moves.cpp - MoveFileExA over rename(), refused where Windows refuses.
//
// rename() replaces a target in one step: whoever opens the path sees the
// old file or the new one, never a mix. Before it, what kernel32 refuses is
// refused here too (EACCES, or ENOENT for a missing source, EEXIST for a
// target that may not be replaced, EXDEV across file systems): a source or
// an existing target that any handle of the stand-in holds, or on which
// another process holds a flock; a read-only target (by its mode bits, so
// root is refused like everyone else); a folder as target. A folder as
// source is renamed, as kernel32 renames one, onto a name that is free.
#include "platform_internal.h"

#include <errno.h>
#include <stdio.h>
#include <sys/stat.h>

using namespace platform;

namespace {

bool heldHereOrElsewhere(const char* path, const struct stat64& st)
{
    if (S_ISLNK(st.st_mode)) return false;  // the link itself moves or goes
    return isHeldOpen(FileId{uint64_t(st.st_dev), uint64_t(st.st_ino)}) || lockedElsewhere(path);
}

// 0 when the file was moved, else the errno value that tells why not.
int movePath(const char* from, const char* to, DWORD flags)
{
    if (from == nullptr || to == nullptr) return EINVAL;
    TableGuard guard;
    struct stat64 source;
    if (lstat64(from, &source) != 0) return ENOENT;
    if (heldHereOrElsewhere(from, source)) return EACCES;

    struct stat64 target;
    if (lstat64(to, &target) == 0) {
        if ((flags & MOVEFILE_REPLACE_EXISTING) == 0) return EEXIST;
        if (S_ISDIR(target.st_mode) || S_ISDIR(source.st_mode)) return EACCES;
        if (!S_ISLNK(target.st_mode) && modeIsReadOnly(target.st_mode)) return EACCES;
        if (heldHereOrElsewhere(to, target)) return EACCES;
    } else if (errno != ENOENT) {
        return errno == ENOTDIR ? ENOENT : EACCES;
    }
    if (rename(from, to) != 0) return errno == EXDEV ? EXDEV : (errno == ENOENT ? ENOENT : EACCES);
    return 0;
}

}  // namespace

BOOL MoveFileExA(LPCSTR existing, LPCSTR replacement, DWORD flags)
{
    if (faultFires(FAULT_MOVEFILE)) {
        errno = EIO;
        return 0;
    }
    const int error = movePath(existing, replacement, flags);
    if (error != 0) {
        errno = error;
        return 0;
    }
    return 1;
}
