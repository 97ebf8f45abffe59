// SPDX-License-Identifier: MIT
// bench_module.h - the module as a host calls it: its exports, host records,
// a host image allocated once. The exports are linked in with the module's
// objects, the very objects libbmp.so is made of, over the stand-in's test
// build, which keeps the working-memory accounting (libbmp.so loaded from
// disk would bring the installed stand-in, which does not).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "bench_files.h"
#include "bmp.h"
#include "page_buffer.h"

namespace bench {

bool loadModule();
int32_t readBitmap(HGLOBAL file, ImageDescriptor* desc, ProgressRecord* progress);
int32_t writeBitmap(ImageDescriptor* desc, HGLOBAL file, ProgressRecord* progress);

HGLOBAL newFileRecord(const std::string& path);

// A host that watches progress: the callback answers "go on".
int32_t BMP_CDECL keepGoing(uint32_t, int32_t);

struct HostImage {
    BITMAPINFOHEADER header{};
    PageBytes pixels;  // starts on a page, as the limits' buffers do
    std::vector<uint8_t> palette = std::vector<uint8_t>(1024);
    ImageDescriptor desc{};

    HostImage(int32_t width, int32_t height, uint16_t bits);
    HostImage(const HostImage&) = delete;
    HostImage& operator=(const HostImage&) = delete;
    // The host's pixels as the bench compares them (indices or R, G, B).
    Decoded decoded() const;
};

// READBITMAP of a file into a new host image of the given depth, without
// progress: the code, and the image when it is RESULT_OK.
int32_t readWhole(const std::string& path, HostImage& image);

}  // namespace bench
