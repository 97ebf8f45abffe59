// SPDX-License-Identifier: MIT
// messages.cpp - the words for every result code of the module's table,
// written for someone who ran a command, not for the module's developers.
// A value outside the table is shown as its number with a plain remark.
// docs/host-protocol.md shows these words in its table of the codes; the
// tests hold the two to each other.
#include "messages.h"

#include "bmp.h"

namespace {

// Looks the code up in a switch and hands back its sentence, or an empty string when no case
// matches. The callers below treat empty as "no words", so a case must not return an empty text
// itself.
std::string meaning(int32_t code)
{
    switch (code) {
    case RESULT_OK: return "success";
    case ERR_DISK_FULL: return "the disk is full: fewer bytes were written than asked";
    case ERR_END_OF_FILE: return "the file ended before the bytes that were asked for";
    case ERR_FILE_NOT_FOUND: return "the file was not found, or could not be created";
    case ERR_FILE_IO: return "reading, seeking in or closing the file failed";
    case ERR_ACCESS_DENIED: return "access to the file was denied";
    case RLE_END_OF_BITMAP:
        return "the RLE data marked the end of the bitmap (internal to the reader; never returned by an export)";
    case ERR_CANCELLED: return "the operation was cancelled";
    // The closing clause about pixels or palette is needed because writeBmpFile answers this code
    // for a null pixel buffer, and for a 1- or 8-bit image without a palette, as well as for a bad
    // rectangle.
    case ERR_BAD_REGION:
        // The limits are spliced in from the constants, so the sentence follows them if they
        // change.
        return "the rectangle does not fit the image (outside it, past the module's limits of " +
               std::to_string(BMP_WIDTH_LIMIT) + " columns, " + std::to_string(BMP_WIDTH_LIMIT_1BIT) +
               " in a 1-bit image, and " + std::to_string(BMP_ROW_LIMIT) +
               " rows, or wider than a row of the image's stride), or the image has no pixels or palette";
    case ERR_WRITE_FAILED: return "the new file could not be written, flushed to the disk or moved into place";
    // On a save, writeBmpFile gives this answer when checkReplaceable refuses the target, for
    // example a folder or a read-only file.
    case ERR_OPEN_FAILED:
        return "the file could not be opened, or a save could not make its new file or replace the one there";
    case ERR_BAD_FILL_VALUE: return "the fill value is outside 0..255 (only its low 16 bits count)";
    case ERR_BAD_COMPRESSION:
        return "the RLE data is malformed (or the Huffman 1D codes are), or the module does not read the "
               "file's compression at its depth or in a top-down file";
    case ERR_COMPRESSED_TARGET: return "the image is marked as compressed; only uncompressed images can be used";
    case ERR_NO_MEMORY: return "the module could not allocate its working memory";
    case ERR_BAD_DEPTH:
        return "the image is not of 1, 8 or 24 bits, or it does not take the file's depth: 1-bit files go "
               "into 1-, 8- and 24-bit images, 2-, 4- and 8-bit files into 8- and 24-bit ones, 16-, 24-, "
               "32- and 64-bit files into 24-bit ones, and no other bit count is read";
    case ERR_BAD_FORMAT:
        return "this is not a BMP file with a complete header, or its size, colour masks or compression "
               "cannot be read";
    case ERR_RLE_DEPTH_4: return "the file declares RLE8 compression on a 4-bit image";
    case ERR_RLE_DEPTH_OTHER: return "the file declares RLE8 or RLE4 compression on a depth other than 4 or 8";
    default: return std::string();
    }
}

}  // namespace

std::string codeName(int32_t code)
{
    const char* name = bmpResultName(code);
    // The null test has to come first: a std::string must not be built from a null pointer.
    return name ? std::string(name) : std::to_string(code);
}

std::string codeMeaning(int32_t code)
{
    // The name table decides whether the code is known; a listed code without a case above still
    // gives an empty string.
    return bmpResultName(code) ? meaning(code) : std::string();
}

std::string codeMessage(int32_t code)
{
    const char* name = bmpResultName(code);
    const std::string words = meaning(code);
    // Both lookups must succeed, and this return also keeps a null name from reaching the
    // std::string below.
    if (!name || words.empty()) return std::to_string(code) + ": a result the module's table does not list";
    // For -128 this gives "ERR_CANCELLED (-128): the operation was cancelled".
    return std::string(name) + " (" + std::to_string(code) + "): " + words;
}
