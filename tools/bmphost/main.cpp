// SPDX-License-Identifier: MIT
// main.cpp - bmphost, the sample host: parses the command line, loads the
// module by name and runs one command (commands.cpp). A command line it does
// not understand gets one line on standard error that says what is wrong and
// points to --help, and exit status 2, before the module is loaded.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "commands.h"
#include "host_module.h"
#include "messages.h"
#include "progress.h"

#ifndef BMPHOST_VERSION
#error "the build names bmphost's version in BMPHOST_VERSION"
#endif

namespace {

// Adjacent literals join into one string, so the #ifdef branches inside swap single pieces and
// each piece must bring its own line breaks. The text repeats rules that are kept elsewhere, such
// as the depths, the 0..65535 rectangle and the numbers of ExitCode, so a change there has to be
// made here by hand.
const char* const USAGE =
    "usage: bmphost [--module PATH] [--progress | --no-progress] COMMAND ...\n"
    "\n"
    "commands:\n"
    "  probe FILE...                      one line per file: \"valid\" when GETBITMAPVALID and\n"
    "                                     GETBITMAPINFO both take it, \"refused\" when only the\n"
    "                                     first does, \"not a BMP\" or a code when the first does\n"
    "                                     not; its width, height and bit count from\n"
    "                                     GETBITMAPINFO, and the name of GETBITMAPINFO's code\n"
    "  copy IN OUT [--rect L,T,R,B] [--depth 1|8|24]\n"
    "                                     read IN into an image of the depth that holds it\n"
    "                                     (1-bit files, Huffman 1D too: 1; 2-, 4- and 8-bit,\n"
    "                                     RLE4 and RLE8 too: 8; 16-, 24-, 32- and 64-bit,\n"
    "                                     RLE24 too: 24), or of the depth asked for (1-bit\n"
    "                                     files go into 1, 8 or 24; 2-, 4- and 8-bit into 8\n"
    "                                     or 24), then write the rectangle (columns L..R,\n"
    "                                     rows T..B from the top, inclusive; the whole image\n"
    "                                     by default) to OUT\n"
    "  blank OUT WIDTH HEIGHT --depth 1|8|24 [--value V]\n"
    "                                     a new image filled with V (default 0) by zeroimage,\n"
    "                                     with a grey palette, written to OUT: the low 16 bits\n"
    "                                     of V count, 0..255, and a 1-bit image takes their\n"
    "                                     lowest bit (the line it prints says so)\n"
    "  --help                             this text\n"
    "  --version                          the versions of bmphost and of the module it is built for\n"
    "\n"
    "options (each at most once):\n"
    "  --module PATH    the module to load (default: "
#ifdef _WIN32
    "bmp.dll"
#else
    BMP_MODULE_NAME
#endif
    " beside bmphost\n"
    "                   or beside the platform layer, else by name)\n"
    "  --progress       draw the progress bar on standard error even when it is not a terminal\n"
    "  --no-progress    never draw it (by default it is drawn when standard error is a terminal)\n"
    "\n"
    "Only regular files are read and written: a folder, a FIFO or a device is\n"
    "refused at once. When the module cannot open or replace a file, bmphost\n"
    "says what it finds itself: no such file, a missing folder, no permission,\n"
    "a read-only file, or a file in use by another program.\n"
#ifdef _WIN32
    "Ctrl-C, Ctrl-Break or closing the console during a read or a write cancels it.\n"
#else
    "Ctrl-C, SIGTERM or SIGHUP during a read or a write cancels it.\n"
#endif
    "A copy or blank that fails or is cancelled leaves the file at OUT as it was,\n"
    "or no file where there was none.\n"
    "exit status: 0 done, 1 the module reported an error or a file was refused (the\n"
    "             reason on standard error), 2 the command line was not understood,\n"
    "             130 cancelled\n";

// Prints the complaint and hands back EXIT_USAGE, so main can report and leave in a single return
// statement. The text often holds the user's own words. It goes through %s, so a percent sign in a
// mistyped option is printed as it stands.
int usageError(const std::string& text)
{
    std::fprintf(stderr, "bmphost: %s; see 'bmphost --help'\n", text.c_str());
    return EXIT_USAGE;
}

// Unsigned decimal number within [0, limit].
bool parseNumber(const std::string& text, uint64_t limit, uint64_t& value)
{
    // Twelve digits reach at most 999999999999, far below what 64 bits hold, so the loop cannot
    // wrap before the limit is tested. Leading zeros count towards the twelve. On failure the
    // caller's value is left untouched.
    if (text.empty() || text.size() > 12) return false;
    uint64_t v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + uint64_t(c - '0');
    }
    if (v > limit) return false;
    value = v;
    return true;
}

// A fill value as the user writes it: decimal, 0x hexadecimal, or negative.
// Passed on to zeroimage as a 32-bit argument, which judges it.
bool parseValue(const std::string& text, uint32_t& value)
{
    if (text.empty()) return false;
    char* end = nullptr;
    // Base 0 lets the prefix choose: 0x10 is 16, and a leading 0 means octal, so 010 is 8.
    long long v = std::strtoll(text.c_str(), &end, 0);
    // Text with no digits leaves end at its start, and trailing letters leave it at the first of
    // them, so both fail the first test. A number too large even for strtoll comes back as the
    // largest or smallest long long and fails the range test. The range joins signed and unsigned
    // 32-bit numbers: -1 passes and becomes 0xFFFFFFFF below.
    if (*end != '\0' || v < -2147483648LL || v > 4294967295LL) return false;
    value = uint32_t(v);
    return true;
}

// Reads exactly four numbers parted by commas and writes rect only when all four are good. Whether
// left lies before right, or the rectangle inside the image, is not judged here.
bool parseRect(const std::string& text, Rect& rect)
{
    uint64_t v[4];
    size_t start = 0;
    for (int k = 0; k < 4; ++k) {
        size_t comma = text.find(',', start);
        // The first three parts must end in a comma and the fourth must not. "1,2,3" fails at k =
        // 2, where no comma is left, and "1,2,3,4,5" fails at k = 3, where one still follows. An
        // empty part, as in "1,,3,4", is refused by parseNumber.
        if ((k < 3) != (comma != std::string::npos)) return false;
        std::string part = text.substr(start, k < 3 ? comma - start : std::string::npos);
        if (!parseNumber(part, 0xFFFF, v[k])) return false;
        start = comma + 1;
    }
    rect = Rect{uint16_t(v[0]), uint16_t(v[1]), uint16_t(v[2]), uint16_t(v[3])};
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    std::string modulePath;
    ProgressMode progress = ProgressMode::Auto;
    std::vector<std::string> words;
    // The have flags tell an option that was given from one left at its default, which the value
    // alone cannot: --value 0 equals the default, yet is still refused for a command other than
    // blank.
    bool haveRect = false;
    Rect rect{};
    bool haveDepth = false;
    uint64_t depth = 0;
    bool haveValue = false;
    uint32_t value = 0;
    std::string valueText = "0";
    std::set<std::string> given;  // the options seen so far

    for (int k = 1; k < argc; ++k) {
        const std::string arg = argv[k];
        const bool hasNext = k + 1 < argc;
        // Acts as soon as the loop reaches it, so a mistake further left is reported instead, and
        // whatever stands to the right is not looked at.
        if (arg == "--help" || arg == "-h") {
            std::fputs(USAGE, stdout);
            return EXIT_DONE;
        }
        if (arg == "--version") {
            // Both versions are fixed when bmphost is built. No module is loaded here, so the
            // second is that of the header, not of a library found on disk.
            std::printf("bmphost %s\nmodule: bmp %s (bmp.h)\n", BMPHOST_VERSION, BMP_VERSION_STRING);
            return EXIT_DONE;
        }
        // Only words with two dashes and something after them are options. "-x" or a bare "--"
        // ends up among the words, and a file whose name starts with two dashes has to be written
        // as "./--name".
        const bool isOption = arg.size() > 2 && arg[0] == '-' && arg[1] == '-';
        if (isOption && given.count(arg) != 0) return usageError(arg + " is given twice");
        if (isOption) given.insert(arg);
        if (arg == "--progress" || arg == "--no-progress") {
            const char* other = arg == "--progress" ? "--no-progress" : "--progress";
            if (given.count(other) != 0) return usageError("--progress and --no-progress are both given");
            progress = arg == "--progress" ? ProgressMode::Always : ProgressMode::Never;
        } else if (arg == "--module") {
            if (!hasNext) return usageError("--module needs a path");
            // The next word is taken whatever it looks like, even with leading dashes, and
            // stepping k past it keeps it out of the duplicate check. An empty path acts as if the
            // option were absent.
            modulePath = argv[++k];
        } else if (arg == "--rect") {
            if (!hasNext || !parseRect(argv[k + 1], rect))
                return usageError("--rect needs L,T,R,B: four numbers 0..65535");
            ++k;
            haveRect = true;
        } else if (arg == "--depth") {
            // The limit of 64 keeps the later cast to uint16_t exact. Which depths are accepted
            // depends on the command, perhaps not read yet, so that is left until after the loop.
            if (!hasNext || !parseNumber(argv[k + 1], 64, depth))
                return usageError("--depth needs a bit count (1, 8 or 24)");
            ++k;
            haveDepth = true;
        } else if (arg == "--value") {
            if (!hasNext || !parseValue(argv[k + 1], value)) return usageError("--value needs a number");
            // Keeps the user's own spelling for blank's report, so 0x10 is not turned into 16.
            valueText = argv[++k];
            haveValue = true;
        } else if (isOption) {
            return usageError("unknown option " + arg);
        } else {
            words.push_back(arg);
        }
    }
    if (words.empty()) return usageError("no command given");
    const std::string command = words[0];
    std::vector<std::string> rest(words.begin() + 1, words.end());

    uint64_t width = 0, height = 0;
    if (command == "probe") {
        if (rest.empty()) return usageError("probe needs at least one file");
    } else if (command == "copy") {
        if (rest.size() < 2) return usageError("copy needs IN and OUT");
        if (rest.size() > 2)
            return usageError("copy takes only IN and OUT, and " + std::to_string(rest.size()) + " names are given");
    } else if (command == "blank") {
        if (rest.size() < 3) return usageError("blank needs OUT, WIDTH and HEIGHT");
        if (rest.size() > 3)
            return usageError("blank takes only OUT, WIDTH and HEIGHT, and " + std::to_string(rest.size()) +
                              " words are given");
        // The limit is the largest uint32_t, so the casts in the call to blankCommand lose
        // nothing.
        if (!parseNumber(rest[1], 0xFFFFFFFFu, width) || !parseNumber(rest[2], 0xFFFFFFFFu, height) || width == 0 ||
            height == 0)
            return usageError("WIDTH and HEIGHT are numbers of pixels, 1 or more");
        if (!haveDepth) return usageError("blank needs --depth 1, 8 or 24");
    } else {
        return usageError("unknown command " + command);
    }
    // Options may stand before the command, so whether they belong to it can only be judged once
    // all words are read.
    if (haveRect && command != "copy") return usageError("--rect belongs to copy");
    if (haveDepth && command != "blank" && command != "copy") return usageError("--depth belongs to copy and blank");
    if (haveValue && command != "blank") return usageError("--value belongs to blank");
    // An explicit 0 must be refused here, because copyCommand takes depth 0 as the request to
    // choose the depth itself.
    if (haveDepth && command == "copy" && depth != 1 && depth != 8 && depth != 24)
        return usageError("copy takes --depth 1, 8 or 24");

    HostModule module;
    std::string why;
    // Comes after every usage check, so a mistyped command line ends with status 2 even where no
    // module is installed.
    if (!loadHostModule(modulePath, module, why)) {
        std::fprintf(stderr, "bmphost: cannot load the module %s: %s\n",
                     modulePath.empty() ? moduleFileName() : modulePath.c_str(), why.c_str());
        return EXIT_FAILED;
    }
    installCancelHandler();

    int status = EXIT_FAILED;
    if (command == "probe") status = probeCommand(module, rest);
    else if (command == "copy")
        status = copyCommand(module, progress, rest[0], rest[1], haveRect ? &rect : nullptr,
                             haveDepth ? uint16_t(depth) : uint16_t(0));
    else
        status = blankCommand(module, progress, rest[0], uint32_t(width), uint32_t(height), uint16_t(depth), value,
                              valueText);
    commandFinished();
    // The function pointers in module lead into the library, so unloading has to wait until the
    // command has returned. It also resets them to null.
    unloadHostModule(module);
    return status;
}
