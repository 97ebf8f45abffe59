// SPDX-License-Identifier: MIT
// limits.h - the physical limit of a read or a write: the file's bytes
// moved with read() or write() and nothing else but a copy of each row, or,
// for a file of the image's own layout, read straight into the image; for a
// write, also the steps of a safe replace. Every buffer a limit's read()
// fills or its write() drains starts on a page (page_buffer.h).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "bench_files.h"
#include "page_buffer.h"

namespace bench {

// Every limit moves the bytes either in one call (WHOLE_FILE) or in chunks
// of this many bytes, the module's block before it chose larger ones.
constexpr uint32_t WHOLE_FILE = 0;
constexpr uint32_t OLD_CHUNK_BYTES = 12144;

// open(), read() of the file in chunks into buffer (which holds a chunk, or
// the whole file), each row's bytes copied into its row of the image as they
// arrive; compressed files (RLE, Huffman 1D): the same reads, then each image
// row set with memset. False when the file cannot be opened.
bool readLimit(const BenchFile& f, PageBytes& buffer, uint8_t* image, uint32_t imageRowBytes, uint32_t chunk);

// The direct-read limit of an uncompressed file whose rows are the image's
// rows byte for byte (same depth, same stride, same order): open(), lseek()
// to the pixel data, read() of imageBytes straight into the image (a page
// buffer, as the bench's host images are), close(). Nothing is copied after
// the read. False when a call fails.
bool directReadLimit(const BenchFile& f, uint8_t* image, size_t imageBytes);

// unlink(), open(), write() of the bytes in chunks, close(): how the module
// replaced a file before it wrote beside it. False when a call fails.
bool writeLimit(const PageBytes& bytes, const std::string& path, uint32_t chunk);

// The steps of the module's safe replace: open() of a new file beside the
// target (O_CREAT | O_EXCL, so nothing is reused), one write() of the bytes,
// fsync() when flush is set, close(), rename() over the target. False when a
// call fails; the new file is then removed.
bool replaceLimit(const PageBytes& bytes, const std::string& target, bool flush);

}  // namespace bench
