// SPDX-License-Identifier: MIT
// open_state.cpp - whether the host left its file open when it called.
// Only the low 16 bits of hFile count: 0xFFFF is closed. The record is locked
// just for that read. A block that cannot be locked, or is too small to hold
// the record's fields, counts as closed, so the export's own open then fails
// and nothing is read outside the block.
#include "fileio/open_state.h"

#include "bmp.h"
#include "common/narrowing.h"
#include "fileio/locked_record.h"

bool hostLeftOpen(HGLOBAL file)
{
    const LockedRecord locked(file);
    const FileRecord* record = locked.get();
    if (record == nullptr) return false;
    const uint16_t lowHalf = low16(record->hFile);
    return lowHalf != 0xFFFFu;
}
