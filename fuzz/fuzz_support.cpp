// SPDX-License-Identifier: MIT
// fuzz_support.cpp - scratch file, host file record, tail options, the
// memory check, and the host images, rectangles and progress answers shared
// by the fuzz targets. Works in the Linux builds (over the stand-in, with
// its byte accounting) and in the Windows build (real kernel32, where the
// accounting is not available and is skipped).
#include "fuzz/fuzz_support.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include "platform_faults.h"
#endif

// Gives a fuzz target what surrounds one call: options cut from the input's tail, a scratch file
// with a host record naming it, an armed fault, host images and progress answers. The first use of
// the scratch path creates a folder for the process, and removal is left to an exit handler.
// startCall goes before the call under test and checkModuleMemory after it, the two sharing the
// armed fault. A failed check prints its place and message, then aborts, so exit handlers do not
// run.
void fuzzFail(const char* file, int line, const char* cond, const char* format, ...)
{
    std::fprintf(stderr, "\n%s:%d: check failed: %s\n  ", file, line, cond);
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
    std::fprintf(stderr, "\n");
    std::fflush(stderr);
    std::abort();
}

// The body is the front of the input and the options its last optionBytes bytes: 100 bytes with 12
// of options leave a body of 88. An input no longer than optionBytes has an empty body and is all
// tail.
TailOptions::TailOptions(const uint8_t* data, size_t size, size_t optionBytes)
    : data_(data), bodySize_(size > optionBytes ? size - optionBytes : 0),
      tail_(data + bodySize_), tailLeft_(size - bodySize_)
{
}

// Takes bytes from the input's last one backwards, and gives 0 once the tail is used up, so short
// inputs still yield a full set of options.
uint8_t TailOptions::take()
{
    if (tailLeft_ == 0) return 0;
    --tailLeft_;
    return tail_[tailLeft_];
}

// The low byte is taken first, so an input ending in 0x12 0x34 gives 0x1234. It has its own
// statement because the order of two take() calls within one expression is not fixed.
uint16_t TailOptions::take16()
{
    const uint16_t low = take();
    return uint16_t(low | (uint16_t(take()) << 8));
}

uint32_t TailOptions::take32()
{
    const uint32_t low = take16();
    return low | (uint32_t(take16()) << 16);
}

namespace {

std::string scratchDir;
std::string scratchFile;
// Holds the bytes readScratch hands out, so its pointer lasts only until the next readScratch.
std::vector<uint8_t> readBack;

// The folder goes only if it is empty once input.bmp is deleted; a stray file keeps it in place.
void removeScratchDir()
{
    if (scratchFile.empty()) return;
    std::remove(scratchFile.c_str());
#ifdef _WIN32
    RemoveDirectoryA(scratchDir.c_str());
#else
    rmdir(scratchDir.c_str());
#endif
}

#ifndef _WIN32
// Removes the folders of dead processes under base. A name counts only when everything behind the
// prefix is a positive process id: bmpfuzz-123 does, bmpfuzz-12x does not.
void sweepStale(const char* base)
{
    DIR* d = opendir(base);
    if (d == nullptr) return;
    const std::string prefix = "bmpfuzz-";
    while (const dirent* e = readdir(d)) {
        const std::string name = e->d_name;
        if (name.compare(0, prefix.size(), prefix) != 0) continue;
        char* end = nullptr;
        const long pid = std::strtol(name.c_str() + prefix.size(), &end, 10);
        if (end == nullptr || *end != '\0' || pid <= 0) continue;
        // Signal 0 sends nothing and only tests for the process. ESRCH alone proves it gone;
        // another error, such as EPERM for another user's process, leaves the folder alone.
        if (kill(pid_t(pid), 0) == 0 || errno != ESRCH) continue;
        const std::string dir = std::string(base) + "/" + name;
        std::remove((dir + "/input.bmp").c_str());
        rmdir(dir.c_str());
    }
    closedir(d);
}
#endif

// Runs its body once per process: a set scratchFile marks the folder as made, which also keeps the
// exit handler from being registered twice.
void makeScratch()
{
    if (!scratchFile.empty()) return;
#ifdef _WIN32
    char base[MAX_PATH + 1] = {};
    GetTempPathA(MAX_PATH, base);
    for (unsigned attempt = 0;; ++attempt) {
        char name[MAX_PATH + 64];
        std::snprintf(name, sizeof name, "%sbmpfuzz-%lu-%lu-%u", base, GetCurrentProcessId(),
                      GetTickCount(), attempt);
        if (CreateDirectoryA(name, nullptr)) {
            scratchDir = name;
            break;
        }
        if (attempt > 1000) fuzzFail(__FILE__, __LINE__, "CreateDirectoryA", "no scratch folder");
    }
    scratchFile = scratchDir + "\\input.bmp";
#else
    // Memory-backed when the machine has it: the targets write a file per
    // run. One folder per process id; the folders of processes that are gone
    // (a finding ends a process without its exit handlers) are swept first.
    const char* bases[] = {"/dev/shm", "/tmp"};
    for (const char* base : bases) {
        sweepStale(base);
        const std::string dir = std::string(base) + "/bmpfuzz-" + std::to_string(long(getpid()));
        // EEXIST is accepted because the sweep spares this process's own id, so a folder left by
        // an earlier process with the same id may still be here.
        if (mkdir(dir.c_str(), 0700) == 0 || errno == EEXIST) {
            scratchDir = dir;
            break;
        }
    }
    if (scratchDir.empty()) fuzzFail(__FILE__, __LINE__, "mkdir", "no scratch folder");
    scratchFile = scratchDir + "/input.bmp";
#endif
    std::atexit(removeScratchDir);
}

}  // namespace

const char* scratchPath()
{
    makeScratch();
    return scratchFile.c_str();
}

void writeScratch(const uint8_t* data, size_t size)
{
    FILE* f = std::fopen(scratchPath(), "wb");
    FUZZ_CHECK(f != nullptr, "cannot create %s", scratchPath());
    // An empty input skips the write but still leaves a file of 0 bytes.
    if (size > 0) FUZZ_CHECK(std::fwrite(data, 1, size, f) == size, "short write of %s", scratchPath());
    // Buffered bytes may reach the file only at the close, so a full disk can first show here.
    FUZZ_CHECK(std::fclose(f) == 0, "cannot close %s", scratchPath());
}

// A missing file and an empty one both give size 0; only exists tells them apart.
const uint8_t* readScratch(size_t* size, bool* exists)
{
    readBack.clear();
    FILE* f = std::fopen(scratchPath(), "rb");
    *exists = f != nullptr;
    if (f != nullptr) {
        uint8_t chunk[4096];
        size_t n;
        while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) readBack.insert(readBack.end(), chunk, chunk + n);
        std::fclose(f);
    }
    *size = readBack.size();
    return readBack.data();
}

void removeScratch()
{
    std::remove(scratchPath());
}

// Counts what lies in the folder besides input.bmp, so a file left behind by a call shows up. A
// folder that cannot be listed counts as 0.
unsigned scratchStrays()
{
    makeScratch();
    unsigned strays = 0;
#ifdef _WIN32
    WIN32_FIND_DATAA found;
    const HANDLE search = FindFirstFileA((scratchDir + "\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return 0;
    do {
        const std::string name = found.cFileName;
        if (name != "." && name != ".." && name != "input.bmp") ++strays;
    } while (FindNextFileA(search, &found));
    FindClose(search);
#else
    DIR* d = opendir(scratchDir.c_str());
    if (d == nullptr) return 0;
    while (const dirent* e = readdir(d)) {
        const std::string name = e->d_name;
        if (name != "." && name != ".." && name != "input.bmp") ++strays;
    }
    closedir(d);
#endif
    return strays;
}

// Lays the block out as a host would: the length word at 0, the record from 4 with hFile first,
// then the path with its NUL. The length word does not count its own 4 bytes.
ScratchRecord::ScratchRecord()
{
    const char* path = scratchPath();
    const size_t pathBytes = std::strlen(path) + 1;
    const size_t payload = BMP_FILE_RECORD_PATH_OFFSET + pathBytes;
    block_ = GlobalAlloc(GMEM_MOVEABLE, 4 + payload);
    FUZZ_CHECK(block_ != nullptr, "GlobalAlloc of %u bytes", unsigned(4 + payload));
    uint8_t* p = static_cast<uint8_t*>(GlobalLock(block_));
    FUZZ_CHECK(p != nullptr, "GlobalLock");
    std::memset(p, 0, 4 + payload);
    const int32_t length = int32_t(payload);
    std::memcpy(p, &length, 4);
    const int32_t closed = -1;
    std::memcpy(p + 4, &closed, 4);
    std::memcpy(p + 4 + BMP_FILE_RECORD_PATH_OFFSET, path, pathBytes);
    GlobalUnlock(block_);
}

ScratchRecord::~ScratchRecord()
{
    if (isOpen()) hostClose();
    GlobalFree(block_);
}

int32_t ScratchRecord::hFile() const
{
    const uint8_t* p = static_cast<const uint8_t*>(GlobalLock(block_));
    int32_t h = -1;
    std::memcpy(&h, p + 4, 4);
    GlobalUnlock(block_);
    return h;
}

// Overwrites the stored handle without closing it, so the record must be closed when this is
// called.
void ScratchRecord::hostOpen()
{
    const HFILE h = _lopen(scratchPath(), OF_READ);
    FUZZ_CHECK(h != HFILE_ERROR, "host _lopen of %s", scratchPath());
    uint8_t* p = static_cast<uint8_t*>(GlobalLock(block_));
    const int32_t v = int32_t(h);
    std::memcpy(p + 4, &v, 4);
    GlobalUnlock(block_);
}

void ScratchRecord::hostClose()
{
    const int32_t h = hFile();
    // Only the low 16 bits decide, so 0x0000FFFF counts as closed just as -1 does.
    if ((uint32_t(h) & 0xFFFFu) != 0xFFFFu) _lclose(HFILE(h));
    uint8_t* p = static_cast<uint8_t*>(GlobalLock(block_));
    const int32_t closed = -1;
    std::memcpy(p + 4, &closed, 4);
    GlobalUnlock(block_);
}

int32_t ScratchRecord::position() const
{
    // Seeking 0 bytes from the current position reports the offset without moving it.
    return int32_t(_llseek(HFILE(hFile()), 0, FILE_CURRENT));
}

namespace {
// Set by startCall and read by checkModuleMemory, which clears it again.
FaultOption armed;
}

// The low two bits choose the hook and the upper six the call it fails from, 1 to 64. Option 0x0A
// has low bits 2, a read or write fault, and 10 >> 2 = 2 makes nth 3. Low bits 0 arm nothing, and
// neither does the Windows build.
FaultOption faultOption(uint8_t option, bool forWrite)
{
    FaultOption f;
#ifndef _WIN32
    switch (option & 3u) {
    case 1: f.hook = FAULT_LOCAL_ALLOC; break;
    case 2: f.hook = forWrite ? FAULT_LWRITE : FAULT_LREAD; break;
    case 3: f.hook = FAULT_LLSEEK; break;
    default: return f;
    }
    f.nth = 1u + (option >> 2);
#else
    (void)option;
    (void)forWrite;
#endif
    return f;
}

// The reset comes first, so that nothing armed for an earlier call carries over into this one.
void startCall(const FaultOption& fault)
{
    armed = fault;
#ifndef _WIN32
    platformFaultsReset();
    if (fault.hook >= 0) platformFailFrom(PlatformFaultKind(fault.hook), fault.nth);
#endif
}

bool checkModuleMemory(const char* what)
{
    bool fired = false;
#ifndef _WIN32
    const uint32_t inUse = platformLocalBytesInUse();
    const uint32_t peak = platformLocalBytesPeak();
    const uint32_t largest = platformLocalLargestRequest();
    // The fault struck only if the hook was called often enough: with nth 3, two calls leave fired
    // false. The count is read before the reset below.
    if (armed.hook >= 0) fired = platformCallCount(PlatformFaultKind(armed.hook)) >= armed.nth;
    platformFaultsReset();
    FUZZ_CHECK(inUse == 0, "%s: %u bytes of working memory not freed", what, inUse);
    FUZZ_CHECK(peak <= MODULE_MEMORY_BOUND && largest <= MODULE_REQUEST_BOUND,
               "%s: working memory peak %u (bound %u), largest request %u (bound %u)", what, peak,
               MODULE_MEMORY_BOUND, largest, MODULE_REQUEST_BOUND);
#else
    (void)what;
#endif
    armed = FaultOption{};
    return fired;
}

// Uses 12 tail bytes in a fixed order. Reordering or inserting a take changes what existing inputs
// mean.
ImageOptions takeImageOptions(TailOptions& opt)
{
    ImageOptions o;
    o.flags = opt.take();
    o.cancel = opt.take();
    o.width = opt.take16();
    o.rows = opt.take();
    o.left = opt.take16();
    o.right = opt.take16();
    o.top = opt.take();
    o.bottom = opt.take();
    o.slack = opt.take();
    return o;
}

uint32_t widthLimit(uint16_t bitCount)
{
    return bitCount == 1 ? uint32_t(BMP_WIDTH_LIMIT_1BIT) : uint32_t(BMP_WIDTH_LIMIT);
}

// The remainder plus 1 keeps both sizes between 1 and their limit, never 0: width option 130 with
// a limit of 64 gives 3. The limits themselves must not be 0.
ImageSize imageSize(const ImageOptions& o, uint16_t bitCount, bool wide, const ImageLimits& limits)
{
    ImageSize s;
    s.width = int32_t(1 + o.width % (wide ? widthLimit(bitCount) : limits.narrowWidth));
    s.rows = 1 + o.rows % (wide ? limits.wideRows : limits.narrowRows);
    return s;
}

// The pixel bytes are left unset, so they must be filled before pixel() reads them. The palette
// starts as 0xEE, which leaves entries nobody wrote recognisable.
FuzzImage::FuzzImage(int32_t w, int32_t h, uint16_t bc, uint16_t stride)
    : width(w), height(h), bitCount(bc), rowBytes(stride)
{
    bits = static_cast<uint8_t*>(std::malloc(bytes()));
    palette = static_cast<uint8_t*>(std::malloc(PALETTE_BYTES));
    header = static_cast<BITMAPINFOHEADER*>(std::malloc(sizeof(BITMAPINFOHEADER)));
    desc = static_cast<ImageDescriptor*>(std::malloc(sizeof(ImageDescriptor)));
    FUZZ_CHECK(palette != nullptr && header != nullptr && desc != nullptr, "host image blocks");
    std::memset(palette, 0xEE, PALETTE_BYTES);
    std::memset(header, 0, sizeof *header);
    header->biSize = sizeof(BITMAPINFOHEADER);
    header->biWidth = w;
    header->biHeight = h;
    header->biPlanes = 1;
    header->biBitCount = bc;
    std::memset(desc, 0, sizeof *desc);
    desc->bits = bits;
    desc->rowBytes = rowBytes;
    desc->palette = palette;
    desc->header = header;
}

FuzzImage::~FuzzImage()
{
    std::free(desc);
    std::free(header);
    std::free(palette);
    std::free(bits);
}

// One-bit pixels run from the top bit down: x = 10 is byte 1, shifted right by 5. Depths other
// than 1 and 8 are read as three bytes, the first one lowest in the result.
uint32_t FuzzImage::pixel(uint32_t x, uint32_t y) const
{
    const uint8_t* r = row(bits, y);
    if (bitCount == 1) return (r[x / 8] >> (7 - x % 8)) & 1u;
    if (bitCount == 8) return r[x];
    return r[3 * x] | (uint32_t(r[3 * x + 1]) << 8) | (uint32_t(r[3 * x + 2]) << 16);
}

// Remainders keep each corner inside the picture, so width and rows must not be 0. Left may still
// exceed right, and top bottom; normalised() gives them in order.
void placeRectangle(const ImageOptions& o, ImageDescriptor* desc, int32_t width, uint32_t rows)
{
    desc->left = uint16_t(o.left % uint32_t(width));
    desc->right = uint16_t(o.right % uint32_t(width));
    desc->top = uint16_t(o.top % rows);
    desc->bottom = uint16_t(o.bottom % rows);
}

// Orders a copy of the corners and leaves desc as it is: left 9 and right 4 become 4 and 9.
Corners normalised(const ImageDescriptor& desc)
{
    Corners c;
    c.left = desc.left < desc.right ? desc.left : desc.right;
    c.right = desc.left < desc.right ? desc.right : desc.left;
    c.top = desc.top < desc.bottom ? desc.top : desc.bottom;
    c.bottom = desc.top < desc.bottom ? desc.bottom : desc.top;
    return c;
}

namespace {

int32_t BMP_CDECL answerProgress(uint32_t context, int32_t percent)
{
    ProgressAnswers* p = reinterpret_cast<ProgressAnswers*>(uintptr_t(context));
    // The percent is recorded before cancelledLast() is asked, so the list already includes the
    // current report.
    p->percents.push_back(percent);
    if (p->cancelledLast()) return p->cancelAnswer;
    // The go-on answer may carry bits above the low 16, which stay 0: percent 50 gives 50 & 3 = 2,
    // so 0x00020000.
    return p->goOnHighBits ? int32_t(0x00010000u * uint32_t(percent & 3)) : 0;
}

}  // namespace

ProgressRecord ProgressAnswers::record(bool withCallback, uint32_t compress)
{
    ProgressRecord r{};
    r.callback = withCallback ? answerProgress : nullptr;
    // The callback turns this address back into the object, so the object must stay alive and in
    // place while the record is in use.
    r.context = uint32_t(reinterpret_cast<uintptr_t>(this));
    r.compress = compress;
    return r;
}

const char* codeName(int32_t code)
{
    // A few buffers in turn, so that one message can name several codes.
    static char texts[4][48];
    static unsigned next = 0;
    // The text lasts until the fourth call after this one, which writes the same buffer again.
    char* text = texts[next++ % 4];
    const char* name = bmpResultName(code);
    if (name != nullptr) {
        std::snprintf(text, sizeof texts[0], "%s (%d)", name, int(code));
    } else {
        std::snprintf(text, sizeof texts[0], "%d", int(code));
    }
    return text;
}
