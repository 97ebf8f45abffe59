// SPDX-License-Identifier: MIT
// bmphost's progress callback: the bar is drawn on standard error for the
// read and the write when asked for (or when standard error is a terminal),
// and never into a pipe or file otherwise; Ctrl-C while a large copy runs
// makes the callback answer -128, and the host reports the cancel, exits
// with status 130 and leaves no output file.
#include <gtest/gtest.h>

#include <cstdio>

#include "bmphost/host_process.h"
#include "support/bmp_fixture.h"
#include "support/temp_files.h"

#ifndef _WIN32
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>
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

void writeLargeFile(const std::string& path)
{
    const uint32_t rowBytes = fixture::rowBytesFor(LARGE_WIDTH, 24);
    fixture::BmpFile f;
    f.width = LARGE_WIDTH;
    f.height = LARGE_HEIGHT;
    f.bitCount = 24;
    f.sizeImage = rowBytes * LARGE_HEIGHT;
    f.useFileSize = true;
    f.fileSize = 54 + f.sizeImage;
    const fixture::Bytes head = fixture::buildBmp(f);   // the headers alone: no pixels given
    FILE* out = std::fopen(path.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    ASSERT_EQ(std::fwrite(head.data(), 1, head.size(), out), head.size());
    std::vector<uint8_t> row(rowBytes);
    for (int32_t y = 0; y < LARGE_HEIGHT; ++y) {
        for (uint32_t k = 0; k < rowBytes; ++k) row[k] = uint8_t(k * 7 + uint32_t(y));
        ASSERT_EQ(std::fwrite(row.data(), 1, row.size(), out), row.size());
    }
    ASSERT_EQ(std::fclose(out), 0);
}
#endif

TEST(BmphostProgress, CtrlCCancelsTheCopyAndSavesNothing)
{
#ifdef _WIN32
    GTEST_SKIP() << "Ctrl-C is sent as SIGINT in the Linux build only";
#else
    TempDir dir;
    const std::string in = dir.path("large.bmp"), out = dir.path("out.bmp");
    writeLargeFile(in);
    ASSERT_FALSE(testing::Test::HasFatalFailure());

    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    const std::string program = hostProgram();
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        close(pipeEnds[0]);
        dup2(pipeEnds[1], 2);
        execl(program.c_str(), program.c_str(), "--progress", "copy", in.c_str(), out.c_str(), (char*)nullptr);
        _exit(127);
    }
    close(pipeEnds[1]);

    // Wait for the first progress report, then press Ctrl-C once.
    std::string err;
    bool signalled = false;
    char buffer[512];
    for (;;) {
        const ssize_t n = read(pipeEnds[0], buffer, sizeof buffer);
        if (n <= 0) break;
        err.append(buffer, size_t(n));
        if (!signalled && contains(err, "%")) {
            ASSERT_EQ(kill(pid, SIGINT), 0);
            signalled = true;
        }
    }
    close(pipeEnds[0]);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    SCOPED_TRACE("stderr:\n" + err);
    ASSERT_TRUE(signalled) << "no progress report arrived";
    ASSERT_TRUE(WIFEXITED(status)) << "bmphost did not exit by itself (signal " << WTERMSIG(status) << ")";
    EXPECT_EQ(WEXITSTATUS(status), 130);
    EXPECT_TRUE(contains(err, " cancelled: ERR_CANCELLED (-128): the operation was cancelled"));
    EXPECT_FALSE(fileExists(out)) << "a cancelled copy left a file";
#endif
}

}  // namespace
