// SPDX-License-Identifier: MIT
// file_removal.cpp - DeleteFileA and platformRemove, the C library's remove()
// as it behaves on Windows.
//
// A file is refused (EACCES) while any handle of the stand-in holds it, in
// whatever mode, while another process holds a flock on it, when it is
// read-only by its mode bits (root included), and when the path names a
// folder. A missing file or a missing folder on the path is ENOENT.
// DeleteFileA leaves the reason in errno, which serves as its last error.
#include "platform_internal.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace platform;

namespace {

int missingOrRefused(int error)
{
    switch (error) {
    case ENOENT:
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP: return ENOENT;
    default: return EACCES;
    }
}

// 0 when the file was removed, else the errno value remove() reports.
int removePath(const char* path)
{
    if (path == nullptr) return EINVAL;
    TableGuard guard;
    struct stat64 st;
    if (lstat64(path, &st) != 0) return missingOrRefused(errno);
    if (S_ISDIR(st.st_mode)) return EACCES;
    if (!S_ISLNK(st.st_mode)) {
        if (modeIsReadOnly(st.st_mode)) return EACCES;
        if (isHeldOpen(FileId{uint64_t(st.st_dev), uint64_t(st.st_ino)})) return EACCES;
        if (lockedElsewhere(path)) return EACCES;
    }
    if (unlink(path) != 0) return missingOrRefused(errno);
    return 0;
}

}  // namespace

BOOL DeleteFileA(LPCSTR path)
{
    const int error = removePath(path);
    if (error != 0) {
        errno = error;
        return 0;
    }
    return 1;
}

int platformRemove(const char* path)
{
    return DeleteFileA(path) ? 0 : -1;
}
