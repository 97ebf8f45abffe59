// SPDX-License-Identifier: MIT
// fuzz_support.h - what every fuzz target shares: the options taken from the
// tail of an input, a scratch file per process that the module reads and
// writes through a host's FileRecord block, a check that aborts with a
// message (libFuzzer and the replay both count an abort as a finding), and
// for the targets that read or write an image: the host image, its
// rectangle and the progress answers, decoded from the tail alike.
// Nothing here knows the BMP format; the targets and the read model do.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "bmp.h"

// Working memory the module may hold during one export call, whatever the
// header says; both bounds follow from the row limits. The largest buffer is
// the pixel reader's for an RLE file at the decoders' widest row (a capacity
// of 32764 pixels, the largest multiple of 4 below 32768): the 64 KiB read
// area, which holds the longest legal row (2 code bytes a pixel plus the
// escape: 65530 bytes), beside the decode area (32764 pixels and the
// decoders' 64-byte store margin): 98364 bytes in one request, and 99388 at
// the peak when the file goes into a 24-bit image
// and its 1024-byte colour table is held for the whole read. RLE24 rows
// (10921 pixels: 32811 bytes of decode area) and Huffman rows (8192 bytes)
// stay below it. The palette reader's table (at most 1 KiB) is taken after
// the work buffer is freed; the writer needs at most 65536 + 4, the fill
// 4052.
constexpr uint32_t MODULE_REQUEST_BOUND = 65536u + 32764u + 64u;        // 98364
constexpr uint32_t MODULE_MEMORY_BOUND = MODULE_REQUEST_BOUND + 1024u;   // 99388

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
// Files in the scratch folder besides the scratch file: what a write left
// behind beside its target.
unsigned scratchStrays();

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

// The options a reading or writing target takes first from its tail, in the
// order it takes them: flags, the cancel byte, the host image's width and
// rows, the rectangle's corners as the host gives them, the stride slack.
// What a flag or the cancel byte means is the target's own.
struct ImageOptions {
    uint8_t flags = 0;
    uint8_t cancel = 0;
    uint16_t width = 0;
    uint8_t rows = 0;
    uint16_t left = 0, right = 0;
    uint8_t top = 0, bottom = 0;
    uint8_t slack = 0;
};
ImageOptions takeImageOptions(TailOptions& opt);

// A host image's size from the options: small by default, so that runs stay
// fast; "wide" reaches the width limit of the depth with few rows.
struct ImageLimits {
    uint32_t narrowWidth;
    uint32_t narrowRows;
    uint32_t wideRows;
};
struct ImageSize {
    int32_t width = 1;
    uint32_t rows = 1;
};
ImageSize imageSize(const ImageOptions& o, uint16_t bitCount, bool wide, const ImageLimits& limits);
// The widest rectangle a host image of the depth may have.
uint32_t widthLimit(uint16_t bitCount);

// A host image in exactly sized heap blocks (pixels, palette, header,
// descriptor), so that a one-byte overrun of any is a sanitizer finding;
// rows y counted from the top. The header says the image's size and depth;
// the descriptor points at the blocks, its rectangle and the rest 0; the
// palette's 1024 bytes start as 0xEE, the pixels as malloc leaves them.
class FuzzImage {
public:
    static constexpr size_t PALETTE_BYTES = 1024;
    FuzzImage(int32_t width, int32_t height, uint16_t bitCount, uint16_t rowBytes);
    ~FuzzImage();
    FuzzImage(const FuzzImage&) = delete;
    FuzzImage& operator=(const FuzzImage&) = delete;

    int32_t width;
    int32_t height;   // negative: top-down
    uint16_t bitCount;
    uint16_t rowBytes;
    uint8_t* bits;
    uint8_t* palette;
    BITMAPINFOHEADER* header;
    ImageDescriptor* desc;

    uint32_t rows() const { return uint32_t(height < 0 ? -height : height); }
    size_t bytes() const { return size_t(rowBytes) * rows(); }
    // Row y from the top, in these pixels or in a copy of them.
    const uint8_t* row(const uint8_t* base, uint32_t y) const
    {
        return base + size_t(height < 0 ? y : rows() - 1 - y) * rowBytes;
    }
    // Pixel value: the index for 1 and 8 bits, blue | green << 8 | red << 16.
    uint32_t pixel(uint32_t x, uint32_t y) const;
    // Units of a row: bits for 1-bit images, bytes otherwise; and the pixel
    // column a unit belongs to.
    uint32_t units() const { return bitCount == 1 ? uint32_t(rowBytes) * 8 : rowBytes; }
    uint32_t columnOf(uint32_t u) const { return bitCount == 24 ? u / 3 : u; }
    static uint32_t unit(const uint8_t* row, uint32_t u, uint16_t bitCount)
    {
        return bitCount == 1 ? (row[u / 8] >> (7 - u % 8)) & 1u : row[u];
    }
};

// The rectangle from the options, each corner taken modulo the image's size
// (the host's order kept), and the same corners in order.
struct Corners {
    uint16_t left = 0, top = 0, right = 0, bottom = 0;
};
void placeRectangle(const ImageOptions& o, ImageDescriptor* desc, int32_t width, uint32_t rows);
Corners normalised(const ImageDescriptor& desc);

// A host's progress callback: records every report, answers cancelAnswer at
// report cancelAt when cancel is set, and otherwise goes on, with 0 or (with
// goOnHighBits) an answer whose low 16 bits are 0 and high bits are not.
struct ProgressAnswers {
    std::vector<int32_t> percents;
    bool cancel = false;
    uint32_t cancelAt = 0;
    int32_t cancelAnswer = ERR_CANCELLED;
    bool goOnHighBits = false;
    // Whether the last report recorded is the one answered with a cancel.
    bool cancelledLast() const { return cancel && percents.size() == size_t(cancelAt) + 1; }
    // A record with this callback (or none) and context, and compress as given.
    ProgressRecord record(bool withCallback, uint32_t compress);
};
