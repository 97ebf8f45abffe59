// SPDX-License-Identifier: MIT
// local_memory.cpp - LocalAlloc and LocalFree, with byte accounting.
//
// Only fixed blocks (LMEM_FIXED, optionally LMEM_ZEROINIT) exist: the
// module asks for nothing else, other flags fail. Each block is a malloc of
// exactly the requested size, so the sanitizer sees a one-byte overrun; a
// side table remembers its size for the accounting the tests read through
// platform_faults.h. LocalFree of an address it never gave out fails.
#include "platform_internal.h"

#include <pthread.h>
#include <stdlib.h>

using namespace platform;

namespace {

// Blocks alive at once; the module holds at most a few per call.
constexpr uint32_t LOCAL_SLOTS = 16384;
// Requests above this fail as if memory were exhausted: a 32-bit process
// under the sanitizer would abort on them instead of answering null.
constexpr SIZE_T MAX_LOCAL_BYTES = SIZE_T(256) << 20;

struct Allocation {
    void* address;
    SIZE_T size;
};

pthread_mutex_t localMutex = PTHREAD_MUTEX_INITIALIZER;
Allocation live[LOCAL_SLOTS];
uint32_t liveCount = 0;
uint32_t bytesInUse = 0;
uint32_t bytesPeak = 0;
uint32_t largestRequest = 0;

}  // namespace

HLOCAL LocalAlloc(UINT flags, SIZE_T bytes)
{
    const bool fail = faultFires(FAULT_LOCAL_ALLOC);
    platform::MutexGuard guard(localMutex);
    if (uint32_t(bytes) > largestRequest) largestRequest = uint32_t(bytes);
    if (fail) return nullptr;
    if ((flags & ~UINT(LMEM_ZEROINIT)) != 0) return nullptr;
    if (bytes > MAX_LOCAL_BYTES || liveCount == LOCAL_SLOTS) return nullptr;
    const size_t ask = bytes == 0 ? 1 : bytes;
    void* p = (flags & LMEM_ZEROINIT) != 0 ? calloc(1, ask) : malloc(ask);
    if (p == nullptr) return nullptr;
    live[liveCount++] = Allocation{p, bytes};
    bytesInUse += uint32_t(bytes);
    if (bytesInUse > bytesPeak) bytesPeak = bytesInUse;
    return p;
}

HLOCAL LocalFree(HLOCAL mem)
{
    if (mem == nullptr) return nullptr;
    platform::MutexGuard guard(localMutex);
    for (uint32_t i = 0; i < liveCount; ++i) {
        if (live[i].address != mem) continue;
        bytesInUse -= uint32_t(live[i].size);
        free(mem);
        live[i] = live[--liveCount];
        return nullptr;
    }
    return mem;
}

#ifdef BMP_FAULT_HOOKS
// What the tests read of the accounting (the test build only).
uint32_t platformLocalBytesInUse(void)
{
    platform::MutexGuard guard(localMutex);
    return bytesInUse;
}

uint32_t platformLocalBytesPeak(void)
{
    platform::MutexGuard guard(localMutex);
    return bytesPeak;
}

uint32_t platformLocalLargestRequest(void)
{
    platform::MutexGuard guard(localMutex);
    return largestRequest;
}

namespace platform {
void localAccountingReset()
{
    platform::MutexGuard guard(localMutex);
    bytesPeak = bytesInUse;
    largestRequest = 0;
}
}  // namespace platform
#endif  // BMP_FAULT_HOOKS
