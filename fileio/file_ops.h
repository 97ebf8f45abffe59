// SPDX-License-Identifier: MIT
// file_ops.h - the eight operations on a host's FileRecord.
// Each locks the record's block, makes at most one platform call (two for
// fileCreate), stores its outcome in lastResult (fileTell excepted), unlocks
// and returns. A block that cannot be locked, or whose length word or
// allocation is too small for hFile and lastResult: nothing is touched or
// called, ERR_FILE_IO (fileTell: -1). A pathName with no NUL inside the
// block (length word and allocation both) is never passed on: open, create
// and delete then fail with ERR_FILE_NOT_FOUND.
#pragma once
#include <cstdint>
#include "bmpplatform.h"

// fileOpen's modes. 1 to 3 hold the file exclusively; 4, the module's own
// reads, lets other readers in and keeps writers out, so that any number of
// reads of one file may run at once and none sees the file change. Any
// other value opens as 3.
constexpr int16_t FILE_MODE_READ = 1;         // OF_READ | OF_SHARE_EXCLUSIVE
constexpr int16_t FILE_MODE_WRITE = 2;        // OF_WRITE | OF_SHARE_EXCLUSIVE
constexpr int16_t FILE_MODE_READWRITE = 3;    // OF_READWRITE | OF_SHARE_EXCLUSIVE
constexpr int16_t FILE_MODE_READ_SHARED = 4;  // OF_READ | OF_SHARE_DENY_WRITE

int16_t fileClose(HGLOBAL file);
int16_t fileOpen(HGLOBAL file, int16_t mode);  // lastResult after the open
// The module's own reads and writes move whole blocks of up to 64 KiB: the
// count is a whole 32-bit value (cut to MAX_TRANSFER_BYTES), and so is the
// answer, the bytes moved or a negative code.
constexpr uint32_t MAX_TRANSFER_BYTES = 0x7FFFFFFF;
int32_t fileRead(HGLOBAL file, void* buffer, uint32_t count);
int32_t fileWrite(HGLOBAL file, const void* buffer, uint32_t count);
int16_t fileSeek(HGLOBAL file, int32_t offset, int16_t origin);
int32_t fileTell(HGLOBAL file);
// Seeks to the end of the file: its length (the position there), or -1 when
// the seek fails. lastResult as for fileSeek.
int32_t fileSeekEnd(HGLOBAL file);
int16_t fileCreate(HGLOBAL file);
int16_t fileDelete(HGLOBAL file);

// The module's own new file at the record's path, which must not exist yet:
// CreateFileA (CREATE_NEW, read and write, no sharing), its handle left in
// hFile. RESULT_OK, or ERR_FILE_NOT_FOUND with hFile -1 (nothing created).
int16_t fileCreateNew(HGLOBAL file);
// The open file's data onto the disk (FlushFileBuffers): RESULT_OK or
// ERR_FILE_IO.
int16_t fileFlush(HGLOBAL file);
// Moves the (closed) file of source to target's path in one step, replacing
// a file there (MoveFileExA, MOVEFILE_REPLACE_EXISTING): RESULT_OK, or
// ERR_ACCESS_DENIED with both files as they were. Into source's lastResult.
int16_t fileMoveOver(HGLOBAL source, HGLOBAL target);
// The attributes of whatever is at the record's path (GetFileAttributesA),
// INVALID_FILE_ATTRIBUTES when nothing is there or the record has no path.
// lastResult is not touched.
uint32_t fileAttributes(HGLOBAL file);
// Whether the record's file opens in the mode (fileOpen's modes): it is
// opened and closed again at once, hFile untouched. RESULT_OK, or
// ERR_ACCESS_DENIED when the open is refused.
int16_t fileProbe(HGLOBAL file, int16_t mode);

// How a save leaves the host's record: closed (hFile -1; the module opens
// no file through it) and result in lastResult.
void fileLeaveClosed(HGLOBAL file, int16_t result);

// Open for the module's own work: fileOpen, and when its answer is negative
// although a handle was opened, close that handle again so the record leaves
// closed. Returns fileOpen's answer; callers turn a negative one into
// ERR_OPEN_FAILED.
int16_t fileOpenForWork(HGLOBAL file, int16_t mode);
