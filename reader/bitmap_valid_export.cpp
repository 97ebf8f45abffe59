// SPDX-License-Identifier: MIT
// bitmap_valid_export.cpp - the export GETBITMAPVALID: a signature probe on
// the first bytes of the file. A file the host left open is probed in place
// and left open at offset 0; a closed one is opened for the probe (shared
// with other readers) and closed again. A probe that gets fewer than 9 bytes
// answers "not a bitmap".
#include "bmp.h"
#include "fileio/file_ops.h"
#include "fileio/open_state.h"
#include "format/bmp_file_layout.h"

namespace {

// The probe reads this much from offset 0 and looks at its first 9 bytes.
constexpr uint32_t PROBE_READ_BYTES = 256;
constexpr int16_t PROBE_NEEDED_BYTES = 9;

// "BM", and bytes 6 to 8 (the first reserved word and the low byte of the
// second) zero.
bool hasSignature(const uint8_t* head)
{
    return head[0] == bmpfile::SIGNATURE_FIRST && head[1] == bmpfile::SIGNATURE_SECOND && head[6] == 0 &&
           head[7] == 0 && head[8] == 0;
}

}  // namespace

extern "C" BMP_API int32_t BMP_CDECL GETBITMAPVALID(HGLOBAL file)
{
    const bool wasOpen = hostLeftOpen(file);
    if (!wasOpen && fileOpenForWork(file, FILE_MODE_READ_SHARED) < 0) return ERR_OPEN_FAILED;

    fileSeek(file, 0, FILE_BEGIN);
    uint8_t head[PROBE_READ_BYTES];
    const int32_t got = fileRead(file, head, PROBE_READ_BYTES);
    const bool valid = got >= PROBE_NEEDED_BYTES && hasSignature(head);
    fileSeek(file, 0, FILE_BEGIN);

    if (!wasOpen) fileClose(file);
    return valid ? RESULT_OK : BMP_NOT_A_BITMAP;
}
