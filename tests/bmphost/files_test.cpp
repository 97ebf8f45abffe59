// SPDX-License-Identifier: MIT
// What bmphost does with paths that the module cannot use, run as a user
// runs it: a folder, a device or a FIFO is refused before the module opens
// it (a FIFO would hold the open until a writer came), by its kind, and is
// left as it was; and when the module answers ERR_OPEN_FAILED, bmphost says
// what it finds itself: a file in use by another program (file_holder holds
// it through the platform's _lopen), one it may not read, a folder that
// takes no new file.
#include <gtest/gtest.h>

#include <algorithm>

#include "bmphost/host_process.h"
#include "support/bmp_fixture.h"
#include "support/child_process.h"
#include "support/temp_files.h"

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

bool contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

fixture::Bytes smallBmp()
{
    return fixture::simpleBmp(fixture::patternPicture(5, 3, 8), 8);
}

// Every command that would open `path` refuses it at once and names its
// kind; nothing is made beside it or in dir, whose files are good.bmp and
// those the caller put there (`others`). asOut: also as the file a copy and
// a blank write.
void expectRefusedAtOnce(const TempDir& dir, const std::string& path, const std::string& kind, bool asOut,
                         std::vector<std::string> others)
{
    const std::string good = dir.path("good.bmp");
    writeFile(good, smallBmp());
    const std::string out = dir.path("out.bmp");
    others.push_back("good.bmp");
    std::sort(others.begin(), others.end());
    const std::string notRead = path + ": not opened: it is " + kind + ", and bmphost reads regular files only\n";
    const std::string notWritten =
        path + ": not written: it is " + kind + ", and bmphost replaces regular files only\n";
    struct Run {
        std::vector<std::string> args;
        std::string wantOut;
        std::vector<std::string> wantErr;
    };
    std::vector<Run> runs{
        {{"probe", path, good},
         path + ": not opened, " + kind + "\n" + good + ": valid, width 5, height 3, bits 8, RESULT_OK\n",
         {notRead}},
        {{"copy", path, out}, "", {notRead, out + ": no file was made\n"}},
    };
    if (asOut) {
        runs.push_back({{"copy", good, path}, "", {notWritten}});
        runs.push_back({{"blank", path, "4", "4", "--depth", "8"}, "", {notWritten}});
    }
    for (const Run& r : runs) {
        const HostRun run = runHost(r.args);
        SCOPED_TRACE(commandText(r.args) + "\nstdout:\n" + run.out + "stderr:\n" + run.err);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.out, r.wantOut);
        for (const std::string& want : r.wantErr) EXPECT_TRUE(contains(run.err, want)) << "want on stderr: " << want;
        EXPECT_FALSE(contains(run.err, "ERR_")) << "the module was given the path";
        EXPECT_EQ(dir.names(), others) << "files made in the test's folder";
    }
}

TEST(BmphostFiles, FoldersAndDevicesAreRefusedAtOnce)
{
    {
        SCOPED_TRACE("a folder");
        TempDir dir;
        makeFolder(dir.path("folder.bmp"));
        expectRefusedAtOnce(dir, dir.path("folder.bmp"), "a folder", true, {"folder.bmp"});
        EXPECT_EQ(folderNames(dir.path("folder.bmp")), std::vector<std::string>{}) << "the folder was written in";
    }
    {
        // Read only: a save's new file beside a device would be made in
        // the system's device folder, or be a device itself under Windows.
        SCOPED_TRACE("a device");
        TempDir dir;
#ifdef _WIN32
        expectRefusedAtOnce(dir, "NUL", "a device", false, {});
#else
        expectRefusedAtOnce(dir, "/dev/null", "a device", false, {});
#endif
    }
}

TEST(BmphostFiles, FifoIsRefusedAtOnce)
{
#ifdef _WIN32
    GTEST_SKIP() << "FIFOs are Linux-only: Windows has no named pipe in a folder";
#else
    TempDir dir;
    const std::string fifo = dir.path("fifo.bmp");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // Opened by the module, the FIFO would hold probe until a writer came:
    // the run would not end.
    expectRefusedAtOnce(dir, fifo, "a FIFO (a named pipe)", true, {"fifo.bmp"});
    struct stat st {};
    ASSERT_EQ(stat(fifo.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode)) << "the FIFO was replaced";
#endif
}

// A file that another process holds: the read or the save is refused by
// the module, and bmphost tells why; a save leaves the file as it was.
TEST(BmphostFiles, FilesInUseByAnotherProgramAreToldSo)
{
    struct Row {
        std::string name;
        bool holdOut;                      // the holder holds OUT, else IN
        std::string flags;                 // file_holder's _lopen flags
        std::vector<std::string> args;     // "IN" and "OUT" stand for the paths
        std::vector<std::string> wantErr;  // "IN: " and "OUT: " stand for the paths
    };
    const std::string inUseForWriting = "it is in use by another program, which has it open for writing\n";
    const std::string outInUse = "the file there is in use by another program\n";
    const std::vector<Row> rows{
        // OF_WRITE | OF_SHARE_DENY_NONE: readers are let in, but the
        // module's reads deny writing.
        {"probe, IN held for writing",
         false,
         "0x41",
         {"probe", "IN"},
         {"IN: ERR_OPEN_FAILED (-504)", "IN: " + inUseForWriting}},
        {"copy, IN held for writing",
         false,
         "0x41",
         {"copy", "IN", "OUT"},
         {"IN: ERR_OPEN_FAILED (-504)", "IN: " + inUseForWriting, "OUT: no file was made\n"}},
        // OF_READ | OF_SHARE_DENY_NONE: a save replaces only a file no one
        // holds.
        {"copy, OUT held for reading",
         true,
         "0x40",
         {"copy", "IN", "OUT"},
         {"OUT: write failed: ERR_OPEN_FAILED (-504)", "OUT: " + outInUse, "OUT: the file there was left as it was\n"}},
        {"blank, OUT held for reading",
         true,
         "0x40",
         {"blank", "OUT", "4", "4", "--depth", "24"},
         {"OUT: write failed: ERR_OPEN_FAILED (-504)", "OUT: " + outInUse, "OUT: the file there was left as it was\n"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TempDir dir;
        const std::string in = dir.path("in.bmp"), out = dir.path("out.bmp");
        const fixture::Bytes oldOut = fixture::simpleBmp(fixture::patternPicture(3, 2, 24), 24);
        writeFile(in, smallBmp());
        if (row.holdOut) writeFile(out, oldOut);
        ChildProcess holder(siblingProgram("file_holder"), {row.holdOut ? out : in, row.flags});
        ASSERT_TRUE(holder.started());
        ASSERT_EQ(holder.readLine(), "held");
        std::vector<std::string> args;
        for (const std::string& a : row.args) args.push_back(a == "IN" ? in : a == "OUT" ? out : a);
        const HostRun run = runHost(args);
        SCOPED_TRACE(commandText(args) + "\nstdout:\n" + run.out + "stderr:\n" + run.err);
        EXPECT_EQ(run.exitCode, 1);
        for (std::string want : row.wantErr) {
            if (want.rfind("IN: ", 0) == 0) want = in + want.substr(2);
            if (want.rfind("OUT: ", 0) == 0) want = out + want.substr(3);
            EXPECT_TRUE(contains(run.err, want)) << "want on stderr: " << want;
        }
        EXPECT_EQ(holder.wait(), 0) << "file_holder's exit";
        if (row.holdOut) {
            EXPECT_TRUE(readFile(out) == oldOut) << "the held file changed";
        }
    }
}

// Permissions that refuse a read or a new file.
TEST(BmphostFiles, PermissionsThatRefuseAreToldSo)
{
#ifdef _WIN32
    GTEST_SKIP() << "Linux only: the test takes permissions away with chmod";
#else
    if (geteuid() == 0) GTEST_SKIP() << "run as root, which reads and writes whatever the permissions say";
    TempDir dir;
    const std::string in = dir.path("in.bmp");
    writeFile(in, smallBmp());
    ASSERT_EQ(chmod(in.c_str(), 0), 0);
    const std::string closed = dir.path("closed");
    makeFolder(closed);
    ASSERT_EQ(chmod(closed.c_str(), 0555), 0);
    const std::string good = dir.path("good.bmp");
    writeFile(good, smallBmp());
    const std::vector<std::pair<std::vector<std::string>, std::string>> rows{
        {{"probe", in}, in + ": you may not read it (its permissions)\n"},
        {{"copy", in, dir.path("out.bmp")}, in + ": you may not read it (its permissions)\n"},
        {{"copy", good, closed + "/out.bmp"},
         closed + "/out.bmp: the folder " + closed + " does not take new files (its permissions)\n"},
    };
    for (const auto& row : rows) {
        const HostRun run = runHost(row.first);
        SCOPED_TRACE(commandText(row.first) + "\nstdout:\n" + run.out + "stderr:\n" + run.err);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_TRUE(contains(run.err, "ERR_OPEN_FAILED (-504)"));
        EXPECT_TRUE(contains(run.err, row.second)) << "want on stderr: " << row.second;
    }
#endif
}

}  // namespace
