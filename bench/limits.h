// SPDX-License-Identifier: MIT
// limits.h - the physical limit of a read or a write: the file's bytes
// moved with read() or write() and nothing else but a copy of each row.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "bench_files.h"

namespace bench {

// Every limit moves the bytes either in one call (WHOLE_FILE) or in chunks
// of this many bytes, the module's block before it chose larger ones.
constexpr uint32_t WHOLE_FILE = 0;
constexpr uint32_t OLD_CHUNK_BYTES = 12144;

// open(), read() of the file in chunks into buffer (which holds a chunk, or
// the whole file), each row's bytes copied into its row of the image as they
// arrive; RLE files: the same reads, then each image row set with memset.
// False when the file cannot be opened.
bool readLimit(const BenchFile& f, std::vector<uint8_t>& buffer, uint8_t* image, uint32_t imageRowBytes,
               uint32_t chunk);

// unlink(), open(), write() of the bytes in chunks, close(), as the module
// replaces a file. False when a call fails.
bool writeLimit(const std::vector<uint8_t>& bytes, const std::string& path, uint32_t chunk);

}  // namespace bench
