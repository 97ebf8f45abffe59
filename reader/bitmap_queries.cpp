// bitmap_queries.cpp - the two exports that look only at headers:
// GETBITMAPVALID (a signature probe on the first bytes of the file) and
// GETBITMAPINFO (width, height and depth, with a compression/depth test).
// Header parsing is in bitmap_header.cpp, the open-state probe in
// open_state.cpp. Bad input: a probe that gets fewer than 9 bytes answers
// "not a bitmap"; the info record is written from a zeroed header on every
// path, so a failed close or header read reports 0s; a null info record is
// not written, and the answer is the same.
#include <cstring>

#include "bmp.h"
#include "fileio/file_ops.h"
#include "host/open_state.h"
#include "reader/bitmap_header.h"

namespace {

// The probe reads this much from offset 0 and looks at its first 9 bytes.
constexpr uint32_t PROBE_READ_BYTES = 256;
constexpr int16_t PROBE_NEEDED_BYTES = 9;

bool hasSignature(const uint8_t* head)
{
    return head[0] == 'B' && head[1] == 'M' && head[6] == 0 && head[7] == 0 && head[8] == 0;
}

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

extern "C" BMP_API int32_t BMP_CDECL GETBITMAPVALID(HGLOBAL file)
{
    const bool wasOpen = hostLeftOpen(file);
    if (!wasOpen && fileOpenForWork(file, FILE_MODE_READ) < 0) return ERR_OPEN_FAILED;

    fileSeek(file, 0, FILE_BEGIN);
    uint8_t head[PROBE_READ_BYTES];
    const int16_t got = fileRead(file, head, PROBE_READ_BYTES);
    const bool valid = got >= PROBE_NEEDED_BYTES && hasSignature(head);
    fileSeek(file, 0, FILE_BEGIN);

    if (!wasOpen) fileClose(file);
    return valid ? RESULT_OK : BMP_NOT_A_BITMAP;
}

extern "C" BMP_API int32_t BMP_CDECL GETBITMAPINFO(HGLOBAL file, BitmapInfoRecord* info)
{
    const bool wasOpen = hostLeftOpen(file);
    BITMAPINFOHEADER header;
    std::memset(&header, 0, sizeof header);

    int16_t result = RESULT_OK;
    if (wasOpen) result = fileClose(file);
    if (result == RESULT_OK) result = readBitmapHeader(file, &header);
    if (result == RESULT_OK) result = compressionFitsDepth(header);

    // A null record: the host asks only for the answer, a test of validity
    // and consistency; the work and the code are the same.
    if (info != nullptr) {
        info->width = int16_t(uint16_t(uint32_t(header.biWidth)));
        info->height = int16_t(uint16_t(uint32_t(header.biHeight)));
        info->bitCount = int16_t(header.biBitCount);
    }

    // The host gets its file back open for reading, and the reopen's answer.
    if (wasOpen) result = fileOpen(file, FILE_MODE_READ);
    return int32_t(result);
}
