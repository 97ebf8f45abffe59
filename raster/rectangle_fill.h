// SPDX-License-Identifier: MIT
// rectangle_fill.h - zeroimage's work: one value into a host rectangle.
#pragma once
#include <cstdint>
#include "bmp.h"

// Validates the host's own descriptor (normalising its rectangle in place),
// then fills the rectangle with the low 16 bits of value, read as a signed
// value that must lie in 0..255. A bad descriptor, a null pixel buffer or a
// value outside 0..255 writes nothing. RESULT_OK, a code of validation,
// ERR_BAD_REGION, ERR_BAD_FILL_VALUE or ERR_NO_MEMORY.
int16_t fillRectangle(uint32_t value, ImageDescriptor* image);
