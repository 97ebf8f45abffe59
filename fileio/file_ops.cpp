// SPDX-License-Identifier: MIT
// file_ops.cpp - each operation takes the record through LockedRecord
// (locked_record.h), which hands out no record for a block that cannot be
// locked or is too small, makes its platform call on the record's handle or
// path (the path only when a NUL ends it inside the block), and turns the
// platform's answer into lastResult. The two forms for the module's own work
// tidy up after a failed open or close, so the record leaves as closed as it
// came. The record layout is in bmp.h, the block layer in handle_block.cpp.
#include "fileio/file_ops.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "bmp.h"
#include "fileio/locked_record.h"

namespace {

// _lopen flags of the modes: exclusive access for 1 to 3, so nobody else
// reads or writes the file meanwhile; shared with readers only for the
// module's own reads, so nobody writes the file while they read it.
constexpr int OPEN_FLAGS_READ = OF_READ | OF_SHARE_EXCLUSIVE;            // 0x10
constexpr int OPEN_FLAGS_WRITE = OF_WRITE | OF_SHARE_EXCLUSIVE;          // 0x11
constexpr int OPEN_FLAGS_READWRITE = OF_READWRITE | OF_SHARE_EXCLUSIVE;  // 0x12
constexpr int OPEN_FLAGS_READ_SHARED = OF_READ | OF_SHARE_DENY_WRITE;    // 0x20
constexpr int CREATE_NORMAL_ATTRIBUTES = 0;

// File removal with the C library's errno contract: 0, or -1 with EACCES or
// ENOENT. The Windows C library goes over DeleteFileA; on Linux the stand-in
// does the same.
int removeWithErrno(const char* path)
{
#ifdef _WIN32
    return std::remove(path);
#else
    return platformRemove(path);
#endif
}

int openFlagsFor(int16_t mode)
{
    if (mode == FILE_MODE_READ) return OPEN_FLAGS_READ;
    if (mode == FILE_MODE_WRITE) return OPEN_FLAGS_WRITE;
    if (mode == FILE_MODE_READ_SHARED) return OPEN_FLAGS_READ_SHARED;
    return OPEN_FLAGS_READWRITE;
}

// The module's new files: read and write, nobody else's while they last.
constexpr DWORD NEW_FILE_ACCESS = GENERIC_READ | GENERIC_WRITE;
constexpr DWORD NEW_FILE_SHARE = 0;

}  // namespace

int16_t fileClose(HGLOBAL file)
{
    LockedRecord locked(file);
    FileRecord* record = locked.get();
    if (record == nullptr) return ERR_FILE_IO;
    record->lastResult = RESULT_OK;
    if (record->hFile == HFILE_ERROR) return record->lastResult;
    // The record ends closed either way: _lclose gives the handle up even
    // when it reports a failure (close() and CloseHandle release it when they
    // report a lost write), so the number must not stay where the host, or a
    // later export, would take the record for open and close it again.
    if (_lclose(record->hFile) != 0) record->lastResult = ERR_FILE_IO;
    record->hFile = HFILE_ERROR;
    return record->lastResult;
}

int16_t fileOpen(HGLOBAL file, int16_t mode)
{
    LockedRecord locked(file);
    FileRecord* record = locked.get();
    if (record == nullptr) return ERR_FILE_IO;
    const int flags = openFlagsFor(mode);
    record->hFile = HFILE_ERROR;
    const char* path = locked.path();
    if (path != nullptr) record->hFile = _lopen(path, flags);
    if (record->hFile == HFILE_ERROR) record->lastResult = ERR_FILE_NOT_FOUND;
    return record->lastResult;
}

int32_t fileRead(HGLOBAL file, void* buffer, uint32_t count)
{
    LockedRecord locked(file);
    FileRecord* record = locked.get();
    if (record == nullptr) return ERR_FILE_IO;
    const uint32_t asked = count < MAX_TRANSFER_BYTES ? count : MAX_TRANSFER_BYTES;
    record->lastResult = RESULT_OK;
    const UINT got = _lread(record->hFile, buffer, asked);
    if (got == UINT(HFILE_ERROR)) {
        record->lastResult = ERR_FILE_IO;
    } else if (got == 0 && asked != 0) {
        record->lastResult = ERR_END_OF_FILE;
    }
    if (record->lastResult != RESULT_OK) return record->lastResult;
    return int32_t(got < asked ? got : asked);
}

int32_t fileWrite(HGLOBAL file, const void* buffer, uint32_t count)
{
    LockedRecord locked(file);
    FileRecord* record = locked.get();
    if (record == nullptr) return ERR_FILE_IO;
    // Whole counts, so a short write of a block over 64 KiB is seen as one.
    const uint32_t asked = count < MAX_TRANSFER_BYTES ? count : MAX_TRANSFER_BYTES;
    const UINT written = _lwrite(record->hFile, static_cast<LPCCH>(buffer), asked);
    if (written == UINT(HFILE_ERROR)) {
        record->lastResult = ERR_ACCESS_DENIED;
    } else if (written < asked) {
        record->lastResult = ERR_DISK_FULL;
    } else {
        record->lastResult = RESULT_OK;
    }
    if (record->lastResult != RESULT_OK) return record->lastResult;
    return int32_t(asked);
}

int16_t fileSeek(HGLOBAL file, int32_t offset, int16_t origin)
{
    LockedRecord locked(file);
    FileRecord* record = locked.get();
    if (record == nullptr) return ERR_FILE_IO;
    record->lastResult = RESULT_OK;
    if (_llseek(record->hFile, offset, int(origin)) == LONG(HFILE_ERROR)) record->lastResult = ERR_FILE_IO;
    return record->lastResult;
}

int32_t fileTell(HGLOBAL file)
{
    LockedRecord locked(file);
    FileRecord* record = locked.get();
    if (record == nullptr) return -1;
    return _llseek(record->hFile, 0, FILE_CURRENT);
}

int32_t fileSeekEnd(HGLOBAL file)
{
    LockedRecord locked(file);
    FileRecord* record = locked.get();
    if (record == nullptr) return -1;
    record->lastResult = RESULT_OK;
    const LONG end = _llseek(record->hFile, 0, FILE_END);
    if (end == LONG(HFILE_ERROR)) record->lastResult = ERR_FILE_IO;
    return end == LONG(HFILE_ERROR) ? -1 : int32_t(end);
}

int16_t fileCreate(HGLOBAL file)
{
    LockedRecord locked(file);
    FileRecord* record = locked.get();
    if (record == nullptr) return ERR_FILE_IO;
    record->lastResult = RESULT_OK;
    const char* path = locked.path();
    const HFILE created = path != nullptr ? _lcreat(path, CREATE_NORMAL_ATTRIBUTES) : HFILE_ERROR;
    if (created == HFILE_ERROR) {
        record->lastResult = ERR_FILE_NOT_FOUND;
        return record->lastResult;
    }
    _lclose(created);
    return RESULT_OK;
}

int16_t fileDelete(HGLOBAL file)
{
    LockedRecord locked(file);
    FileRecord* record = locked.get();
    if (record == nullptr) return ERR_FILE_IO;
    const char* path = locked.path();
    if (path == nullptr) {
        record->lastResult = ERR_FILE_NOT_FOUND;
        return record->lastResult;
    }
    if (removeWithErrno(path) == 0) {
        record->lastResult = RESULT_OK;
    } else if (errno == EACCES) {
        record->lastResult = ERR_ACCESS_DENIED;
    } else if (errno == ENOENT) {
        record->lastResult = ERR_FILE_NOT_FOUND;
    }
    return record->lastResult;
}

int16_t fileCreateNew(HGLOBAL file)
{
    LockedRecord locked(file);
    FileRecord* record = locked.get();
    if (record == nullptr) return ERR_FILE_IO;
    record->lastResult = RESULT_OK;
    record->hFile = HFILE_ERROR;
    const char* path = locked.path();
    const HANDLE created = path != nullptr ? CreateFileA(path, NEW_FILE_ACCESS, NEW_FILE_SHARE, nullptr, CREATE_NEW,
                                                         FILE_ATTRIBUTE_NORMAL, nullptr)
                                           : INVALID_HANDLE_VALUE;
    // A file handle serves as the HFILE of the _l calls.
    if (created == INVALID_HANDLE_VALUE) {
        record->lastResult = ERR_FILE_NOT_FOUND;
    } else {
        record->hFile = HFILE(INT_PTR(created));
    }
    return record->lastResult;
}

int16_t fileFlush(HGLOBAL file)
{
    LockedRecord locked(file);
    FileRecord* record = locked.get();
    if (record == nullptr) return ERR_FILE_IO;
    record->lastResult = RESULT_OK;
    if (!FlushFileBuffers(HANDLE(INT_PTR(record->hFile)))) record->lastResult = ERR_FILE_IO;
    return record->lastResult;
}

int16_t fileMoveOver(HGLOBAL source, HGLOBAL target)
{
    LockedRecord from(source);
    LockedRecord to(target);
    FileRecord* record = from.get();
    if (record == nullptr) return ERR_FILE_IO;
    record->lastResult = RESULT_OK;
    const char* fromPath = from.path();
    const char* toPath = to.get() != nullptr ? to.path() : nullptr;
    const bool moved =
        fromPath != nullptr && toPath != nullptr && MoveFileExA(fromPath, toPath, MOVEFILE_REPLACE_EXISTING);
    if (!moved) record->lastResult = ERR_ACCESS_DENIED;
    return record->lastResult;
}

uint32_t fileAttributes(HGLOBAL file)
{
    LockedRecord locked(file);
    if (locked.get() == nullptr) return INVALID_FILE_ATTRIBUTES;
    const char* path = locked.path();
    return path != nullptr ? uint32_t(GetFileAttributesA(path)) : INVALID_FILE_ATTRIBUTES;
}

int16_t fileProbe(HGLOBAL file, int16_t mode)
{
    LockedRecord locked(file);
    FileRecord* record = locked.get();
    if (record == nullptr) return ERR_FILE_IO;
    record->lastResult = RESULT_OK;
    const char* path = locked.path();
    const HFILE opened = path != nullptr ? _lopen(path, openFlagsFor(mode)) : HFILE_ERROR;
    if (opened == HFILE_ERROR) {
        record->lastResult = ERR_ACCESS_DENIED;
    } else {
        _lclose(opened);
    }
    return record->lastResult;
}

void fileLeaveClosed(HGLOBAL file, int16_t result)
{
    LockedRecord locked(file);
    FileRecord* record = locked.get();
    if (record == nullptr) return;
    record->hFile = HFILE_ERROR;
    record->lastResult = result;
}

int16_t fileOpenForWork(HGLOBAL file, int16_t mode)
{
    const int16_t opened = fileOpen(file, mode);
    if (opened >= 0) return opened;
    bool holdsHandle = false;
    {
        LockedRecord locked(file);
        if (locked.get() != nullptr) holdsHandle = locked.get()->hFile != HFILE_ERROR;
    }
    // The open itself worked but an older code came back: the module gives
    // the handle up again, so the record leaves as closed as it came. The
    // close is only tidying up: the record keeps the code that made the open
    // fail, so a later reopen still reports it instead of success.
    if (holdsHandle) {
        fileClose(file);
        LockedRecord locked(file);
        if (locked.get() != nullptr) locked.get()->lastResult = opened;
    }
    return opened;
}
