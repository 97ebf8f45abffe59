// SPDX-License-Identifier: MIT
// row_loop.h - readRows: a read's pixel rows, read once front to back
// through the read area (reader/read_area.h) by the plan made for them
// (reader/row_plan.h), each row decoded and stored through the pointers the
// plan picked, with progress and cancel between rows.
#pragma once
#include <cstdint>

#include "bmp.h"
#include "host/image_descriptor.h"
#include "host/progress_relay.h"
#include "reader/row_plan.h"

// The row loop, with the file open at the first pixel row; percentages go
// to the relay. RESULT_OK (also when the data ends early), ERR_CANCELLED,
// ERR_BAD_COMPRESSION (bad codes), ERR_FILE_IO or ERR_NO_MEMORY.
int16_t readRows(HGLOBAL file, ImageDescriptor* image, const RowSource& source, const ProgressRelay& relay);
