// SPDX-License-Identifier: MIT
// bmp_writer.h - WRITEBITMAP's work: a host rectangle as an uncompressed BMP.
// writeBmpFile writes a new file beside the one at the record's path
// (placeholder headers, palette, rows, final headers), flushes and closes it
// and only then moves it over the target; when anything fails or the host
// cancels, the new file goes and the target is as it was.
#pragma once
#include <cstdint>
#include "bmp.h"
#include "host/image_descriptor.h"
#include "host/progress_relay.h"

// Finished file rows collect in the staging area before they go out in one
// write: as many whole rows as fit this many bytes, and no more rows than the
// rectangle has. One write() costs far more than its copy, so the blocks are
// large; the widest row the descriptor rules allow (WIDEST_ROW_BYTES, 24
// bits at 4048 pixels) goes out five at a time.
constexpr uint32_t STAGING_BYTES = 65536;
static_assert(STAGING_BYTES >= WIDEST_ROW_BYTES, "the staging area holds the widest row");

// The work buffer of writeRows: the staging area, then 4 bytes of slack
// behind it.
constexpr uint32_t ROW_AREA_SLACK = 4;

// Validates the descriptor copy, then writes the file. RESULT_OK, a code of
// validation, ERR_BAD_REGION for a null bits or a missing palette,
// ERR_OPEN_FAILED (a target that cannot be replaced, no new file beside it),
// ERR_NO_MEMORY, ERR_CANCELLED or ERR_WRITE_FAILED. Past validation the
// record is left closed, with RESULT_OK in lastResult after a save, else the
// failed file operation's code (or the answer, where none failed).
// Percentages go to the relay.
int16_t writeBmpFile(HGLOBAL file, ImageDescriptor* image, const ProgressRelay& relay);

// The whole file at the position of the (new, empty) file: placeholder
// headers, palette, rows, final headers. RESULT_OK, ERR_NO_MEMORY,
// ERR_CANCELLED, ERR_WRITE_FAILED, or ERR_BAD_REGION for a 1- or 8-bit
// image without a palette.
int16_t writeContents(HGLOBAL file, const ImageDescriptor& image, const ProgressRelay& relay);

// The host's first colorCount palette entries at the file's position
// (nothing for 24 bits). RESULT_OK, ERR_WRITE_FAILED, or ERR_BAD_REGION for
// a 1- or 8-bit image without a palette (writeBmpFile refuses that earlier).
int16_t writePalette(HGLOBAL file, const ImageDescriptor* image, int16_t* colorCount);

// The rectangle's rows (copy: its whole size), bottom row first, each padded
// to 4 bytes, at the file's position. RESULT_OK, ERR_NO_MEMORY,
// ERR_CANCELLED or ERR_WRITE_FAILED.
int16_t writeRows(HGLOBAL file, const ImageDescriptor* image, CopySize copy, const ProgressRelay& relay);
