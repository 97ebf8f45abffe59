// SPDX-License-Identifier: MIT
// bmphost_files.h - the BMP files the bmphost tests hand to the sample host,
// built with the fixture writer, and what a correct copy of each must show
// through an independent decoder (stb_image).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "support/bmp_fixture.h"

struct SampleFile {
    std::string name;          // file name, also the table row's name
    fixture::Bytes bytes;
    fixture::Picture picture;  // rows from the top
    uint16_t fileBits;         // the file's bit count
    uint16_t copyBits;         // the copy's: a 4-bit file becomes 8-bit
    bool topDown;
};

// 1-, 4-, 8- and 24-bit files, RLE8, RLE4, a core header, a top-down file;
// every one WIDTH x HEIGHT with a grey palette.
constexpr int32_t SAMPLE_WIDTH = 37;
constexpr int32_t SAMPLE_HEIGHT = 23;
std::vector<SampleFile> sampleFiles();

// The colour (r, g, b) the sample's pixel stands for.
void sampleRgb(const SampleFile& s, int32_t x, int32_t y, uint8_t rgb[3]);

// A 24-bit file of width x height pixels (a pattern of its row and column)
// written row by row, for the tests that need a read or a write that lasts:
// such a file can be far larger than a test should hold in memory. A file
// that cannot be written fails the test.
void writeLarge24BitFile(const std::string& path, int32_t width, int32_t height);

// Decodes a BMP with stb_image into RGB; empty with `why` set on failure.
std::vector<uint8_t> decodeRgb(const std::vector<uint8_t>& file, int& width, int& height, std::string& why);
