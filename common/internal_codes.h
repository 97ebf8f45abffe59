// SPDX-License-Identifier: MIT
// internal_codes.h - result codes that stay inside the module.
// They never leave an export; they sit apart from the public table on purpose.
#pragma once
#include <cstdint>
#include "bmp.h"

// RLE row decoders: the row does not end within the bytes the caller gave.
// The pixel reader refills and decodes the row again, or ends the read.
constexpr int32_t RLE_ROW_INCOMPLETE = -101;
