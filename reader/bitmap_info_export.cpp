// SPDX-License-Identifier: MIT
// bitmap_info_export.cpp - the export GETBITMAPINFO: width, height and depth
// from the file's headers (reader/bitmap_header.cpp), with a test of
// compression against depth. The info record is written from a zeroed header
// on every path, so a failed close or header read reports 0s; a null info
// record is not written, and the answer is the same. The header read's open
// shares the file with other readers. A file the host left open is closed
// for the header read and reopened for reading after it (exclusively, mode
// 1); the reopen's answer is the result.
#include <cstring>

#include "bmp.h"
#include "common/narrowing.h"
#include "fileio/file_ops.h"
#include "fileio/open_state.h"
#include "reader/bitmap_header.h"

namespace {

// Compression against depth, as far as the header alone can tell.
int16_t compressionFitsDepth(const BITMAPINFOHEADER& header)
{
    if (header.biCompression == BI_RLE8) {
        if (header.biBitCount == 8) return RESULT_OK;
        if (header.biBitCount == 4) return ERR_RLE_DEPTH_4;
        return ERR_RLE_DEPTH_OTHER;
    }
    if (header.biCompression == BI_RLE4) {
        if (header.biBitCount == 4) return RESULT_OK;
        if (header.biBitCount == 8) return ERR_BAD_FORMAT;
        return ERR_RLE_DEPTH_OTHER;
    }
    return RESULT_OK;
}

}  // namespace

extern "C" BMP_API int32_t BMP_CDECL GETBITMAPINFO(HGLOBAL file, BitmapInfoRecord* info)
{
    const bool wasOpen = hostLeftOpen(file);
    ParsedHeader parsed;
    std::memset(&parsed, 0, sizeof parsed);
    const BITMAPINFOHEADER& header = parsed.info;

    int16_t result = RESULT_OK;
    if (wasOpen) result = fileClose(file);
    if (result == RESULT_OK) result = readBitmapHeader(file, &parsed);
    if (result == RESULT_OK) result = compressionFitsDepth(header);

    // A null record: the host asks only for the answer, a test of validity
    // and consistency; the work and the code are the same.
    if (info != nullptr) {
        info->width = lowSigned16(header.biWidth);
        info->height = lowSigned16(header.biHeight);
        info->bitCount = int16_t(header.biBitCount);
    }

    // The host gets its file back open for reading, and the reopen's answer.
    if (wasOpen) result = fileOpen(file, FILE_MODE_READ);
    return int32_t(result);
}
