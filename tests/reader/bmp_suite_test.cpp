// SPDX-License-Identifier: MIT
// bmp_suite_test.cpp - every file of the public BMP Suite (tests/data/bmpsuite:
// good, questionable and bad files, and one that is not a BMP) through the
// exports, as a host calls them: GETBITMAPVALID, GETBITMAPINFO, and READBITMAP
// into a 24-bit and an 8-bit image of the file's size, against guard pages
// behind and before the pixels, with the tightest stride. What each call must
// answer is in bmp_suite_table.inc, which tests/data/bmpsuite/
// make_expectations.py writes from independent decoders (Pillow, stb_image,
// gdk-pixbuf, SDL2) and, where the module decides otherwise, from the
// module's rule with the reason; the test itself needs none of them, so it
// runs under Wine as well.
// A picture's digest is the SHA-256 of its rows from the top, without
// padding (blue, green, red, or one index a byte); a palette's that of the
// entries delivered (blue, green, red, 0). A bad file may be read or refused,
// but it never touches memory outside the image.
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "support/codes.h"
#include "support/file_record.h"
#include "support/host_image.h"
#include "support/module_loader.h"
#include "support/sha256.h"
#include "support/temp_files.h"

namespace {

enum Category { GOOD, QUESTIONABLE, BAD, NOT_BMP };
// Whether the module's answer is an oracle's picture (or, for a refusal,
// whether no oracle reads the file either).
enum Verdict { AGREES, DEPARTS, NO_ORACLE };

struct InfoAnswer {
    int32_t code;
    int16_t width, height, bitCount;
};

struct ReadAnswer {
    int32_t code;
    const char* digest;  // of the image after the call, read or refused
};

struct SuiteFile {
    const char* name;  // under tests/data/bmpsuite
    Category category;
    int32_t valid;    // GETBITMAPVALID
    InfoAnswer info;  // GETBITMAPINFO
    int32_t hostWidth, hostHeight;
    ReadAnswer read24, read8;
    int16_t entries;            // delivered after a read
    const char* paletteDigest;  // of those entries ("" for none)
    Verdict verdict;
    const char* oracle24;  // where the pictures come from
    const char* oracle8;
    const char* reason;  // what the file is, and why the module answers so
};

const SuiteFile SUITE[] = {
#include "tests/reader/bmp_suite_table.inc"
};

// The host images' first content, as make_expectations.py has it.
constexpr uint8_t HOST_FILL = 0xCD;
constexpr uint8_t HOST_FLAGS = 0x81;
constexpr int16_t HOST_ENTRIES = 0x4242;
constexpr uint8_t PALETTE_FILL = 0xEE;  // HostImage's palette buffer
constexpr size_t PALETTE_BYTES = 1024;

const char* const CATEGORY_FOLDERS[] = {"g", "q", "b", "x"};

std::string suitePath(const std::string& name)
{
    return std::string(BMP_SUITE_DIR) + "/" + name;
}

std::string describe(const SuiteFile& f)
{
    static const char* const verdicts[] = {"agrees", "departs", "no oracle"};
    return std::string(f.name) + " (" + verdicts[f.verdict] + "): " + f.reason + "\n  24-bit: " + f.oracle24 +
           "\n  8-bit: " + f.oracle8;
}

struct ReadOutcome {
    int32_t code = 0;
    std::string digest;
    int16_t entries = 0;
    std::string paletteDigest;
    bool paletteTailKept = true;  // the palette buffer past the entries delivered
    uint8_t flags = 0;
    bool leftOpen = false;
};

ReadOutcome readInto(const SuiteFile& f, uint16_t bitCount, GuardSide side)
{
    const ModuleExports& m = loadedModule();
    const uint16_t rowBytes = uint16_t(uint32_t(f.hostWidth) * bitCount / 8);
    HostImage image(f.hostWidth, f.hostHeight, bitCount, rowBytes, side, HOST_FILL);
    image.desc.flags = HOST_FLAGS;
    image.desc.paletteEntries = HOST_ENTRIES;
    FileRecordBlock record(suitePath(f.name));
    ProgressRecord progress{};
    ReadOutcome out;
    out.code = m.READBITMAP(record.handle(), &image.desc, &progress);
    out.leftOpen = record.isOpen();
    Sha256 pixels;
    for (int32_t y = 0; y < f.hostHeight; ++y) pixels.add(image.row(uint32_t(y)), rowBytes);
    out.digest = pixels.hex();
    out.entries = image.desc.paletteEntries;
    out.flags = image.desc.flags;
    const std::vector<uint8_t> palette = image.paletteSnapshot();
    const size_t delivered = out.code == RESULT_OK && out.entries > 0 ? size_t(out.entries) * 4 : 0;
    if (delivered <= PALETTE_BYTES) {
        out.paletteDigest = delivered > 0 ? sha256Hex({palette.begin(), palette.begin() + ptrdiff_t(delivered)}) : "";
        for (size_t k = delivered; k < PALETTE_BYTES; ++k) out.paletteTailKept &= palette[k] == PALETTE_FILL;
    }
    return out;
}

void expectRead(const SuiteFile& f, uint16_t bitCount, GuardSide side)
{
    SCOPED_TRACE(std::to_string(bitCount) + "-bit image, guard page " +
                 (side == GuardSide::After ? "behind" : "before") + " the pixels");
    const ReadAnswer& want = bitCount == 24 ? f.read24 : f.read8;
    const ReadOutcome got = readInto(f, bitCount, side);
    EXPECT_EQ(got.code, want.code) << codeText(got.code) << ", expected " << codeText(want.code);
    EXPECT_EQ(got.digest, want.digest) << "the picture differs";
    EXPECT_FALSE(got.leftOpen) << "READBITMAP left the file open";
    if (got.code == RESULT_OK) {
        EXPECT_EQ(got.entries, f.entries);
        EXPECT_EQ(got.paletteDigest, f.paletteDigest) << "the palette delivered differs";
        EXPECT_EQ(got.flags, HOST_FLAGS & ~1u) << "bit 0 of flags is cleared after a read, the others kept";
    } else {
        EXPECT_EQ(got.entries, HOST_ENTRIES) << "paletteEntries is written after a read only";
        EXPECT_EQ(got.flags, HOST_FLAGS);
    }
    EXPECT_TRUE(got.paletteTailKept) << "the palette buffer changed past the entries delivered";
}

TEST(BmpSuite, TheTableHasARowForEveryFile)
{
    std::set<std::string> files, rows;
    for (const char* folder : CATEGORY_FOLDERS) {
        for (const std::string& name : folderNames(suitePath(folder))) files.insert(std::string(folder) + "/" + name);
    }
    for (const SuiteFile& f : SUITE) {
        EXPECT_TRUE(rows.insert(f.name).second) << f.name << " has two rows";
        EXPECT_EQ(std::string(f.name, 1), CATEGORY_FOLDERS[f.category]) << f.name << ": category";
    }
    EXPECT_EQ(files, rows);
    EXPECT_FALSE(files.empty()) << "no files in " << BMP_SUITE_DIR;
}

TEST(BmpSuite, ValidAndInfoAsTheTableSays)
{
    const ModuleExports& m = loadedModule();
    ASSERT_NE(m.GETBITMAPVALID, nullptr);
    ASSERT_NE(m.GETBITMAPINFO, nullptr);
    for (const SuiteFile& f : SUITE) {
        SCOPED_TRACE(describe(f));
        FileRecordBlock record(suitePath(f.name));
        EXPECT_EQ(m.GETBITMAPVALID(record.handle()), f.valid);
        BitmapInfoRecord info{-1, -1, -1};
        const int32_t code = m.GETBITMAPINFO(record.handle(), &info);
        EXPECT_EQ(code, f.info.code) << codeText(code) << ", expected " << codeText(f.info.code);
        EXPECT_EQ(info.width, f.info.width);
        EXPECT_EQ(info.height, f.info.height);
        EXPECT_EQ(info.bitCount, f.info.bitCount);
        EXPECT_FALSE(record.isOpen());
    }
}

TEST(BmpSuite, ReadsAsTheTableSays)
{
    ASSERT_NE(loadedModule().READBITMAP, nullptr);
    for (const SuiteFile& f : SUITE) {
        SCOPED_TRACE(describe(f));
        for (uint16_t bitCount : {uint16_t(24), uint16_t(8)}) {
            for (GuardSide side : {GuardSide::After, GuardSide::Before}) expectRead(f, bitCount, side);
        }
    }
}

}  // namespace
