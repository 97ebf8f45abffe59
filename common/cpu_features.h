// SPDX-License-Identifier: MIT
// cpu_features.h - what the processor runs beyond the module's plain target
// (i686 without SSE2). The export that starts a read asks once and hands the
// answer down as a value; the row loop's planning picks each row's decode and
// store from it, and nothing below asks the processor again.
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
