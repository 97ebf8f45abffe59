// SPDX-License-Identifier: MIT
// replacement_file.h - where a save writes before its file takes the
// target's place: a new file beside the target, named
// <target>.<process id>-<thread id>-<try>.tmp, made with CREATE_NEW so that
// no file that is there is ever opened, cut or reused. It moves over the
// target only once it is whole, on the disk and closed; a replacement that
// does not get there is closed and removed when its owner goes, and the
// target stays as it was.
#pragma once
#include <cstdint>
#include "bmpplatform.h"
#include "fileio/work_record.h"

// Names tried before a save gives up, when each one is taken already.
constexpr uint32_t REPLACEMENT_TRIES = 100;

class ReplacementFile {
public:
    ReplacementFile() = default;
    ReplacementFile(const ReplacementFile&) = delete;
    ReplacementFile& operator=(const ReplacementFile&) = delete;
    ~ReplacementFile();

    // Creates the file beside target's path, open for writing. RESULT_OK;
    // ERR_OPEN_FAILED (target has no path, the name would pass
    // WORK_PATH_MAX characters, every name tried is taken, or the folder
    // takes no new file); ERR_NO_MEMORY for its record.
    int16_t create(HGLOBAL target);
    // The file's record, for the file operations.
    HGLOBAL record() const { return record_.handle(); }
    // Flushes, closes and moves the file over target's path. RESULT_OK, or
    // ERR_WRITE_FAILED with the target as it was.
    int16_t replace(HGLOBAL target);
    // What the last operation on the file left in its record's lastResult.
    int16_t lastResult() const;

private:
    WorkRecord record_;
    bool created_ = false;
    bool moved_ = false;
};
