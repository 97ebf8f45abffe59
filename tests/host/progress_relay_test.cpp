// SPDX-License-Identifier: MIT
// The relay between the row loops and the host's progress callback: what it
// passes on, what it hands back, and when the loops take it as a cancel.
#include <gtest/gtest.h>

#include <vector>

#include "bmp.h"
#include "host/module_state.h"
#include "host/progress_relay.h"

namespace {

struct Seen {
    uint32_t context;
    int32_t percent;
};
std::vector<Seen> seen;
int32_t answer = 0;

int32_t BMP_CDECL recordingCallback(uint32_t context, int32_t percent)
{
    seen.push_back({context, percent});
    return answer;
}

class ProgressRelay : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved = moduleState;
        seen.clear();
        answer = 0;
    }
    void TearDown() override { moduleState = saved; }
    ModuleState saved{};
};

TEST_F(ProgressRelay, WithoutCallbackGoesOn)
{
    moduleState.hostCallback = nullptr;
    EXPECT_EQ(progressRelay(0, 50), RESULT_OK);
    moduleState.internalProgress = progressRelay;
    EXPECT_FALSE(progressCancelled(50));
}

TEST_F(ProgressRelay, PassesContextAndPercentAndHandsBackTheAnswer)
{
    moduleState.hostCallback = recordingCallback;
    moduleState.hostContext = 0xCAFEF00Du;
    // The percentage reaches the host widened with its sign to 32 bits.
    const int16_t percents[] = {42, 0, -1, 32767, -32768};
    for (int16_t percent : percents) {
        SCOPED_TRACE(testing::Message() << "percent " << percent);
        seen.clear();
        answer = 1234;
        EXPECT_EQ(progressRelay(77, percent), 1234);
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].context, 0xCAFEF00Du);
        EXPECT_EQ(seen[0].percent, int32_t(percent));
    }
}

TEST_F(ProgressRelay, CancelIsReadFromTheLow16Bits)
{
    moduleState.hostCallback = recordingCallback;
    moduleState.internalProgress = progressRelay;
    struct Row {
        int32_t answer;
        bool cancelled;
    } rows[] = {
        {-128, true},
        {int32_t(0x0001FF80), true},   // high half ignored, low half -128
        {int32_t(0xFFFFFF80), true},
        {0xFF80, true},
        {128, false},
        {-127, false},
        {0, false},
        {int32_t(0xFF800000), false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << "answer 0x" << std::hex << uint32_t(r.answer));
        answer = r.answer;
        EXPECT_EQ(progressCancelled(10), r.cancelled);
    }
}

TEST_F(ProgressRelay, NoRelaySetMeansNoReport)
{
    moduleState.hostCallback = recordingCallback;
    moduleState.internalProgress = nullptr;
    EXPECT_FALSE(progressCancelled(3));
    EXPECT_TRUE(seen.empty());
}

}  // namespace
