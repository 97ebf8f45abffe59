// SPDX-License-Identifier: MIT
// locked_record.h - a host's FileRecord, locked for the span of one file
// operation. The record is handed out only when its block holds hFile and
// lastResult: a length word of at least 6, and an allocation that covers the
// length word and those 6 bytes. A block that cannot be locked, or one too
// small for them, yields no record, and the caller touches nothing.
#pragma once
#include <cstdint>
#include <cstring>

#include "bmp.h"
#include "fileio/handle_block.h"

// hFile (4 bytes) and lastResult (2 bytes): what every operation reads or writes.
constexpr uint32_t FILE_RECORD_FIELD_BYTES = 6;

class LockedRecord {
public:
    explicit LockedRecord(HGLOBAL file) : file_(file)
    {
        void* payload = blockLock(file);
        if (payload == nullptr) return;
        if (blockPayloadLimit(file, payload) < FILE_RECORD_FIELD_BYTES) {
            blockUnlock(file);
            return;
        }
        record_ = static_cast<FileRecord*>(payload);
    }
    ~LockedRecord()
    {
        if (record_ != nullptr) blockUnlock(file_);
    }
    LockedRecord(const LockedRecord&) = delete;
    LockedRecord& operator=(const LockedRecord&) = delete;

    // Null when the block cannot be locked or is too small for the record.
    FileRecord* get() const { return record_; }

    // pathName when a NUL ends it within the payload, else null.
    const char* path() const
    {
        const uint32_t limit = blockPayloadLimit(file_, record_);
        if (limit <= BMP_FILE_RECORD_PATH_OFFSET) return nullptr;
        const uint32_t pathRoom = limit - BMP_FILE_RECORD_PATH_OFFSET;
        const char* path = reinterpret_cast<const char*>(record_) + BMP_FILE_RECORD_PATH_OFFSET;
        if (std::memchr(path, 0, pathRoom) == nullptr) return nullptr;
        return path;
    }

private:
    HGLOBAL file_;
    FileRecord* record_ = nullptr;
};
