// SPDX-License-Identifier: MIT
// channel_masks.cpp - the colour masks of 16- and 32-bit files: the defaults
// of uncompressed files, or three little-endian masks at file offset 54, right
// behind a 40-byte info header and inside every longer one. They are read only
// here, after the depth and compression tests; a file that ends inside them,
// or a failed seek or read, is refused before any row is stored.
#include "reader/channel_masks.h"

#include "fileio/file_ops.h"
#include "format/bmp_file_layout.h"
#include "format/le_fields.h"

namespace {

constexpr uint32_t MASKS_BYTES = bmpfile::COLOUR_MASKS_BYTES;  // red, green, blue

}  // namespace

int16_t readColourMasks(HGLOBAL file, FileKind kind, uint32_t position, ColourMasks* masks)
{
    if (kind == FileKind::Bits16) {
        *masks = ColourMasks{0x7C00, 0x03E0, 0x001F};
        return RESULT_OK;
    }
    if (kind == FileKind::Bits32) {
        *masks = ColourMasks{0xFF0000, 0xFF00, 0xFF};
        return RESULT_OK;
    }
    uint8_t bytes[MASKS_BYTES] = {};
    if (position != bmpfile::MASKS_AT && fileSeek(file, int32_t(bmpfile::MASKS_AT), FILE_BEGIN) != RESULT_OK) {
        return ERR_BAD_FORMAT;
    }
    if (fileRead(file, bytes, MASKS_BYTES) != int16_t(MASKS_BYTES)) return ERR_BAD_FORMAT;
    masks->red = readLE32(bytes);
    masks->green = readLE32(bytes + 4);
    masks->blue = readLE32(bytes + 8);
    return RESULT_OK;
}
