// SPDX-License-Identifier: MIT
// fault_hooks.cpp - the test-only failure hooks of platform_faults.h.
//
// Every hooked call (LocalAlloc, _lopen, _lread, _lwrite, _llseek, _lclose,
// CreateFileA, FlushFileBuffers, MoveFileExA) counts
// itself here first; once its kind's count reaches the armed call, it fails
// and so does every later call of that kind until platformFaultsReset. The
// module itself never reaches these functions.
#include "platform_internal.h"

#ifndef BMP_FAULT_HOOKS
#error "fault_hooks.cpp belongs to the test build of the stand-in only (BMP_FAULT_HOOKS)"
#endif

#include <pthread.h>

namespace {

struct Hook {
    uint64_t calls;   // since the last reset
    uint64_t failAt;  // first failing call number; 0 = off
};

pthread_mutex_t faultMutex = PTHREAD_MUTEX_INITIALIZER;
Hook hooks[FAULT_KIND_COUNT];

bool validKind(PlatformFaultKind kind)
{
    return kind >= 0 && kind < FAULT_KIND_COUNT;
}

}  // namespace

void platformFailFrom(PlatformFaultKind kind, uint32_t nth)
{
    if (!validKind(kind)) return;
    platform::MutexGuard guard(faultMutex);
    hooks[kind].failAt = nth == 0 ? 0 : hooks[kind].calls + nth;
}

void platformFaultsReset(void)
{
    {
        platform::MutexGuard guard(faultMutex);
        for (Hook& h : hooks) h = Hook{};
    }
    platform::localAccountingReset();
}

uint32_t platformCallCount(PlatformFaultKind kind)
{
    if (!validKind(kind)) return 0;
    platform::MutexGuard guard(faultMutex);
    const uint64_t calls = hooks[kind].calls;
    return calls > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(calls);
}

namespace platform {
bool faultFires(PlatformFaultKind kind)
{
    platform::MutexGuard guard(faultMutex);
    Hook& h = hooks[kind];
    ++h.calls;
    return h.failAt != 0 && h.calls >= h.failAt;
}
}  // namespace platform
