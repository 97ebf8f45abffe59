// SPDX-License-Identifier: MIT
// bmphost's progress callback: the bar is drawn on standard error for the
// read and the write when asked for (or when standard error is a terminal),
// and never into a pipe or file otherwise; Ctrl-C, SIGTERM or SIGHUP while a
// large copy runs makes the callback answer -128, and the host reports the
// cancel and exits with status 130, with OUT as it was before (or absent)
// and no other file left beside it. A signal that was ignored when bmphost
// started stays ignored.
#include <gtest/gtest.h>

#include <cstdio>

#include "bmphost/bmphost_files.h"
#include "bmphost/host_process.h"
#include "support/bmp_fixture.h"
#include "support/temp_files.h"

#ifndef _WIN32
#include <csignal>
#endif

namespace {

bool contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

TEST(BmphostProgress, BarForReadAndWriteOnlyWhenAsked)
{
    TempDir dir;
    const std::string in = dir.path("in.bmp");
    writeFile(in, fixture::simpleBmp(fixture::patternPicture(300, 200, 8), 8));

    const std::vector<std::string> asked{"--progress", "copy", in, dir.path("asked.bmp")};
    const HostRun bar = runHost(asked);
    SCOPED_TRACE(commandText(asked) + "\nstderr:\n" + bar.err);
    ASSERT_EQ(bar.exitCode, 0);
    EXPECT_TRUE(contains(bar.err, "\rread   [")) << "a bar for the read";
    EXPECT_TRUE(contains(bar.err, "\rwrite  [")) << "a bar for the write";
    EXPECT_TRUE(contains(bar.err, "   0%")) << "the first report is 0";
    EXPECT_TRUE(contains(bar.err, "] 100% done\n")) << "each bar ends complete on its own line";

    // Standard error here is a file: no bar unless asked for.
    const HostRun quiet = runHost({"copy", in, dir.path("quiet.bmp")});
    EXPECT_EQ(quiet.exitCode, 0);
    EXPECT_EQ(quiet.err, "") << "a bar drawn into a file";
    EXPECT_EQ(readFile(dir.path("asked.bmp")), readFile(dir.path("quiet.bmp")));
}

#ifndef _WIN32
// A 24-bit picture as wide as the module takes and tall enough that reading
// and writing it lasts far longer than the signal takes to arrive.
constexpr int32_t LARGE_WIDTH = 4048;
constexpr int32_t LARGE_HEIGHT = 12000;

// The bars' first words: a signal sent once one shows lands in that step.
const std::string DURING_READ = "\rread   [";
const std::string DURING_WRITE = "\rwrite  [";
#endif

struct CancelRow {
    std::string name;
    int signal;
    std::string during;   // the bar whose first report the signal follows
    bool outBefore;       // OUT holds an older file when the copy starts
};

TEST(BmphostProgress, SignalsCancelTheCopyAndLeaveOutAsItWas)
{
#ifdef _WIN32
    GTEST_SKIP() << "SIGINT, SIGTERM and SIGHUP are sent to bmphost in the Linux build only";
#else
    const std::vector<CancelRow> rows{
        {"Ctrl-C during the read", SIGINT, DURING_READ, false},
        {"Ctrl-C during the write", SIGINT, DURING_WRITE, true},
        {"SIGTERM during the write", SIGTERM, DURING_WRITE, true},
        {"SIGTERM during the write of a new file", SIGTERM, DURING_WRITE, false},
        {"SIGHUP during the write", SIGHUP, DURING_WRITE, true},
    };
    TempDir dir;
    const std::string in = dir.path("large.bmp"), out = dir.path("out.bmp");
    writeLarge24BitFile(in, LARGE_WIDTH, LARGE_HEIGHT);
    ASSERT_FALSE(testing::Test::HasFailure());
    const fixture::Bytes old = fixture::simpleBmp(fixture::patternPicture(5, 3, 24), 24);
    for (const CancelRow& row : rows) {
        SCOPED_TRACE(row.name);
        removeFile(out);
        if (row.outBefore) writeFile(out, old);

        HostChild child({"--progress", "copy", in, out});
        ASSERT_TRUE(child.started());
        const bool sent = child.waitFor(row.during) && child.signal(row.signal);
        const int status = child.finish();
        SCOPED_TRACE("output:\n" + child.output());
        ASSERT_TRUE(sent) << "no progress report of that step arrived";
        ASSERT_TRUE(child.exited()) << "bmphost did not exit by itself";
        EXPECT_EQ(status, 130);
        EXPECT_TRUE(contains(child.output(), " cancelled: ERR_CANCELLED (-128): the operation was cancelled"));
        if (row.outBefore) {
            EXPECT_TRUE(contains(child.output(), out + ": the file there was left as it was\n"));
            EXPECT_TRUE(readFile(out) == old) << "the file at OUT changed";
            EXPECT_EQ(dir.names(), (std::vector<std::string>{"large.bmp", "out.bmp"})) << "a file left beside OUT";
        } else {
            EXPECT_TRUE(contains(child.output(), out + ": no file was made\n"));
            EXPECT_EQ(dir.names(), std::vector<std::string>{"large.bmp"}) << "a cancelled copy left a file";
        }
    }
#endif
}

// Under nohup SIGHUP is ignored when bmphost starts: a hangup then leaves
// the copy to finish.
TEST(BmphostProgress, AnIgnoredHangupLeavesTheCopyToFinish)
{
#ifdef _WIN32
    GTEST_SKIP() << "SIGHUP is sent to bmphost in the Linux build only";
#else
    TempDir dir;
    const std::string in = dir.path("large.bmp"), out = dir.path("out.bmp");
    writeLarge24BitFile(in, LARGE_WIDTH, LARGE_HEIGHT / 4);
    ASSERT_FALSE(testing::Test::HasFailure());
    writeFile(out, fixture::simpleBmp(fixture::patternPicture(5, 3, 24), 24));

    HostChild child({"--progress", "copy", in, out}, SIGHUP);
    ASSERT_TRUE(child.started());
    const bool sent = child.waitFor(DURING_WRITE) && child.signal(SIGHUP);
    const int status = child.finish();
    SCOPED_TRACE("output:\n" + child.output());
    ASSERT_TRUE(sent) << "no progress report of the write arrived";
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(readFile(out) == readFile(in)) << "OUT is not the whole copy";
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"large.bmp", "out.bmp"}));
#endif
}

}  // namespace
