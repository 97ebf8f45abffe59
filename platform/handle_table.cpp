// SPDX-License-Identifier: MIT
// handle_table.cpp - the stand-in's HFILE table.
//
// A handle is a value of this table, never a descriptor: slot and generation
// are folded into it, so a handle closed long ago, zero, or a raw descriptor
// number names nothing, even after its slot was reused. The table also knows
// which file (device, inode) each handle holds and in which access and share
// mode, for the share checks of file_calls.cpp and the "held open" refusal of
// file_removal.cpp, and counts the open handles for the tests. Locking is one
// process-wide mutex.
#include "platform_internal.h"

#include <pthread.h>

namespace platform {
namespace {

// Open files the process may hold at once through the stand-in; far more
// than a host and the module ever keep (the module holds one at a time).
constexpr uint32_t TABLE_SLOTS = 1024;
// Handles start above the descriptors a small process uses, so that a raw
// descriptor number passed by mistake names no handle.
constexpr uint32_t FIRST_HANDLE = 0x100;
// Generations wrap before the handle would leave the positive int32 range.
constexpr uint32_t GENERATION_LIMIT = (0x7FFFFFFFu - FIRST_HANDLE) / TABLE_SLOTS;

struct Slot {
    bool used;
    uint32_t generation;
    OpenFile file;
};

Slot slots[TABLE_SLOTS];

uint32_t handleValue(uint32_t slot, uint32_t generation)
{
    return FIRST_HANDLE + generation * TABLE_SLOTS + slot;
}

}  // namespace

pthread_mutex_t tableMutex = PTHREAD_MUTEX_INITIALIZER;

OpenFile* findFile(int32_t handle)
{
    if (handle < int32_t(FIRST_HANDLE)) return nullptr;
    const uint32_t value = uint32_t(handle) - FIRST_HANDLE;
    const uint32_t slot = value % TABLE_SLOTS;
    const uint32_t generation = value / TABLE_SLOTS;
    if (!slots[slot].used || slots[slot].generation != generation) return nullptr;
    return &slots[slot].file;
}

bool shareAllows(FileId id, FileAccess access, FileShare share)
{
    for (const Slot& s : slots) {
        if (!s.used || !(s.file.id == id)) continue;
        const OpenFile& other = s.file;
        if (access.read && !other.share.read) return false;
        if (access.write && !other.share.write) return false;
        if (other.access.read && !share.read) return false;
        if (other.access.write && !share.write) return false;
    }
    return true;
}

bool isHeldOpen(FileId id)
{
    for (const Slot& s : slots) {
        if (s.used && s.file.id == id) return true;
    }
    return false;
}

bool tableHasRoom()
{
    for (const Slot& s : slots) {
        if (!s.used) return true;
    }
    return false;
}

int32_t registerHandle(const OpenFile& file)
{
    for (uint32_t i = 0; i < TABLE_SLOTS; ++i) {
        Slot& s = slots[i];
        if (s.used) continue;
        // The module reads a record as closed when the low 16 bits of its
        // handle are all ones: no handle may look like that.
        while ((handleValue(i, s.generation) & 0xFFFFu) == 0xFFFFu) {
            s.generation = (s.generation + 1) % GENERATION_LIMIT;
        }
        s.used = true;
        s.file = file;
        return int32_t(handleValue(i, s.generation));
    }
    return -1;
}

int releaseHandle(int32_t handle)
{
    OpenFile* file = findFile(handle);
    if (file == nullptr) return -1;
    const uint32_t slot = (uint32_t(handle) - FIRST_HANDLE) % TABLE_SLOTS;
    const int fd = file->fd;
    slots[slot].used = false;
    slots[slot].generation = (slots[slot].generation + 1) % GENERATION_LIMIT;
    return fd;
}

}  // namespace platform

#ifdef BMP_FAULT_HOOKS
// The test build only (platform_faults.h).
uint32_t platformOpenHandleCount(void)
{
    platform::TableGuard guard;
    uint32_t open = 0;
    for (const platform::Slot& s : platform::slots) {
        if (s.used) ++open;
    }
    return open;
}
#endif  // BMP_FAULT_HOOKS
