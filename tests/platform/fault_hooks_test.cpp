// SPDX-License-Identifier: MIT
// fault_hooks_test.cpp - the stand-in's test-only failure hooks and its
// local heap accounting: the N-th call from the hook on fails, and every
// later one; counts; other kinds untouched; reset; a failed close gives its
// handle up; a failed CreateFileA or MoveFileExA changes no file. Linux
// builds only.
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
            // Opened by _lcreat, which has no hook, so that an armed _lopen
            // leaves this kind's calls alone.
            const HFILE h = _lcreat(otherPath_.c_str(), 0);
            return h != HFILE_ERROR && _lclose(h) == 0;
        }
        case FAULT_LOPEN: {
            const HFILE h = _lopen(otherPath_.c_str(), OF_READ);
            if (h != HFILE_ERROR) _lclose(h);
            return h != HFILE_ERROR;
        }
        case FAULT_CREATEFILE: {
            // A fresh name each call: a fired CreateFileA leaves nothing there.
            const std::string made = dir_.path("created" + std::to_string(++serial_) + ".bin");
            const HANDLE h = CreateFileA(made.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                                         nullptr);
            if (h != INVALID_HANDLE_VALUE) _lclose(HFILE(INT_PTR(h)));
            EXPECT_EQ(fileExists(made), h != INVALID_HANDLE_VALUE) << "a fired CreateFileA made its file";
            return h != INVALID_HANDLE_VALUE;
        }
        case FAULT_FLUSH: return FlushFileBuffers(HANDLE(INT_PTR(file_.get()))) != 0;
        case FAULT_MOVEFILE: {
            // A fresh pair each call: a fired move leaves both files as they were.
            const std::string from = dir_.path("from" + std::to_string(++serial_) + ".bin");
            const std::string to = dir_.path("to" + std::to_string(serial_) + ".bin");
            writeFile(from, patternBytes(6, 1));
            writeFile(to, patternBytes(9, 2));
            const bool moved = MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
            EXPECT_EQ(fileExists(from), !moved) << "the source after the move";
            EXPECT_EQ(readFile(to), moved ? patternBytes(6, 1) : patternBytes(9, 2)) << "the target after the move";
            return moved;
        }
        default: return false;
        }
    }

    TempDir dir_;
    std::string path_;
    std::string otherPath_;   // opened and closed by the _lclose and _lopen hooks' calls
    Held file_;
    unsigned serial_ = 0;     // names the files of the CreateFileA and MoveFileExA calls
};

const PlatformFaultKind KINDS[] = {FAULT_LOCAL_ALLOC, FAULT_LREAD,      FAULT_LWRITE, FAULT_LLSEEK,  FAULT_LCLOSE,
                                   FAULT_LOPEN,       FAULT_CREATEFILE, FAULT_FLUSH,  FAULT_MOVEFILE};
const char* const KIND_NAMES[] = {"LocalAlloc", "_lread",      "_lwrite",          "_llseek",    "_lclose",
                                  "_lopen",     "CreateFileA", "FlushFileBuffers", "MoveFileExA"};
static_assert(sizeof KINDS / sizeof KINDS[0] == FAULT_KIND_COUNT, "a row for every kind of hook");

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
