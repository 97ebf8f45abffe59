// SPDX-License-Identifier: MIT
// cpu_features.h - what the processor runs beyond the module's plain target
// (i686 without SSE2). The export that starts a read hands down where the
// answer comes from (processorFeatures, or none in the plain test build);
// the row plan asks it once, before the first row, and picks each row's
// decode and store from the answer. Nothing in the loop asks the processor.
#pragma once
#include <cstdint>

struct CpuFeatures {
    bool sse2 = false;  // 16-byte vector loads, stores and integer arithmetic
};
static_assert(sizeof(CpuFeatures) == 1, "a one-byte value, passed by value");

// The features of the processor this runs on, from one cpuid (nothing is
// kept between calls). In the module's plain test build, compiled with
// BMP_CPU_FEATURES_NONE, always none: every read takes the plain decoders
// and stores, as on a processor without SSE2.
CpuFeatures processorFeatures();

// Where a read's features come from, handed down as a value: planning calls
// it at most once a read, and only for a row kind with an SSE2 twin it
// would pick, so that other reads pay no cpuid (under a hypervisor one
// costs microseconds, as it leaves the guest).
using CpuFeaturesQuery = CpuFeatures (*)();
