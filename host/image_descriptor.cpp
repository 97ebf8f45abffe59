// SPDX-License-Identifier: MIT
// image_descriptor.cpp - the rules of a descriptor in the order that decides
// the code, and the addressing every pixel transfer goes through.
// The rectangle is put in order before any rule looks at it and stays so
// whatever a later rule decides; nothing else of the descriptor is written.
// The rules come from the cheapest and most basic (is there anything to look
// at) to the host's header: the rectangle against the image and the limits,
// the stride, then compression, which outranks the depth.
#include "host/image_descriptor.h"

#include <cstdint>

#include "common/narrowing.h"

namespace {

// The number of rows bottom may address: the low 16 bits of a positive
// biHeight (never more than the whole height), the magnitude of a negative
// (top-down) one. Called only after INT32_MIN has been refused.
uint32_t heightForRegion(int32_t biHeight)
{
    if (biHeight >= 0) return low16(biHeight);
    return uint32_t(-biHeight);
}

}  // namespace

int16_t validateImage(ImageDescriptor* image)
{
    // No pixel buffer: nothing is tested, nothing put in order.
    if (image->bits == nullptr) return RESULT_OK;
    if (image->header == nullptr) return ERR_BAD_REGION;

    // The rectangle in order: left <= right, top <= bottom.
    if (image->left > image->right) {
        uint16_t t = image->left;
        image->left = image->right;
        image->right = t;
    }
    if (image->top > image->bottom) {
        uint16_t t = image->top;
        image->top = image->bottom;
        image->bottom = t;
    }

    const BITMAPINFOHEADER& h = *image->header;

    // Sizes the addressing cannot serve: a negative width, and a height with
    // no magnitude in 32 bits.
    if (h.biWidth < 0) return ERR_BAD_REGION;
    if (h.biHeight == INT32_MIN) return ERR_BAD_REGION;

    // The right column inside the image and below the width limit.
    if (image->right >= low16(h.biWidth)) return ERR_BAD_REGION;
    const uint16_t widthLimit = (h.biBitCount == 1) ? BMP_WIDTH_LIMIT_1BIT : BMP_WIDTH_LIMIT;
    if (image->right >= widthLimit) return ERR_BAD_REGION;

    // The bottom row inside the image and below the row limit.
    if (image->bottom >= heightForRegion(h.biHeight)) return ERR_BAD_REGION;
    if (image->bottom >= BMP_ROW_LIMIT) return ERR_BAD_REGION;

    // A stride that holds a whole row, biBitCount * biWidth / 8 truncated.
    // Taken in 64 bits: a row longer than any 16-bit stride can hold fails
    // here instead of passing on the low 16 bits of its size.
    uint64_t minRowBytes = uint64_t(h.biBitCount) * uint64_t(uint32_t(h.biWidth)) / 8u;
    if (minRowBytes > image->rowBytes) return ERR_BAD_REGION;

    // An uncompressed image; this outranks the depth.
    if (h.biCompression != 0) return ERR_COMPRESSED_TARGET;

    // A host depth of 8 or 24 bits (validateImageAccepting1Bit forgives 1).
    if (h.biBitCount != 8 && h.biBitCount != 24) return ERR_BAD_DEPTH;

    return RESULT_OK;
}

int16_t validateImageAccepting1Bit(ImageDescriptor* image)
{
    int16_t code = validateImage(image);
    // Only a real depth failure can be forgiven, so the header is non-null here.
    if (code == ERR_BAD_DEPTH && image->header->biBitCount == 1) return RESULT_OK;
    return code;
}

uint8_t* hostPixelAddress(const ImageDescriptor& image, uint32_t y, uint32_t x)
{
    const BITMAPINFOHEADER& h = *image.header;
    // The whole 32-bit height decides where row y lies, in 64-bit arithmetic.
    int64_t rowIndex = (h.biHeight > 0) ? int64_t(h.biHeight) - 1 - int64_t(y) : int64_t(y);
    int64_t offset = rowIndex * int64_t(image.rowBytes) + int64_t(uint64_t(x) * uint64_t(h.biBitCount) / 8u);
    // A validated descriptor addresses rows inside the host's buffer, so the
    // offset fits the address space.
    return image.bits + ptrdiff_t(offset);
}

ptrdiff_t hostRowStepUp(const ImageDescriptor& image)
{
    ptrdiff_t step = ptrdiff_t(image.rowBytes);
    return (image.header->biHeight > 0) ? step : -step;
}

bool rectangleInsideStride(const ImageDescriptor& image)
{
    // right < 32768 and biBitCount < 65536: the product fits 32 bits.
    const uint32_t reach = ((uint32_t(image.right) + 1) * image.header->biBitCount + 7) / 8;
    return reach <= image.rowBytes;
}
