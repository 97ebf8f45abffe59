// SPDX-License-Identifier: MIT
// work_record.cpp - the module's own FileRecord blocks, and the path of a
// host's record copied out for names made from it.
#include "fileio/work_record.h"

#include <cstring>

#include "bmp.h"
#include "fileio/handle_block.h"
#include "fileio/locked_record.h"

// Builds a closed record in a block the object owns, and copies the path out of a host's record.
// handle() turns non-null only at the end of a successful allocate, and the destructor frees the
// block.
WorkRecord::~WorkRecord()
{
    if (block_ != nullptr) blockFree(block_);
}

bool WorkRecord::allocate(const char* path, uint32_t length)
{
    // The old block goes before the path is copied, so path must not point into it.
    if (block_ != nullptr) blockFree(block_);
    block_ = nullptr;
    if (length > WORK_PATH_MAX) return false;
    const uint32_t payload = BMP_FILE_RECORD_PATH_OFFSET + length + 1;
    HGLOBAL block = blockNew(int32_t(payload));
    if (block == nullptr) return false;
    uint8_t* bytes = static_cast<uint8_t*>(blockLock(block));
    if (bytes == nullptr) {
        blockFree(block);
        return false;
    }
    // The zero fill supplies the path's NUL, as the copy below takes only length characters.
    std::memset(bytes, 0, payload);
    FileRecord* record = reinterpret_cast<FileRecord*>(bytes);
    record->hFile = HFILE_ERROR;
    record->lastResult = RESULT_OK;
    std::memcpy(bytes + BMP_FILE_RECORD_PATH_OFFSET, path, length);
    blockUnlock(block);
    block_ = block;
    return true;
}

int32_t copyRecordPath(HGLOBAL file, char* out, uint32_t room)
{
    const LockedRecord locked(file);
    if (locked.get() == nullptr) return -1;
    const char* path = locked.path();
    if (path == nullptr) return -1;
    const size_t length = std::strlen(path);
    // The NUL needs a byte too: room 260 takes at most 259 characters.
    if (length >= room) return -1;
    std::memcpy(out, path, length + 1);
    return int32_t(length);
}
