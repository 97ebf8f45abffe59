// SPDX-License-Identifier: MIT
// process_ids.cpp - GetCurrentProcessId and GetCurrentThreadId: the
// process's id and the kernel's id of the calling thread, unique among the
// threads alive on the machine.
#include "platform_internal.h"

#include <sys/syscall.h>
#include <unistd.h>

DWORD GetCurrentProcessId(void)
{
    return DWORD(getpid());
}

DWORD GetCurrentThreadId(void)
{
    return DWORD(syscall(SYS_gettid));
}
