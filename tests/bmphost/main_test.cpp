// SPDX-License-Identifier: MIT
// bmphost's command line: --help describes every command on standard output
// and exits 0, and the manual page says what it says; --version names the
// versions of bmp.h; a command line it does not understand gets one line on
// standard error, which points to --help, and exit status 2, before the
// module is touched.
#include <gtest/gtest.h>

#include <string>

#include "bmp.h"
#include "bmphost/host_process.h"
#include "support/temp_files.h"

namespace {

// Runs the built bmphost once for each command line with runHost() and checks its exit status and
// its output streams; the tests share no state and can run in any order. In one test the help and
// the manual page are searched for the same phrases, the page first being flattened to plain words
// by manualText(). Refused command lines stand in one table, each with the start of its expected
// message. Wording is compared literally, so a change to the tool's texts has to be made here as
// well.
TEST(BmphostCommandLine, HelpListsEveryCommand)
{
    const HostRun run = runHost({"--help"});
    EXPECT_EQ(run.exitCode, 0);
    // Each part is searched for literally in the raw help, so the one with a line break in it also
    // fixes where that sentence wraps.
    for (const char* part : {"probe FILE...", "copy IN OUT [--rect L,T,R,B] [--depth 1|8|24]",
                             "blank OUT WIDTH HEIGHT --depth 1|8|24 [--value V]", "--progress", "130 cancelled",
                             "during a read or a write cancels it",
                             "fails or is cancelled leaves the file at OUT as it was,\nor no file where there was none",
                             "--version", "each at most once", "64-bit", "RLE24", "Huffman 1D",
                             "Only regular files are read and written", "in use by another program"})
        EXPECT_NE(run.out.find(part), std::string::npos) << "--help does not mention " << part << ":\n" << run.out;
    EXPECT_EQ(run.err, "");
}

// The manual page as a reader sees its words: font changes and macro names
// gone, "\-" a plain '-', every line joined by one space.
std::string manualText()
{
    const std::vector<uint8_t> bytes = readFile(std::string(BMP_SOURCE_DIR) + "/tools/bmphost/bmphost.1");
    std::string text, line;
    auto take = [&](std::string l) {
        // Tested before the macro branch, since a comment line starts with '.' too and its words
        // would otherwise count as page text.
        if (l.rfind(".\\\"", 0) == 0) return;  // a comment
        if (!l.empty() && l[0] == '.') {
            // Only what follows the macro's name is kept: ".B probe" gives "probe", and a macro
            // without arguments, such as ".PP", gives nothing.
            const size_t space = l.find(' ');
            l = space == std::string::npos ? std::string() : l.substr(space + 1);
        }
        // Each font change is three characters long, so "\fBcopy\fR" becomes "copy".
        for (const char* font : {"\\fB", "\\fI", "\\fR"})
            for (size_t at = l.find(font); at != std::string::npos; at = l.find(font)) l.erase(at, 3);
        // Only the backslash goes, so "\-\-depth" becomes "--depth", as the help spells it.
        for (size_t at = l.find("\\-"); at != std::string::npos; at = l.find("\\-")) l.erase(at, 1);
        for (size_t at = l.find('"'); at != std::string::npos; at = l.find('"')) l.erase(at, 1);
        // Empty lines add neither words nor a space, so a phrase wrapped in the page, with
        // "Huffman" and "1D" on two lines, is still found as "Huffman 1D".
        if (!l.empty()) text += (text.empty() ? "" : " ") + l;
    };
    for (uint8_t b : bytes) {
        if (b == '\n') {
            take(line);
            line.clear();
        } else if (b != '\r') {
            // Carriage returns are left out, so a page with Windows line ends gives the same text.
            line.push_back(char(b));
        }
    }
    // The last line may have no line end; if it had one, line is empty here and adds nothing.
    take(line);
    return text;
}

// What --help and the manual page must both say.
TEST(BmphostCommandLine, ManualPageSaysWhatHelpSays)
{
    const std::string manual = manualText();
    ASSERT_FALSE(manual.empty()) << "tools/bmphost/bmphost.1 cannot be read";
    const HostRun help = runHost({"--help"});
    // The help is searched as printed, unlike the page, so each phrase here has to stand on a
    // single line of the help.
    for (const char* word : {"probe", "copy", "blank", "--rect", "--depth", "--value", "--module", "--progress",
                             "--no-progress", "--help", "--version", "valid", "refused", "not a BMP", "64-bit",
                             "RLE24", "RLE8", "RLE4", "Huffman 1D", "lowest bit", "low 16 bits", "regular files",
                             "a FIFO", "a device", "read-only", "in use by another program", "at most once",
                             "2 the command line was not understood", "130 cancelled"}) {
        EXPECT_NE(manual.find(word), std::string::npos) << "bmphost.1 does not say " << word;
        EXPECT_NE(help.out.find(word), std::string::npos) << "--help does not say " << word;
    }
}

TEST(BmphostCommandLine, VersionNamesTheToolsAndTheModulesVersion)
{
    const std::string want =
        std::string("bmphost ") + BMP_VERSION_STRING + "\nmodule: bmp " + BMP_VERSION_STRING + " (bmp.h)\n";
    // No module is needed to tell them, and the first of --help and
    // --version wins over the rest of the line.
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"--version"}, {"--module", "no-such-module", "--version"}, {"--version", "probe"}}) {
        // "--version probe" has to succeed although "probe" alone is refused in the table below,
        // so the missing file name must not be complained about first.
        const HostRun run = runHost(args);
        SCOPED_TRACE(commandText(args) + "\nstderr:\n" + run.err);
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_EQ(run.out, want);
        EXPECT_EQ(run.err, "");
    }
}

TEST(BmphostCommandLine, WhatItDoesNotUnderstandExits2)
{
    // Each row is an argument list and the text that follows "bmphost: ", which may stop before
    // the message does. The test creates none of the files named. Two rows turn on a count: 65536
    // is one more than 16 bits can hold, and in "b.bmp 10 10 10" OUT counts as a word too, which
    // makes 4.
    const std::vector<std::pair<std::vector<std::string>, std::string>> rows{
        {{}, "no command given"},
        {{"convert", "a.bmp"}, "unknown command convert"},
        {{"probe"}, "probe needs at least one file"},
        {{"copy", "a.bmp"}, "copy needs IN and OUT"},
        {{"copy", "a.bmp", "b.bmp", "c.bmp"}, "copy takes only IN and OUT, and 3 names are given"},
        {{"copy", "a.bmp", "b.bmp", "--rect", "1,2,3"}, "--rect needs L,T,R,B"},
        {{"copy", "a.bmp", "b.bmp", "--rect", "1,2,3,65536"}, "--rect needs L,T,R,B"},
        {{"copy", "a.bmp", "b.bmp", "--depth", "4"}, "copy takes --depth 1, 8 or 24"},
        {{"copy", "a.bmp", "b.bmp", "--depth"}, "--depth needs a bit count"},
        {{"copy", "a.bmp", "b.bmp", "--value", "3"}, "--value belongs to blank"},
        {{"probe", "a.bmp", "--depth", "8"}, "--depth belongs to copy and blank"},
        {{"probe", "a.bmp", "--rect", "1,2,3,4"}, "--rect belongs to copy"},
        {{"blank", "b.bmp", "10", "10"}, "blank needs --depth"},
        {{"blank", "b.bmp", "10"}, "blank needs OUT, WIDTH and HEIGHT"},
        {{"blank", "b.bmp", "10", "10", "10", "--depth", "8"}, "blank takes only OUT, WIDTH and HEIGHT, and 4 words"},
        {{"blank", "b.bmp", "ten", "10", "--depth", "8"}, "WIDTH and HEIGHT are numbers"},
        {{"blank", "b.bmp", "0", "10", "--depth", "8"}, "WIDTH and HEIGHT are numbers of pixels, 1 or more"},
        {{"blank", "b.bmp", "10", "0", "--depth", "8"}, "WIDTH and HEIGHT are numbers of pixels, 1 or more"},
        {{"blank", "b.bmp", "10", "10", "--depth", "8", "--value", "ten"}, "--value needs a number"},
        {{"probe", "a.bmp", "--frobnicate"}, "unknown option --frobnicate"},
        {{"--module"}, "--module needs a path"},
        // Each option at most once, whatever the second one says.
        {{"copy", "a.bmp", "b.bmp", "--depth", "8", "--depth", "8"}, "--depth is given twice"},
        {{"copy", "a.bmp", "b.bmp", "--depth", "8", "--depth", "24"}, "--depth is given twice"},
        {{"copy", "a.bmp", "b.bmp", "--rect", "0,0,1,1", "--rect", "0,0,2,2"}, "--rect is given twice"},
        {{"blank", "b.bmp", "1", "1", "--depth", "8", "--value", "1", "--value", "2"}, "--value is given twice"},
        {{"--module", "a", "--module", "b", "probe", "a.bmp"}, "--module is given twice"},
        {{"--progress", "--progress", "probe", "a.bmp"}, "--progress is given twice"},
        {{"--no-progress", "--progress", "probe", "a.bmp"}, "--progress and --no-progress are both given"},
    };
    for (const auto& row : rows) {
        const HostRun run = runHost(row.first);
        SCOPED_TRACE(commandText(row.first) + "\nstderr:\n" + run.err);
        EXPECT_EQ(run.exitCode, 2);
        // One line: what is wrong, and where to look.
        EXPECT_EQ(run.err.rfind("bmphost: " + row.second, 0), 0u) << "want on stderr: " << row.second;
        const std::string tail = "; see 'bmphost --help'\n";
        // The size comes first: with a shorter text the subtraction would wrap round and compare()
        // would throw instead of the check failing.
        EXPECT_TRUE(run.err.size() >= tail.size() &&
                    run.err.compare(run.err.size() - tail.size(), tail.size(), tail) == 0)
            << "the line does not end with " << tail;
        EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << "more than one line";
        EXPECT_EQ(run.out, "");
    }
}

}  // namespace
