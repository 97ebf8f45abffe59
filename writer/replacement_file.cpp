// SPDX-License-Identifier: MIT
// replacement_file.cpp - the replacement file's name, its creation, and its
// move over the target. The process and thread ids keep saves of other
// processes and threads apart; the try counter, local to the call, steps
// past names left behind by a save that was killed (at most one each).
#include "writer/replacement_file.h"

#include <cstdio>

#include "bmp.h"
#include "fileio/file_ops.h"
#include "fileio/locked_record.h"

namespace {

// <target>.<pid>-<tid>-<try>.tmp into name (room for WORK_PATH_MAX
// characters and the NUL): its length, or -1 when it would not fit.
int32_t replacementName(const char* target, uint32_t targetLength, uint32_t attempt, char* name)
{
    const int written = std::snprintf(
        name, WORK_PATH_MAX + 1, "%s.%lu-%lu-%lu.tmp", target, static_cast<unsigned long>(GetCurrentProcessId()),
        static_cast<unsigned long>(GetCurrentThreadId()), static_cast<unsigned long>(attempt));
    if (written < 0 || uint32_t(written) > WORK_PATH_MAX || uint32_t(written) < targetLength) return -1;
    return written;
}

}  // namespace

ReplacementFile::~ReplacementFile()
{
    if (!created_ || moved_) return;
    fileClose(record());
    fileDelete(record());
}

int16_t ReplacementFile::create(HGLOBAL target)
{
    char targetPath[WORK_PATH_MAX + 1];
    const int32_t targetLength = copyRecordPath(target, targetPath, sizeof targetPath);
    if (targetLength < 0) return ERR_OPEN_FAILED;
    char name[WORK_PATH_MAX + 1];
    for (uint32_t attempt = 0; attempt < REPLACEMENT_TRIES; ++attempt) {
        const int32_t length = replacementName(targetPath, uint32_t(targetLength), attempt, name);
        if (length < 0) return ERR_OPEN_FAILED;
        if (!record_.allocate(name, uint32_t(length))) return ERR_NO_MEMORY;
        if (fileCreateNew(record()) == RESULT_OK) {
            created_ = true;
            return RESULT_OK;
        }
        // Taken already (by a save that was killed, say): the next name.
        // Anything else there is no name to try past.
        if (fileAttributes(record()) == INVALID_FILE_ATTRIBUTES) return ERR_OPEN_FAILED;
    }
    return ERR_OPEN_FAILED;
}

int16_t ReplacementFile::replace(HGLOBAL target)
{
    if (!created_) return ERR_WRITE_FAILED;
    // Onto the disk before it takes the target's place: after a power cut
    // the target is the old file or the whole new one.
    if (fileFlush(record()) != RESULT_OK) return ERR_WRITE_FAILED;
    if (fileClose(record()) != RESULT_OK) return ERR_WRITE_FAILED;
    if (fileMoveOver(record(), target) != RESULT_OK) return ERR_WRITE_FAILED;
    moved_ = true;
    return RESULT_OK;
}

int16_t ReplacementFile::lastResult() const
{
    const LockedRecord locked(record());
    return locked.get() != nullptr ? locked.get()->lastResult : int16_t(RESULT_OK);
}
