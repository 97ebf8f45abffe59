// SPDX-License-Identifier: MIT
// cpu_features.cpp - the processor's features, asked afresh on every call:
// every i686 processor has cpuid and its leaf 1, so one instruction answers
// (under a hypervisor it costs microseconds, as it leaves the guest, which
// is why a read asks once). The plain test build answers none without
// asking.
#include "common/cpu_features.h"

#ifndef BMP_CPU_FEATURES_NONE
#include <cpuid.h>
#endif

CpuFeatures processorFeatures()
{
    CpuFeatures features;
#ifndef BMP_CPU_FEATURES_NONE
    uint32_t eax = 0;
    uint32_t ebx = 0;
    uint32_t ecx = 0;
    uint32_t edx = 0;
    __cpuid(1, eax, ebx, ecx, edx);
    features.sse2 = (edx & bit_SSE2) != 0;
#endif
    return features;
}
