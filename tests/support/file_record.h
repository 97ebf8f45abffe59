// SPDX-License-Identifier: MIT
// file_record.h - a FileRecord in its global memory block, built the way a
// host builds it (GlobalAlloc GMEM_MOVEABLE, GlobalLock), closed (-1) at first.
#pragma once
#include <cstdint>
#include <string>
#include "bmp.h"

class FileRecordBlock {
public:
    // extraPayload: bytes after the path's NUL (hosts may leave slack).
    explicit FileRecordBlock(const std::string& path, uint32_t extraPayload = 0);
    ~FileRecordBlock();   // closes a handle the record still holds, frees the block
    FileRecordBlock(const FileRecordBlock&) = delete;
    FileRecordBlock& operator=(const FileRecordBlock&) = delete;

    HGLOBAL handle() const { return block_; }
    int32_t hFile() const;
    void setHFile(int32_t h);
    int16_t lastResult() const;
    void setLastResult(int16_t code);
    std::string path() const;
    bool isOpen() const { return (uint32_t(hFile()) & 0xFFFFu) != 0xFFFFu; }
    // Opens the file as a host would (_lopen), leaving the handle in the record.
    void hostOpen(int flags = OF_READ);
    void hostClose();   // _lclose of a held handle, then -1

private:
    HGLOBAL block_ = nullptr;
};
