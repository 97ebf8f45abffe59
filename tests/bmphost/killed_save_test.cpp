// SPDX-License-Identifier: MIT
// A bmphost killed (SIGKILL: no handler runs, nothing is cleaned up) at
// random points of a save over an older file: afterwards the target is the
// old file or the whole new one, byte for byte, and beside it is at most one
// other file, the killed save's own, named <target>.<pid>-<tid>-<try>.tmp
// with the child's process id.
#include <gtest/gtest.h>

#include "bmphost/bmphost_files.h"
#include "bmphost/host_process.h"
#include "support/bmp_fixture.h"
#include "support/temp_files.h"
#include "support/xorshift.h"

#ifndef _WIN32
#include <chrono>
#include <csignal>
#include <thread>
#endif

namespace {

#ifndef _WIN32
// Large enough that a save lasts many writes, small enough for a few dozen
// copies in a few seconds (in memory).
constexpr int32_t SOURCE_WIDTH = 4048;
constexpr int32_t SOURCE_HEIGHT = 1600;
constexpr int KILLS = 30;

const std::string WRITE_STARTS = "\rwrite  [";

// Whether name is target's name, '.', the process id, '-', a thread id, '-',
// the first try's counter (0: no name was taken before) and ".tmp".
bool isFirstReplacementName(const std::string& name, const std::string& target, pid_t pid)
{
    const std::string head = target + "." + std::to_string(pid) + "-";
    const std::string tail = "-0.tmp";
    if (name.size() <= head.size() + tail.size()) return false;
    if (name.compare(0, head.size(), head) != 0) return false;
    if (name.compare(name.size() - tail.size(), tail.size(), tail) != 0) return false;
    for (size_t k = head.size(); k < name.size() - tail.size(); ++k)
        if (name[k] < '0' || name[k] > '9') return false;
    return true;
}
#endif

TEST(BmphostKilledSave, TargetIsTheOldFileOrTheNewOne)
{
#ifdef _WIN32
    GTEST_SKIP() << "the child is killed with SIGKILL in the Linux build only";
#else
    TempDir dir(TempPlace::MEMORY);
    const std::string in = dir.path("in.bmp"), out = dir.path("out.bmp");
    writeLarge24BitFile(in, SOURCE_WIDTH, SOURCE_HEIGHT);
    ASSERT_FALSE(testing::Test::HasFailure());
    const fixture::Bytes oldBytes = fixture::simpleBmp(fixture::patternPicture(7, 5, 24), 24);
    const std::vector<std::string> args{"--progress", "copy", in, out};

    // A save that completes: the new file's bytes, and how long the write
    // lasts here, over which the kills below are spread.
    writeFile(out, oldBytes);
    HostChild whole(args);
    ASSERT_TRUE(whole.started());
    ASSERT_TRUE(whole.waitFor(WRITE_STARTS)) << whole.output();
    const auto writeStart = std::chrono::steady_clock::now();
    ASSERT_EQ(whole.finish(), 0) << whole.output();
    const auto writeTime =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - writeStart);
    const fixture::Bytes newBytes = readFile(out);
    ASSERT_FALSE(newBytes == oldBytes);
    ASSERT_EQ(dir.names(), (std::vector<std::string>{"in.bmp", "out.bmp"}));

    // Up to a quarter past the write's end: some kills find the save done.
    const uint32_t span = uint32_t(writeTime.count()) * 5 / 4 + 1;
    Xorshift32 random(0x5A4E1u);
    int old = 0, fresh = 0, left = 0;
    for (int run = 0; run < KILLS; ++run) {
        const uint32_t delay = random() % span;
        SCOPED_TRACE("run " + std::to_string(run) + ", killed " + std::to_string(delay) +
                     " us after the write's first report");
        writeFile(out, oldBytes);
        HostChild child(args);
        ASSERT_TRUE(child.started());
        ASSERT_TRUE(child.waitFor(WRITE_STARTS)) << child.output();
        std::this_thread::sleep_for(std::chrono::microseconds(delay));
        child.signal(SIGKILL);
        child.finish();

        const fixture::Bytes target = readFile(out);
        const bool isOld = target == oldBytes, isNew = target == newBytes;
        EXPECT_TRUE(isOld || isNew) << "the target is neither file: " << target.size() << " bytes";
        std::vector<std::string> others;
        for (const std::string& name : dir.names())
            if (name != "in.bmp" && name != "out.bmp") others.push_back(name);
        ASSERT_LE(others.size(), 1u) << "more than one file beside the target";
        if (!others.empty()) {
            EXPECT_TRUE(isFirstReplacementName(others[0], "out.bmp", child.pid()))
                << others[0] << " is not the name of child " << child.pid() << "'s save";
            EXPECT_FALSE(isNew) << "the new file is in place, and still beside it: " << others[0];
            removeFile(dir.path(others[0]));
            ++left;
        }
        old += isOld ? 1 : 0;
        fresh += isNew ? 1 : 0;
    }
    // Where the kills landed, for whoever reads the log.
    RecordProperty("old", old);
    RecordProperty("new", fresh);
    RecordProperty("left_beside", left);
#endif
}

}  // namespace
