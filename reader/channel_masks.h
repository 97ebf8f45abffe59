// SPDX-License-Identifier: MIT
// channel_masks.h - where a 16- or 32-bit file's colour masks come from.
#pragma once
#include <cstdint>
#include "bmp.h"
#include "decode/channel_scaling.h"
#include "reader/file_kind.h"

// With the file open, for a kind with channels (16, 24 with masks, 32 bits):
// an uncompressed 16-bit file gives 5-5-5, an uncompressed 32-bit one
// 8-8-8; the kinds with masks (bit fields, alpha bit fields) the 12 bytes at
// file offset 54, whatever the declared header size (alpha is not needed and
// not read). RESULT_OK, or ERR_BAD_FORMAT when the masks cannot be read
// whole. position: where the file stands; no seek is made when it is at the
// masks.
int16_t readColourMasks(HGLOBAL file, FileKind kind, uint32_t position, ColourMasks* masks);
