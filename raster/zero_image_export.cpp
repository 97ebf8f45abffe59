// SPDX-License-Identifier: MIT
// zero_image_export.cpp - the export zeroimage: fills a rectangle of the
// host's image with one value, working on the host's own descriptor (the
// rectangle comes back normalised). A null descriptor is refused with
// ERR_BAD_REGION; the work is in rectangle_fill.cpp.
#include "bmp.h"
#include "raster/rectangle_fill.h"

extern "C" BMP_API int16_t BMP_CDECL zeroimage(uint32_t value, ImageDescriptor* image)
{
    if (image == nullptr) return ERR_BAD_REGION;
    return fillRectangle(value, image);
}
