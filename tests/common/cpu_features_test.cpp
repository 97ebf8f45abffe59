// SPDX-License-Identifier: MIT
// The processor's features as the module asks them: what the processor
// answers in the module's objects, none in its plain test build (the test
// programs built with BMP_TEST_PLAIN_BUILD link that one), so that those
// programs really run every plain decoder and store.
#include <gtest/gtest.h>

#include "common/cpu_features.h"

namespace {

TEST(CpuFeatures, TheBuildAnswersAsItShould)
{
#ifdef BMP_TEST_PLAIN_BUILD
    EXPECT_FALSE(processorFeatures().sse2) << "the plain test build must answer no features";
#else
    __builtin_cpu_init();
    EXPECT_EQ(processorFeatures().sse2, __builtin_cpu_supports("sse2") != 0);
#endif
}

TEST(CpuFeatures, EveryCallAnswersTheSame)
{
    const CpuFeatures first = processorFeatures();
    for (int k = 0; k < 100; ++k) EXPECT_EQ(processorFeatures().sse2, first.sse2);
}

}  // namespace
