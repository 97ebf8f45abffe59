// SPDX-License-Identifier: MIT
// rectangle_fill.cpp - zeroimage's work: one value into every pixel of a
// rectangle of the host's image. 8- and 24-bit rows take the value in every
// byte; 1-bit rows take its lowest bit through one prepared row merged into
// each. Addressing and the row routines live in host/ and raster/.
#include "raster/rectangle_fill.h"

#include "common/narrowing.h"
#include "common/work_buffer.h"
#include "host/image_descriptor.h"
#include "raster/row_primitives.h"

namespace {

constexpr int16_t FILL_VALUE_MAX = 255;
// Slack behind the prepared 1-bit row.
constexpr uint32_t FILL_ROW_SLACK = 4;

}  // namespace

int16_t fillRectangle(uint32_t value, ImageDescriptor* image)
{
    int16_t code = validateImageAccepting1Bit(image);
    if (code != RESULT_OK) return code;
    // Validation lets a null pixel buffer through untested.
    if (image->bits == nullptr) return ERR_BAD_REGION;
    if (!rectangleInsideStride(*image)) return ERR_BAD_REGION;

    const int16_t v = lowSigned16(value);
    if (v < 0 || v > FILL_VALUE_MAX) return ERR_BAD_FILL_VALUE;

    const uint16_t bitCount = image->header->biBitCount;
    const uint16_t width = uint16_t(image->right - image->left + 1);
    // Wider than 16 bits: a rectangle can hold 32768 rows.
    const uint32_t rows = uint32_t(image->bottom) - image->top + 1;

    if (bitCount >= 8) {
        // At most 3 * BMP_WIDTH_LIMIT bytes a row.
        const uint16_t count = low16(uint32_t(bitCount / 8) * width);
        for (uint32_t k = 0; k < rows; ++k) {
            fillBytes(hostPixelAddress(*image, uint32_t(image->top) + k, image->left), uint32_t(v), count);
        }
        return RESULT_OK;
    }

    const uint32_t fillBytesPerRow = (uint32_t(width) + 7) / 8;
    WorkBuffer fillRowBuffer;
    if (!fillRowBuffer.allocate(fillBytesPerRow + FILL_ROW_SLACK)) return ERR_NO_MEMORY;
    uint8_t* const fillRow = fillRowBuffer.data();
    fillBytes(fillRow, (v & 1) ? 0xFFu : 0x00u, low16(fillBytesPerRow));
    for (uint32_t k = 0; k < rows; ++k) {
        mergeBitRow(hostPixelAddress(*image, uint32_t(image->top) + k, image->left), fillRow, image->left,
                    int16_t(width));
    }
    return RESULT_OK;
}
