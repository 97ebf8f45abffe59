// image_descriptor.cpp - validation of a host image's descriptor, and the
// addressing of its rows and columns.
// Validation tests the rectangle, the stride, compression and depth of the
// host's header in a fixed order and normalises the rectangle first; the
// first rule that fails decides the code. It reads the header and writes
// nothing but the rectangle. hostPixelAddress is the only place in the module
// that turns (row, column) into an address; the reader, the writer and the
// fill all go through it, for bottom-up and top-down images alike.
#include "host/image_descriptor.h"
#include "host/narrowing.h"

#include <cstdint>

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
    // 1. No pixel buffer: nothing is tested, nothing normalised.
    if (image->bits == nullptr) return RESULT_OK;
    // 2. No header.
    if (image->header == nullptr) return ERR_BAD_REGION;

    // 3. Normalise; the exchanged values stay whatever a later rule decides.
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

    // 4, 5. The right column lies inside the image and inside the width limit.
    if (image->right >= low16(h.biWidth)) return ERR_BAD_REGION;
    const uint16_t widthLimit = (h.biBitCount == 1) ? BMP_WIDTH_LIMIT_1BIT : BMP_WIDTH_LIMIT;
    if (image->right >= widthLimit) return ERR_BAD_REGION;

    // 6, 7. The bottom row lies inside the image and below the row limit.
    if (image->bottom >= heightForRegion(h.biHeight)) return ERR_BAD_REGION;
    if (image->bottom >= BMP_ROW_LIMIT) return ERR_BAD_REGION;

    // 8. The stride holds a whole row, biBitCount * biWidth / 8 truncated.
    // Taken in 64 bits: a row longer than any 16-bit stride can hold fails
    // here instead of passing on the low 16 bits of its size.
    uint64_t minRowBytes = uint64_t(h.biBitCount) * uint64_t(uint32_t(h.biWidth)) / 8u;
    if (minRowBytes > image->rowBytes) return ERR_BAD_REGION;

    // 9. The image must be uncompressed; this outranks the depth.
    if (h.biCompression != 0) return ERR_COMPRESSED_TARGET;

    // 10. Depths of this form: 8 and 24 bits.
    if (h.biBitCount != 8 && h.biBitCount != 24) return ERR_BAD_DEPTH;

    return RESULT_OK;
}

int16_t validateImageLenient(ImageDescriptor* image)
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
    int64_t offset = rowIndex * int64_t(image.rowBytes) +
                     int64_t(uint64_t(x) * uint64_t(h.biBitCount) / 8u);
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
