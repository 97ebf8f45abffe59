// SPDX-License-Identifier: MIT
// work_record.h - a FileRecord of the module's own: a HandleBlock it builds
// as a host does (hFile -1, lastResult RESULT_OK, the path) and frees when
// its owner goes, so the file operations serve a file the host never named.
#pragma once
#include <cstdint>
#include "bmpplatform.h"

// The longest path the module builds for a file of its own, in characters
// (the NUL not counted).
constexpr uint32_t WORK_PATH_MAX = 259;

class WorkRecord {
public:
    WorkRecord() = default;
    WorkRecord(const WorkRecord&) = delete;
    WorkRecord& operator=(const WorkRecord&) = delete;
    ~WorkRecord();

    // A record for the path (length characters, no NUL among them, at most
    // WORK_PATH_MAX), closed; a block held before is freed first. False when
    // the block cannot be had, or the path is too long.
    bool allocate(const char* path, uint32_t length);
    // Null until allocate has succeeded.
    HGLOBAL handle() const { return block_; }

private:
    HGLOBAL block_ = nullptr;
};

// The record's path copied into out, with its NUL, where room bytes hold
// it: its length in characters, or -1 when the record has no path or it
// does not fit.
int32_t copyRecordPath(HGLOBAL file, char* out, uint32_t room);
