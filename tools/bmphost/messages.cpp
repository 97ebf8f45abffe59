// SPDX-License-Identifier: MIT
// messages.cpp - the words for every result code of the module's table,
// written for someone who ran a command, not for the module's developers.
// A value outside the table is shown as its number with a plain remark.
#include "messages.h"

#include "bmp.h"

namespace {

const char* meaning(int32_t code)
{
    switch (code) {
    case RESULT_OK: return "success";
    case ERR_DISK_FULL: return "the disk is full: fewer bytes were written than asked";
    case ERR_END_OF_FILE: return "the file ended before the bytes that were asked for";
    case ERR_FILE_NOT_FOUND: return "the file was not found, or could not be created";
    case ERR_FILE_IO: return "reading, seeking in or closing the file failed";
    case ERR_ACCESS_DENIED: return "access to the file was denied";
    case RLE_END_OF_BITMAP: return "the RLE data marked the end of the bitmap";
    case ERR_CANCELLED: return "the operation was cancelled";
    case ERR_BAD_REGION:
        return "the rectangle does not fit the image (outside it, wider than the module's "
               "limit, or a row stride too small), or the image has no pixels or palette";
    case ERR_WRITE_FAILED: return "the file could not be written, or not moved into place";
    case ERR_OPEN_FAILED: return "the file could not be opened";
    case ERR_BAD_FILL_VALUE: return "the fill value is outside 0..255";
    case ERR_BAD_COMPRESSION:
        return "the RLE data is malformed, or the compression does not fit the file's depth";
    case ERR_COMPRESSED_TARGET: return "the image is marked as compressed; only uncompressed images can be used";
    case ERR_NO_MEMORY: return "the module could not allocate its working memory";
    case ERR_BAD_DEPTH:
        return "the bit depth is not supported (images of 1, 8 or 24 bits; a file goes into "
               "an image of its own depth, or a 4-bit file into an 8-bit image)";
    case ERR_BAD_FORMAT:
        return "this is not a BMP file with a complete header, or its size or compression "
               "cannot be read";
    case ERR_RLE_DEPTH_4: return "the file declares RLE8 compression on a 4-bit image";
    case ERR_RLE_DEPTH_OTHER: return "the file declares RLE compression on a depth other than 4 or 8";
    default: return nullptr;
    }
}

}  // namespace

std::string codeName(int32_t code)
{
    const char* name = bmpResultName(code);
    return name ? std::string(name) : std::to_string(code);
}

std::string codeMessage(int32_t code)
{
    const char* name = bmpResultName(code);
    const char* words = meaning(code);
    if (!name || !words) return std::to_string(code) + ": a result the module's table does not list";
    return std::string(name) + " (" + std::to_string(code) + "): " + words;
}
