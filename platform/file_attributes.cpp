// SPDX-License-Identifier: MIT
// file_attributes.cpp - GetFileAttributesA from stat(): a folder or a file
// (FILE_ATTRIBUTE_ARCHIVE, which kernel32 gives a plain file), read-only
// when no write permission bit is set for anyone, as the stand-in's other
// calls judge it. INVALID_FILE_ATTRIBUTES when nothing is at the path.
#include "platform_internal.h"

#include <sys/stat.h>

using namespace platform;

DWORD GetFileAttributesA(LPCSTR path)
{
    if (path == nullptr) return INVALID_FILE_ATTRIBUTES;
    struct stat64 st;
    if (stat64(path, &st) != 0) return INVALID_FILE_ATTRIBUTES;
    DWORD attributes = S_ISDIR(st.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_ARCHIVE;
    if (modeIsReadOnly(st.st_mode)) attributes |= FILE_ATTRIBUTE_READONLY;
    return attributes;
}
