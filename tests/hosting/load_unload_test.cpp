// SPDX-License-Identifier: MIT
// load_unload_test.cpp - a host that loads the filter for each file it opens
// and unloads it afterwards, many times in one process: every round loads
// the module file anew (dlopen / LoadLibraryA), reads an 8-bit file with
// READBITMAP and unloads it (dlclose / FreeLibrary). Each round's code,
// pixels, palette, descriptor fields and progress reports must equal the
// first round's, and every load and unload must succeed: a module that
// kept something per load the system never gives back (a thread-local slot,
// say) would run out of it after some hundreds of rounds.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "bmp.h"
#include "support/bmp_fixture.h"
#include "support/codes.h"
#include "support/file_record.h"
#include "support/host_image.h"
#include "support/module_loader.h"
#include "support/progress_log.h"
#include "support/temp_files.h"

namespace {

// More than a process has thread-local slots under Windows (1088).
constexpr uint32_t ROUNDS = 2000;
constexpr int32_t WIDTH = 21;
constexpr int32_t HEIGHT = 9;

struct RoundOutcome {
    int32_t code = 0;
    std::vector<uint8_t> pixels, palette;
    int16_t paletteEntries = 0;
    uint8_t flags = 0;
    std::vector<int32_t> reports;

    bool operator==(const RoundOutcome& o) const
    {
        return code == o.code && pixels == o.pixels && palette == o.palette && paletteEntries == o.paletteEntries &&
               flags == o.flags && reports == o.reports;
    }
};

RoundOutcome readOnce(const ModuleExports& m, const std::string& path)
{
    FileRecordBlock record(path);
    HostImage image(WIDTH, HEIGHT, 8);
    image.desc.paletteEntries = 77;
    image.desc.flags = 0xA5;
    ProgressLog log;
    ProgressRecord progress = log.record();
    RoundOutcome out;
    out.code = m.READBITMAP(record.handle(), &image.desc, &progress);
    out.pixels = image.snapshot();
    out.palette = image.paletteSnapshot();
    out.paletteEntries = image.desc.paletteEntries;
    out.flags = image.desc.flags;
    out.reports = log.percents;
    return out;
}

TEST(LoadUnload, TwoThousandRoundsReadTheSamePicture)
{
    TempDir dir;
    const std::string path = dir.path("round.bmp");
    const fixture::Picture pic = fixture::patternPicture(WIDTH, HEIGHT, 8, 17);
    writeFile(path, fixture::simpleBmp(pic, 8));

    RoundOutcome first;
    for (uint32_t round = 0; round < ROUNDS; ++round) {
        ModuleLoad module;
        ASSERT_TRUE(module.loaded()) << "round " << round << ": " << module.error();
        ASSERT_NE(module.exports().READBITMAP, nullptr) << "round " << round;
        const RoundOutcome now = readOnce(module.exports(), path);
        if (round == 0) {
            ASSERT_EQ(now.code, RESULT_OK) << codeText(now.code);
            ASSERT_EQ(now.paletteEntries, 256);
            ASSERT_FALSE(now.reports.empty());
            first = now;
        } else {
            ASSERT_TRUE(now == first) << "round " << round << " differs from the first: code " << codeText(now.code)
                                      << ", " << now.reports.size() << " reports";
        }
        ASSERT_TRUE(module.unload()) << "round " << round << ": the unload failed";
    }
}

}  // namespace
