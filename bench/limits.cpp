// SPDX-License-Identifier: MIT
// limits.cpp - the read and write limits (limits.h).
#include "limits.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace bench {

// Measures the floor cost of file traffic with bare POSIX calls. The two readers fill a caller's
// image, one through a chunk buffer with a copy per row, the other straight from the descriptor;
// the two writers replace a file, in place or by rename. Each call opens and closes its own
// descriptor and keeps nothing between calls.
bool readLimit(const BenchFile& f, PageBytes& buffer, uint8_t* image, uint32_t imageRowBytes, uint32_t chunk)
{
    const Kind& k = *f.kind;
    const size_t block = chunk == WHOLE_FILE ? size_t(f.size) : chunk;
    // Grows only, so a buffer reused across calls is not allocated again.
    if (buffer.size() < block) buffer.resize(block);
    const int fd = open(f.path.c_str(), O_RDONLY);
    if (fd < 0) return false;
    const uint32_t copyBytes = std::min(f.fileRowBytes, imageRowBytes);
    // Headers are passed over; each row's bytes go to their image row as
    // they arrive, a row that straddles two chunks in two pieces.
    uint32_t skip = f.pixelOffset, row = 0, inRow = 0;
    for (;;) {
        const ssize_t got = read(fd, buffer.data(), block);
        if (got <= 0) break;
        if (compressed(k)) continue;
        const uint8_t* p = buffer.data();
        uint32_t left = uint32_t(got);
        const uint32_t passed = std::min(skip, left);
        p += passed;
        left -= passed;
        skip -= passed;
        // Bytes past the last row are still read but never stored.
        while (left > 0 && row < uint32_t(k.height)) {
            // With 12-byte rows, offset 54 and 12144-byte chunks, the first chunk ends 6 bytes
            // into row 1007; the next one supplies the other 6.
            const uint32_t take = std::min(left, f.fileRowBytes - inRow);
            // Guards the unsigned copyBytes - inRow from wrapping once a piece starts in the row's
            // uncopied tail.
            if (inRow < copyBytes)
                std::memcpy(image + size_t(row) * imageRowBytes + inRow, p, std::min(take, copyBytes - inRow));
            p += take;
            left -= take;
            inRow += take;
            if (inRow == f.fileRowBytes) {
                inRow = 0;
                ++row;
            }
        }
    }
    close(fd);
    if (compressed(k))
        for (int32_t r = 0; r < k.height; ++r) std::memset(image + size_t(r) * imageRowBytes, r & 0xFF, imageRowBytes);
    return true;
}

bool directReadLimit(const BenchFile& f, uint8_t* image, size_t imageBytes)
{
    const int fd = open(f.path.c_str(), O_RDONLY);
    if (fd < 0) return false;
    bool ok = lseek(fd, off_t(f.pixelOffset), SEEK_SET) == off_t(f.pixelOffset);
    // One read() brings it all from tmpfs; the loop only guards a short one.
    for (size_t done = 0; ok && done < imageBytes;) {
        const ssize_t got = read(fd, image + done, imageBytes - done);
        // End of file before imageBytes counts as failure.
        ok = got > 0;
        if (ok) done += size_t(got);
    }
    // close() stands first so that it runs even when ok is already false.
    return close(fd) == 0 && ok;
}

bool writeLimit(const PageBytes& bytes, const std::string& path, uint32_t chunk)
{
    unlink(path.c_str());
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) return false;
    const size_t block = chunk == WHOLE_FILE ? bytes.size() : chunk;
    bool ok = true;
    for (size_t done = 0; done < bytes.size() && ok;) {
        const size_t n = std::min(block, bytes.size() - done);
        // A short write fails the call, so done stays exact while the loop runs.
        ok = write(fd, bytes.data() + done, n) == ssize_t(n);
        done += n;
    }
    return close(fd) == 0 && ok;
}

bool replaceLimit(const PageBytes& bytes, const std::string& target, bool flush)
{
    // Same directory as the target, as rename() cannot cross filesystems.
    const std::string beside = target + ".limit.tmp";
    const int fd = open(beside.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (fd < 0) return false;
    bool ok = write(fd, bytes.data(), bytes.size()) == ssize_t(bytes.size());
    // Flushed before the rename, so the target's name never points to unflushed data.
    if (ok && flush) ok = fsync(fd) == 0;
    ok = close(fd) == 0 && ok;
    if (ok) ok = rename(beside.c_str(), target.c_str()) == 0;
    if (!ok) unlink(beside.c_str());
    return ok;
}

}  // namespace bench
