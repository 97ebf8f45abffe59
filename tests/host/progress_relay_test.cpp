// SPDX-License-Identifier: MIT
// The relay between the row loops and the host's progress callback: what it
// passes on, what it hands back, and when the loops take it as a cancel.
#include <gtest/gtest.h>

#include <vector>

#include "bmp.h"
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

class Relay : public ::testing::Test {
protected:
    void SetUp() override
    {
        seen.clear();
        answer = 0;
    }
};

TEST_F(Relay, WithoutCallbackGoesOn)
{
    const ProgressRelay relay{nullptr, 0x1234};
    EXPECT_EQ(relay.report(50), RESULT_OK);
    EXPECT_FALSE(relay.cancelled(50));
}

TEST_F(Relay, NullRecordGivesNoCallback)
{
    const ProgressRelay relay = relayFor(nullptr);
    EXPECT_EQ(relay.callback, nullptr);
    EXPECT_EQ(relay.context, 0u);
    ProgressRecord record{};
    record.callback = recordingCallback;
    record.context = 0xCAFEF00Du;
    const ProgressRelay fromRecord = relayFor(&record);
    EXPECT_EQ(fromRecord.callback, recordingCallback);
    EXPECT_EQ(fromRecord.context, 0xCAFEF00Du);
}

TEST_F(Relay, PassesContextAndPercentAndHandsBackTheAnswer)
{
    const ProgressRelay relay{recordingCallback, 0xCAFEF00Du};
    // The percentage reaches the host widened with its sign to 32 bits.
    const int16_t percents[] = {42, 0, -1, 32767, -32768};
    for (int16_t percent : percents) {
        SCOPED_TRACE(testing::Message() << "percent " << percent);
        seen.clear();
        answer = 1234;
        EXPECT_EQ(relay.report(percent), 1234);
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].context, 0xCAFEF00Du);
        EXPECT_EQ(seen[0].percent, int32_t(percent));
    }
}

TEST_F(Relay, CancelIsReadFromTheLow16Bits)
{
    const ProgressRelay relay{recordingCallback, 0};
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
        EXPECT_EQ(relay.cancelled(10), r.cancelled);
    }
}

}  // namespace
