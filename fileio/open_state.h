// SPDX-License-Identifier: MIT
// open_state.h - whether the host left its file open when it called. A
// record whose block cannot be locked, or is too small for hFile and
// lastResult, counts as closed.
#pragma once
#include <cstdint>
#include "bmpplatform.h"

// True unless the low 16 bits of the record's hFile are 0xFFFF, or the block
// cannot be locked or is too small for the record.
bool hostLeftOpen(HGLOBAL file);
