// SPDX-License-Identifier: MIT
// bmphost's command line: --help describes every command on standard output
// and exits 0; a command line it does not understand gets the usage text on
// standard error and exit status 2, before the module is touched.
#include <gtest/gtest.h>

#include "bmphost/host_process.h"

namespace {

TEST(BmphostCommandLine, HelpListsEveryCommand)
{
    const HostRun run = runHost({"--help"});
    EXPECT_EQ(run.exitCode, 0);
    for (const char* part : {"probe FILE...", "copy IN OUT [--rect L,T,R,B] [--depth 1|8|24]",
                             "blank OUT WIDTH HEIGHT --depth 1|8|24 [--value V]", "--progress", "130 cancelled",
                             "during a read or a write cancels it",
                             "fails or is cancelled leaves the file at OUT as it was,\nor no file where there was none"})
        EXPECT_NE(run.out.find(part), std::string::npos) << "--help does not mention " << part << ":\n" << run.out;
    EXPECT_EQ(run.err, "");
}

TEST(BmphostCommandLine, WhatItDoesNotUnderstandExits2)
{
    const std::vector<std::pair<std::vector<std::string>, std::string>> rows{
        {{}, "no command given"},
        {{"convert", "a.bmp"}, "unknown command convert"},
        {{"probe"}, "probe needs at least one file"},
        {{"copy", "a.bmp"}, "copy needs IN and OUT"},
        {{"copy", "a.bmp", "b.bmp", "--rect", "1,2,3"}, "--rect needs L,T,R,B"},
        {{"copy", "a.bmp", "b.bmp", "--rect", "1,2,3,65536"}, "--rect needs L,T,R,B"},
        {{"copy", "a.bmp", "b.bmp", "--depth", "4"}, "copy takes --depth 1, 8 or 24"},
        {{"probe", "a.bmp", "--depth", "8"}, "--depth belongs to copy and blank"},
        {{"blank", "b.bmp", "10", "10"}, "blank needs --depth"},
        {{"blank", "b.bmp", "ten", "10", "--depth", "8"}, "WIDTH and HEIGHT are numbers"},
        {{"probe", "a.bmp", "--frobnicate"}, "unknown option --frobnicate"},
    };
    for (const auto& row : rows) {
        const HostRun run = runHost(row.first);
        SCOPED_TRACE(commandText(row.first) + "\nstderr:\n" + run.err);
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_NE(run.err.find(row.second), std::string::npos) << "want on stderr: " << row.second;
        EXPECT_NE(run.err.find("usage: bmphost"), std::string::npos);
    }
}

}  // namespace
