// SPDX-License-Identifier: MIT
// write_faults_test.cpp - every write the writer makes (placeholders,
// palette, each flush of the staging area, the final headers), and every
// seek and position query, failed in turn through the stand-in's hooks:
// WRITEBITMAP answers ERR_WRITE_FAILED, the file it had begun is gone and
// its working memory is freed. Linux builds only.
#include <gtest/gtest.h>

#include "tests/faults/faults_harness.h"

using namespace faults;

namespace {

struct WriteCase {
    const char* name;
    WriteShape write;
};

const WriteCase cases[] = {
    // 16 rows (64768 bytes) a flush: two flushes and the last rows, through
    // the staging area (a pad byte a row) and straight from the host's rows.
    {"8-bit 4047 x 40", {4047, 40, 8, 0, 0, 4046, 39}},
    {"8-bit 4048 x 40", {4048, 40, 8, 0, 0, 4047, 39}},
    // Five rows (60720 bytes) a flush.
    {"24-bit 4048 x 12", {4048, 12, 24, 0, 0, 4047, 11}},
    {"1-bit 40 x 9, rectangle 3,2-29,8", {40, 9, 1, 3, 2, 29, 8}},
    {"8-bit 10 x 6, rectangle 2,1-6,3", {10, 6, 8, 2, 1, 6, 3}},
};

void failEachInTurn(PlatformFaultKind kind, uint32_t Calls::*count, const char* what)
{
    for (const WriteCase& c : cases) {
        SCOPED_TRACE(c.name);
        const WriteOutcome base = runWrite(c.write);
        ASSERT_EQ(base.code, RESULT_OK) << codeText(base.code);
        const uint32_t n = base.calls.*count;
        ASSERT_GE(n, 2u) << what;
        for (uint32_t k = 1; k <= n; ++k) {
            SCOPED_TRACE(std::string(what) + " " + std::to_string(k) + " of " + std::to_string(n));
            const WriteOutcome o = runWrite(c.write, Fault{kind, k});
            EXPECT_EQ(o.code, ERR_WRITE_FAILED) << codeText(o.code);
            EXPECT_FALSE(o.fileLeft) << "a failed write left " << o.written.size() << " bytes";
            EXPECT_EQ(o.leftInUse, 0u) << "working memory not freed";
        }
    }
}

TEST(WriteFaults, EveryWriteFailedInTurnLeavesNoFile)
{
    FAULTS_NEED_HOOKS();
    failEachInTurn(FAULT_LWRITE, &Calls::write, "write");
}

TEST(WriteFaults, EverySeekFailedInTurnLeavesNoFile)
{
    FAULTS_NEED_HOOKS();
    failEachInTurn(FAULT_LLSEEK, &Calls::seek, "seek");
}

}  // namespace
