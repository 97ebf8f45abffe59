// SPDX-License-Identifier: MIT
// channel_masks.h - where a 16- or 32-bit file's colour masks come from.
#pragma once
#include <cstdint>
#include "bmp.h"
#include "reader/channel_scaling.h"

// With the file open: compression 0 gives 5-5-5 for 16 bits and 8-8-8 for
// 32 bits; BI_BITFIELDS and BI_ALPHABITFIELDS the 12 bytes at file offset 54,
// whatever the declared header size (alpha is not needed and not read).
// RESULT_OK, or ERR_BAD_FORMAT when the masks cannot be read whole.
// position: where the file stands; no seek is made when it is at the masks.
int16_t readColourMasks(HGLOBAL file, const BITMAPINFOHEADER* fileHeader, uint32_t position, ColourMasks* masks);
