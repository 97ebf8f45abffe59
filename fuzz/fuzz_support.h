// SPDX-License-Identifier: MIT
// fuzz_support.h - what every fuzz target shares: the options taken from the
// tail of an input, a scratch file per process that the module reads and
// writes through a host's FileRecord block, and a check that aborts with a
// message (libFuzzer and the replay both count an abort as a finding).
// Nothing here knows the BMP format; the targets and their models do.
#pragma once
#include <cstddef>
#include <cstdint>

#include "bmp.h"

// Working memory the module may hold during one export call, whatever the
// header says; both bounds follow from the row limits. The largest buffer is
// the pixel reader's for an RLE file at the decoders' widest row (a capacity
// of 32764 pixels, the largest multiple of 4 below 32768): the 64 KiB read
// area, which holds the longest legal row (2 code bytes a pixel plus the
// escape: 65530 bytes), beside the decode area (32764 pixels and the
// decoders' 16-byte store margin): 98316 bytes in one request, and 99340 at
// the peak when the file goes into a 24-bit image
// and its 1024-byte colour table is held for the whole read. The palette
// reader's table (at most 32767 bytes) is taken after the work buffer is
// freed; the writer needs at most 65536 + 4, the fill 4052.
constexpr uint32_t MODULE_REQUEST_BOUND = 65536u + 32764u + 16u;        // 98316
constexpr uint32_t MODULE_MEMORY_BOUND = MODULE_REQUEST_BOUND + 1024u;   // 99340

// Aborts the process with the message when cond is false.
#define FUZZ_CHECK(cond, ...)                                            \
    do {                                                                 \
        if (!(cond)) fuzzFail(__FILE__, __LINE__, #cond, __VA_ARGS__);   \
    } while (0)

[[noreturn]] void fuzzFail(const char* file, int line, const char* cond, const char* format, ...)
    __attribute__((format(printf, 4, 5)));

// Options from the end of an input: take() hands out the last byte first and
// 0 once the tail is used up; body() is what is left in front.
class TailOptions {
public:
    TailOptions(const uint8_t* data, size_t size, size_t optionBytes);
    uint8_t take();
    uint16_t take16();   // low byte first
    uint32_t take32();
    const uint8_t* body() const { return data_; }
    size_t bodySize() const { return bodySize_; }

private:
    const uint8_t* data_;
    size_t bodySize_;
    const uint8_t* tail_;
    size_t tailLeft_;
};

// The scratch file of this process (in a folder of its own, removed at exit).
const char* scratchPath();
// Writes the bytes as the whole scratch file.
void writeScratch(const uint8_t* data, size_t size);
// Reads the whole scratch file back; size 0 and an empty buffer when missing.
// The buffer stays valid until the next call.
const uint8_t* readScratch(size_t* size, bool* exists);
void removeScratch();

// A host's FileRecord block for the scratch file, closed (hFile -1).
class ScratchRecord {
public:
    ScratchRecord();
    ~ScratchRecord();   // closes a handle the record still holds, frees the block
    ScratchRecord(const ScratchRecord&) = delete;
    ScratchRecord& operator=(const ScratchRecord&) = delete;
    HGLOBAL handle() const { return block_; }
    int32_t hFile() const;
    bool isOpen() const { return (uint32_t(hFile()) & 0xFFFFu) != 0xFFFFu; }
    void hostOpen();    // _lopen for reading, the handle left in the record
    void hostClose();
    // The position of the handle the record holds (_llseek 0 from current).
    int32_t position() const;

private:
    HGLOBAL block_ = nullptr;
};

// A fault for one call, from an option byte: bits 0-1 the kind (0 none, 1 a
// LocalAlloc, 2 a read, or for a writing call a write, 3 a seek), bits 2-7
// which call from the call's start fails (1 to 64), and every later one.
// The Linux stand-in's hooks; in the Windows build no fault is armed.
struct FaultOption {
    int hook = -1;   // a PlatformFaultKind, or -1 for none
    uint32_t nth = 0;
};
FaultOption faultOption(uint8_t option, bool forWrite);

// Before one export call: hooks reset, memory accounting restarted, the
// fault (if any) armed.
void startCall(const FaultOption& fault = FaultOption{});
// After it: the module freed every working buffer and stayed within the
// bound; the hooks are switched off again. True when the armed fault fired.
bool checkModuleMemory(const char* what);

// Code widened from 16 bits as the exports do, for messages.
const char* codeName(int32_t code);
