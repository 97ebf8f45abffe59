// SPDX-License-Identifier: MIT
// fault_hooks_test.cpp - the stand-in's test-only failure hooks and its
// local heap accounting: the N-th call from the hook on fails, and every
// later one; counts; other kinds untouched; reset; a failed close gives its
// handle up. Linux builds only.
#include <gtest/gtest.h>

#include "platform_helpers.h"

#ifdef _WIN32

TEST(FaultHooks, NeedTheStandIn) { GTEST_SKIP() << "needs the Linux stand-in's fault hooks"; }

#else

#include "platform_faults.h"

namespace {

class FaultHooks : public ::testing::Test {
protected:
    void SetUp() override {
        platformFaultsReset();
        path_ = dir_.path("hooked.bin");
        writeFile(path_, patternBytes(4000));
        file_.adopt(_lopen(path_.c_str(), OF_READWRITE | OF_SHARE_EXCLUSIVE));
        ASSERT_TRUE(file_.ok());
        otherPath_ = dir_.path("closed.bin");
        writeFile(otherPath_, patternBytes(10));
    }
    void TearDown() override { platformFaultsReset(); }

    // One call of the kind; true when it succeeded.
    bool call(PlatformFaultKind kind) {
        uint8_t buffer[8];
        switch (kind) {
        case FAULT_LOCAL_ALLOC: {
            void* p = LocalAlloc(LMEM_FIXED, 8);
            LocalFree(p);
            return p != nullptr;
        }
        case FAULT_LREAD: return _lread(file_.get(), buffer, 1) == 1;
        case FAULT_LWRITE: return _lwrite(file_.get(), "x", 1) == 1;
        case FAULT_LLSEEK: return _llseek(file_.get(), 10, FILE_BEGIN) == 10;
        case FAULT_LCLOSE: {
            const HFILE h = _lopen(otherPath_.c_str(), OF_READ);
            return h != HFILE_ERROR && _lclose(h) == 0;
        }
        default: return false;
        }
    }

    TempDir dir_;
    std::string path_;
    std::string otherPath_;   // opened and closed by the _lclose hook's calls
    Held file_;
};

const PlatformFaultKind KINDS[] = {FAULT_LOCAL_ALLOC, FAULT_LREAD, FAULT_LWRITE, FAULT_LLSEEK, FAULT_LCLOSE};
const char* const KIND_NAMES[] = {"LocalAlloc", "_lread", "_lwrite", "_llseek", "_lclose"};

TEST_F(FaultHooks, NthCallFromNowAndAllLaterOnesFail) {
    struct Case {
        uint32_t callsBefore;  // calls made before arming
        uint32_t nth;
    };
    const Case cases[] = {{0, 1}, {0, 3}, {2, 1}, {5, 4}};
    for (const PlatformFaultKind kind : KINDS) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(KIND_NAMES[kind]) + ": " + std::to_string(c.callsBefore) +
                         " calls, then fail from the " + std::to_string(c.nth) + "th");
            platformFaultsReset();
            for (uint32_t i = 0; i < c.callsBefore; ++i) ASSERT_TRUE(call(kind));
            platformFailFrom(kind, c.nth);
            const uint32_t total = c.nth + 3;
            for (uint32_t i = 1; i <= total; ++i) {
                EXPECT_EQ(call(kind), i < c.nth) << "call " << i << " after arming";
            }
            EXPECT_EQ(platformCallCount(kind), c.callsBefore + total);
            for (const PlatformFaultKind other : KINDS) {
                if (other != kind) {
                    EXPECT_TRUE(call(other)) << KIND_NAMES[other] << " failed too";
                }
            }
            platformFaultsReset();
            EXPECT_EQ(platformCallCount(kind), 0u);
            EXPECT_TRUE(call(kind)) << "still failing after the reset";
        }
    }
}

TEST_F(FaultHooks, ZeroSwitchesAHookOff) {
    for (const PlatformFaultKind kind : KINDS) {
        SCOPED_TRACE(KIND_NAMES[kind]);
        platformFailFrom(kind, 1);
        EXPECT_FALSE(call(kind));
        platformFailFrom(kind, 0);
        EXPECT_TRUE(call(kind));
    }
}

// A failed _lclose is a close() that reported a lost write: the handle is
// given up all the same, so it names nothing afterwards and the file is free.
TEST_F(FaultHooks, AFailedCloseStillGivesTheHandleUp) {
    const HFILE h = _lopen(otherPath_.c_str(), OF_READWRITE | OF_SHARE_EXCLUSIVE);
    ASSERT_NE(h, HFILE_ERROR);
    platformFailFrom(FAULT_LCLOSE, 1);
    EXPECT_EQ(_lclose(h), HFILE_ERROR);
    platformFaultsReset();
    EXPECT_EQ(_llseek(h, 0, FILE_CURRENT), HFILE_ERROR) << "the handle still names the file";
    EXPECT_EQ(_lclose(h), HFILE_ERROR) << "closed twice";
    const HFILE again = _lopen(otherPath_.c_str(), OF_READ | OF_SHARE_EXCLUSIVE);
    EXPECT_NE(again, HFILE_ERROR) << "the file is still held";
    if (again != HFILE_ERROR) _lclose(again);
    EXPECT_TRUE(DeleteFileA(otherPath_.c_str()));
}

TEST_F(FaultHooks, LocalByteAccounting) {
    const uint32_t base = platformLocalBytesInUse();
    void* a = LocalAlloc(LMEM_FIXED, 1000);
    void* b = LocalAlloc(LPTR, 300);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(platformLocalBytesInUse(), base + 1300);
    EXPECT_EQ(LocalFree(a), nullptr);
    EXPECT_EQ(platformLocalBytesInUse(), base + 300);
    EXPECT_EQ(platformLocalBytesPeak(), base + 1300);
    EXPECT_EQ(platformLocalLargestRequest(), 1000u);

    // A failed request still counts as the largest asked for; a foreign
    // address is not freed and changes nothing.
    EXPECT_EQ(LocalAlloc(LMEM_FIXED, 0xFFFFFF00u), nullptr);
    EXPECT_EQ(platformLocalLargestRequest(), 0xFFFFFF00u);
    int local = 0;
    EXPECT_EQ(LocalFree(&local), static_cast<HLOCAL>(&local));
    EXPECT_EQ(platformLocalBytesInUse(), base + 300);

    // The reset starts the peak again from what is held now.
    platformFaultsReset();
    EXPECT_EQ(platformLocalBytesPeak(), base + 300);
    EXPECT_EQ(platformLocalLargestRequest(), 0u);
    EXPECT_EQ(LocalFree(b), nullptr);
    EXPECT_EQ(platformLocalBytesInUse(), base);
}

}  // namespace

#endif
