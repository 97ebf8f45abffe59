// SPDX-License-Identifier: MIT
// file_record.cpp - a FileRecord in a movable global block, laid out as a
// host lays it out: block +0 the payload length, then hFile (-1: closed),
// lastResult 0, 20 host bytes (0 here), the path with its NUL, and any slack
// the test asks for (0 bytes). Every access locks the block and unlocks it
// again, so the module always meets an unlocked block between calls.
#include "support/file_record.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr size_t LENGTH_BYTES = 4;                   // the block's payload length word
constexpr size_t HFILE_AT = LENGTH_BYTES + 0;
constexpr size_t LAST_RESULT_AT = LENGTH_BYTES + 4;
constexpr size_t PATH_AT = LENGTH_BYTES + BMP_FILE_RECORD_PATH_OFFSET;

uint8_t* lockBlock(HGLOBAL block)
{
    uint8_t* p = static_cast<uint8_t*>(GlobalLock(block));
    if (p == nullptr) {
        std::fprintf(stderr, "FileRecordBlock: GlobalLock failed\n");
        std::abort();
    }
    return p;
}

}  // namespace

FileRecordBlock::FileRecordBlock(const std::string& path, uint32_t extraPayload)
{
    const size_t payload = BMP_FILE_RECORD_PATH_OFFSET + path.size() + 1 + extraPayload;
    block_ = GlobalAlloc(GMEM_MOVEABLE, LENGTH_BYTES + payload);
    if (block_ == nullptr) {
        std::fprintf(stderr, "FileRecordBlock: GlobalAlloc of %zu bytes failed\n", LENGTH_BYTES + payload);
        std::abort();
    }
    uint8_t* p = lockBlock(block_);
    std::memset(p, 0, LENGTH_BYTES + payload);
    const int32_t length = int32_t(payload);
    const int32_t closed = -1;
    std::memcpy(p, &length, sizeof length);
    std::memcpy(p + HFILE_AT, &closed, sizeof closed);
    std::memcpy(p + PATH_AT, path.c_str(), path.size() + 1);
    GlobalUnlock(block_);
}

FileRecordBlock::~FileRecordBlock()
{
    if (block_ == nullptr) return;
    if (isOpen()) _lclose(HFILE(hFile()));
    GlobalFree(block_);
}

int32_t FileRecordBlock::hFile() const
{
    int32_t h = 0;
    std::memcpy(&h, lockBlock(block_) + HFILE_AT, sizeof h);
    GlobalUnlock(block_);
    return h;
}

void FileRecordBlock::setHFile(int32_t h)
{
    std::memcpy(lockBlock(block_) + HFILE_AT, &h, sizeof h);
    GlobalUnlock(block_);
}

int16_t FileRecordBlock::lastResult() const
{
    int16_t code = 0;
    std::memcpy(&code, lockBlock(block_) + LAST_RESULT_AT, sizeof code);
    GlobalUnlock(block_);
    return code;
}

void FileRecordBlock::setLastResult(int16_t code)
{
    std::memcpy(lockBlock(block_) + LAST_RESULT_AT, &code, sizeof code);
    GlobalUnlock(block_);
}

std::string FileRecordBlock::path() const
{
    const uint8_t* p = lockBlock(block_);
    int32_t length = 0;
    std::memcpy(&length, p, sizeof length);
    std::string out;
    for (size_t i = BMP_FILE_RECORD_PATH_OFFSET; i < size_t(length); ++i) {
        const char c = char(p[LENGTH_BYTES + i]);
        if (c == '\0') break;
        out.push_back(c);
    }
    GlobalUnlock(block_);
    return out;
}

void FileRecordBlock::hostOpen(int flags)
{
    const std::string p = path();
    setHFile(int32_t(_lopen(p.c_str(), flags)));
}

void FileRecordBlock::hostClose()
{
    if (isOpen()) _lclose(HFILE(hFile()));
    setHFile(-1);
}
