// open_state.cpp - whether the host left its file open when it called.
// Only the low 16 bits of hFile count: 0xFFFF is closed. The record is locked
// just for that read. A block that cannot be locked counts as closed, so the
// export's own open then fails and nothing is read through a null address.
#include "host/open_state.h"

#include "bmp.h"
#include "fileio/handle_block.h"

bool hostLeftOpen(HGLOBAL file)
{
    const FileRecord* record = static_cast<const FileRecord*>(blockLock(file));
    if (record == nullptr) return false;
    const uint16_t lowHalf = uint16_t(uint32_t(record->hFile));
    blockUnlock(file);
    return lowHalf != 0xFFFFu;
}
