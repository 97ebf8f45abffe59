// SPDX-License-Identifier: MIT
// write_faults_test.cpp - every platform call a save makes, failed in turn
// through the stand-in's hooks: each write (placeholders, palette, each
// flush of the staging area, the final headers), every seek and position
// query, the probe of the target, the new file's create, its flush and its
// move over the target. WRITEBITMAP answers ERR_WRITE_FAILED (ERR_OPEN_FAILED
// before anything is written), the old target is there byte for byte with
// nothing beside it, the record tells what failed, and the working memory is
// freed. Linux builds only.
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

// The platform calls of a save, each failed in turn (and every later one of
// its kind): the code the save answers, and the one the host's record keeps.
struct FailingCall {
    const char* what;
    PlatformFaultKind kind;
    uint32_t Calls::*count;
    int32_t code;
    int16_t lastResult;   // 0: any negative code
};

const FailingCall failingCalls[] = {
    {"write", FAULT_LWRITE, &Calls::write, ERR_WRITE_FAILED, ERR_ACCESS_DENIED},
    {"seek", FAULT_LLSEEK, &Calls::seek, ERR_WRITE_FAILED, 0},
    {"target probe", FAULT_LOPEN, &Calls::open, ERR_OPEN_FAILED, ERR_ACCESS_DENIED},
    {"create of the new file", FAULT_CREATEFILE, &Calls::create, ERR_OPEN_FAILED, ERR_FILE_NOT_FOUND},
    {"flush", FAULT_FLUSH, &Calls::flush, ERR_WRITE_FAILED, ERR_FILE_IO},
    {"move over the target", FAULT_MOVEFILE, &Calls::move, ERR_WRITE_FAILED, ERR_ACCESS_DENIED},
};

TEST(WriteFaults, EveryFailedCallKeepsTheOldTarget)
{
    FAULTS_NEED_HOOKS();
    for (const FailingCall& call : failingCalls) {
        for (const WriteCase& c : cases) {
            SCOPED_TRACE(std::string(c.name) + ", " + call.what);
            const WriteOutcome base = runWrite(c.write);
            ASSERT_EQ(base.code, RESULT_OK) << codeText(base.code);
            ASSERT_EQ(base.lastResult, RESULT_OK) << codeText(base.lastResult);
            const uint32_t n = base.calls.*call.count;
            ASSERT_GE(n, 1u) << call.what;
            for (uint32_t k = 1; k <= n; ++k) {
                SCOPED_TRACE(std::string(call.what) + " " + std::to_string(k) + " of " + std::to_string(n));
                const WriteOutcome o = runWrite(c.write, Fault{call.kind, k});
                EXPECT_EQ(o.code, call.code) << codeText(o.code);
                expectTargetKept(o);
                if (call.lastResult != 0) {
                    EXPECT_EQ(o.lastResult, call.lastResult) << codeText(o.lastResult);
                } else {
                    EXPECT_LT(o.lastResult, 0) << "the record does not tell the failure";
                }
            }
        }
    }
}

}  // namespace
