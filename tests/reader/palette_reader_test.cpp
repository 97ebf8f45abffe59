// SPDX-License-Identifier: MIT
// The palette reader: convertPalette on its own, then readPalette over files
// the fixture writer builds at their named offsets, into a 1024-byte host
// palette that a guard page follows. Each file's colours are distinct and
// carry a non-zero reserved byte, so where they came from and that the fourth
// byte became 0 both show. The Linux build also fails the allocation and the
// table's read through the stand-in's fault hooks.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bmp.h"
#include "fileio/file_ops.h"
#include "reader/bitmap_header.h"
#include "reader/palette_reader.h"
#include "support/bmp_fixture.h"
#include "support/codes.h"
#include "support/file_record.h"
#include "support/guarded_buffer.h"
#include "support/temp_files.h"
#include "support/hex_text.h"
#ifndef _WIN32
#include "platform_faults.h"
#endif

namespace {

using Bytes = std::vector<uint8_t>;

constexpr size_t HOST_PALETTE_BYTES = 1024;   // room for 256 entries
constexpr uint8_t UNTOUCHED = 0xEE;

// The first host byte that differs from want, with the entry around it.
::testing::AssertionResult samePalette(const uint8_t* have, const Bytes& want)
{
    for (size_t k = 0; k < want.size(); ++k) {
        if (have[k] == want[k]) continue;
        const size_t entry = k / 4;
        return ::testing::AssertionFailure() << "byte " << k << " (entry " << entry << "): have "
                                             << hexText(have + entry * 4, 4, SIZE_MAX) << ", want "
                                             << hexText(want.data() + entry * 4, 4, SIZE_MAX);
    }
    return ::testing::AssertionSuccess();
}

fixture::Colour colour(uint32_t k)
{
    return {uint8_t(k * 3 + 1), uint8_t(k * 5 + 2), uint8_t(k * 7 + 3), 0x77};
}

std::vector<fixture::Colour> colours(uint32_t n)
{
    std::vector<fixture::Colour> c;
    for (uint32_t k = 0; k < n; ++k) c.push_back(colour(k));
    return c;
}

// The host palette after delivering `entries` entries of which the file
// supplied `suppliedBytes` bytes of `entrySize`-byte entries: those colours,
// 0 where the file ended, a 0 fourth byte, and the rest as the host left it.
Bytes wantPalette(uint32_t entries, uint32_t entrySize, size_t suppliedBytes)
{
    Bytes want(HOST_PALETTE_BYTES, UNTOUCHED);
    for (uint32_t k = 0; k < entries; ++k) {
        const fixture::Colour c = colour(k);
        const uint8_t bgr[3] = {c.b, c.g, c.r};
        for (uint32_t j = 0; j < 3; ++j) {
            want[k * 4 + j] = size_t(k) * entrySize + j < suppliedBytes ? bgr[j] : uint8_t(0);
        }
        want[k * 4 + 3] = 0;
    }
    return want;
}

// A used block of the size the reader will ask for, filled and given back,
// so that a working buffer that is not cleared would show these bytes.
void dirtyTheHeap(size_t bytes)
{
    if (bytes == 0) return;
    void* p = LocalAlloc(LMEM_FIXED, bytes);
    if (p == nullptr) return;
    std::memset(p, 0xAB, bytes);
    LocalFree(p);
}

// The headers read as READBITMAP reads them first, then the palette from
// what they say, through the same open of the file; a header failure is the
// answer.
int16_t headerThenPalette(HGLOBAL file, uint8_t* palette, ParsedHeader* header = nullptr)
{
    ParsedHeader parsed;
    std::memset(&parsed, 0, sizeof parsed);
    int16_t code = ERR_OPEN_FAILED;
    if (fileOpenForWork(file, FILE_MODE_READ_SHARED) >= 0) {
        code = parseBitmapHeader(file, &parsed);
        if (code == RESULT_OK) code = readPalette(file, parsed, palette);
        fileClose(file);
    }
    if (header != nullptr) *header = parsed;
    return code;
}

class PaletteReader : public ::testing::Test {
protected:
    void TearDown() override
    {
#ifndef _WIN32
        platformFaultsReset();
#endif
    }

    // Writes the file, reads its palette into a fresh guarded host palette.
    int16_t readFrom(const Bytes& file, GuardedBuffer& palette, size_t dirtyBytes = 0)
    {
        const std::string path = dir.path("palette.bmp");
        writeFile(path, file);
        FileRecordBlock record(path);
        dirtyTheHeap(dirtyBytes);
        const int16_t r = headerThenPalette(record.handle(), palette.data(), &lastHeader);
        EXPECT_FALSE(record.isOpen()) << "the file was left open";
        return r;
    }

    ParsedHeader lastHeader{};
    TempDir dir;
};

fixture::BmpFile infoFile(uint16_t bitCount, uint32_t clrUsed, uint32_t paletteEntries)
{
    fixture::BmpFile f;
    f.bitCount = bitCount;
    f.clrUsed = clrUsed;
    f.palette = colours(paletteEntries);
    f.pixels = Bytes(32, 0);
    return f;
}

fixture::BmpFile coreFile(uint16_t bitCount, uint32_t paletteEntries)
{
    fixture::BmpFile f = infoFile(bitCount, 0, paletteEntries);
    f.headerSize = 12;
    return f;
}

}  // namespace

TEST(ConvertPalette, FourAndThreeByteEntriesAtMost256)
{
    struct Row {
        const char* name;
        uint32_t hasInfoHeader;
        uint16_t count;
        int16_t want;
    };
    const Row rows[] = {
        {"4-byte, 2", 1, 2, 2},     {"4-byte, 256", 1, 256, 256}, {"4-byte, 300", 1, 300, 256},
        {"3-byte, 2", 0, 2, 2},     {"3-byte, 16", 0, 16, 16},    {"3-byte, 257", 0, 257, 256},
        {"none", 1, 0, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const uint32_t entrySize = r.hasInfoHeader != 0 ? 4 : 3;
        // The source holds exactly count entries, the destination 256, each
        // against a guard page.
        Bytes table;
        for (uint32_t k = 0; k < r.count; ++k) {
            const fixture::Colour c = colour(k);
            table.insert(table.end(), {c.b, c.g, c.r});
            if (entrySize == 4) table.push_back(c.reserved);
        }
        GuardedBuffer source(table.size(), GuardSide::After);
        for (size_t k = 0; k < table.size(); ++k) source.data()[k] = table[k];
        GuardedBuffer palette(HOST_PALETTE_BYTES, GuardSide::After, UNTOUCHED);
        const int16_t have = convertPalette(source.data(), entrySize, palette.data(), r.count);
        EXPECT_EQ(have, r.want);
        EXPECT_TRUE(samePalette(palette.data(), wantPalette(uint32_t(r.want), entrySize, table.size())));
    }
}

TEST_F(PaletteReader, DeliversTheFilesTable)
{
    struct Row {
        const char* name;
        fixture::BmpFile file;
        int16_t want;
        uint32_t entrySize;
    };
    fixture::BmpFile header108 = infoFile(8, 4, 4);
    header108.headerSize = 108;
    fixture::BmpFile noTable = infoFile(24, 0, 0);
    const Row rows[] = {
        {"24-bit: no palette, host's untouched", noTable, 0, 4},
        {"8-bit, biClrUsed 0: 256 entries from offset 54", infoFile(8, 0, 256), 256, 4},
        {"1-bit core: 3-byte entries from offset 26", coreFile(1, 2), 2, 3},
        {"4-bit core: 16 entries", coreFile(4, 16), 16, 3},
        {"8-bit, biClrUsed 16: 64 bytes written", infoFile(8, 16, 16), 16, 4},
        {"biClrUsed 300: the first 256", infoFile(8, 300, 300), 256, 4},
        // Only the first 256 entries are read, however long the table.
        {"257 entries", infoFile(8, 257, 257), 256, 4},
        {"8191 four-byte entries (32764 bytes)", infoFile(8, 8191, 8191), 256, 4},
        {"8192 four-byte entries (32768 bytes)", infoFile(8, 8192, 8192), 256, 4},
        {"9000 entries", infoFile(8, 9000, 300), 256, 4},
        {"16384 four-byte entries: 65536 bytes, no 16-bit wrap", infoFile(8, 16384, 300), 256, 4},
        {"16385 four-byte entries: 65540 bytes, no 16-bit wrap", infoFile(8, 16385, 300), 256, 4},
        {"65535 entries", infoFile(8, 65535, 300), 256, 4},
        {"13-bit core: 8192 three-byte entries (24576 bytes)", coreFile(13, 8192), 256, 3},
        {"14-bit core: 16384 three-byte entries (49152 bytes)", coreFile(14, 300), 256, 3},
        {"biClrUsed 65536: count 0", infoFile(8, 65536, 4), 0, 4},
        {"108-byte header: table at offset 122", header108, 4, 4},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const Bytes file = fixture::buildBmp(r.file);
        GuardedBuffer palette(HOST_PALETTE_BYTES, GuardSide::After, UNTOUCHED);
        const int16_t have = readFrom(file, palette);
        EXPECT_EQ(have, r.want) << "have " << codeText(have) << ", want " << codeText(r.want);
        const uint32_t delivered = r.want > 0 ? uint32_t(r.want) : 0;
        EXPECT_TRUE(samePalette(palette.data(), wantPalette(delivered, r.entrySize, size_t(-1))));
    }
}

// A file that ends inside its table: the entries it does not supply arrive
// as colour 0 (never as what the heap held), and they are still counted.
TEST_F(PaletteReader, EntriesAShortFileDoesNotSupplyAreColourZero)
{
    struct Row {
        const char* name;
        fixture::BmpFile file;
        size_t tableAt;
        size_t suppliedBytes;   // of the table, before the file ends
        uint32_t entrySize;
        int16_t want;
    };
    const Row rows[] = {
        {"info header, ends in entry 10", infoFile(8, 0, 256), 54, 10 * 4 + 2, 4, 256},
        {"info header, ends at the table's start", infoFile(8, 16, 16), 54, 0, 4, 16},
        {"core header, ends in entry 12", coreFile(4, 16), 26, 12 * 3 + 1, 3, 16},
        // Shorter than the 54 bytes the header read asks for.
        {"core header, ends in entry 2, 33 bytes in all", coreFile(4, 16), 26, 2 * 3 + 1, 3, 16},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        Bytes file = fixture::buildBmp(r.file);
        file.resize(r.tableAt + r.suppliedBytes);
        const size_t supplied = r.suppliedBytes;
        GuardedBuffer palette(HOST_PALETTE_BYTES, GuardSide::After, UNTOUCHED);
        const size_t tableBytes = size_t(r.want) * r.entrySize;
        const int16_t have = readFrom(file, palette, tableBytes);
        EXPECT_EQ(have, r.want) << "have " << codeText(have) << ", want " << codeText(r.want);
        EXPECT_TRUE(samePalette(palette.data(), wantPalette(uint32_t(r.want), r.entrySize, supplied)));
    }
}

// A header size that puts the table 2 GiB or more into the file: no seek
// can reach it, and the table is not there. Its entries arrive as colour 0,
// as for a file that ends before its table, never as the file's own header
// bytes read from its start. A table just below 2 GiB is reached by the seek
// and found missing the same way.
TEST_F(PaletteReader, TableBeyondTheSeekIsColourZero)
{
    struct Row {
        const char* name;
        uint32_t headerSize;
    };
    const Row rows[] = {
        {"table at 0x7FFFFFFE: the seek works, nothing is there", 0x7FFFFFF0u},
        {"table at 0x8000000E: the seek cannot take it", 0x80000000u},
        {"table at 0xFFFFFFFE", 0xFFFFFFF0u},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        fixture::BmpFile f = infoFile(8, 16, 16);
        f.headerSize = r.headerSize;
        GuardedBuffer palette(HOST_PALETTE_BYTES, GuardSide::After, UNTOUCHED);
        const int16_t have = readFrom(fixture::buildBmp(f), palette, 16 * 4);
        EXPECT_EQ(have, 16) << "have " << codeText(have);
        EXPECT_EQ(lastHeader.paletteOffset, r.headerSize + 14u);
        EXPECT_TRUE(samePalette(palette.data(), wantPalette(16, 4, 0)));
    }
}

TEST_F(PaletteReader, HeaderFailuresLeaveTheHostPaletteUntouched)
{
    struct Row {
        const char* name;
        bool create;
        Bytes file;
        int16_t want;
    };
    const Bytes good = fixture::buildBmp(infoFile(8, 0, 256));
    Bytes notBmp = good;
    notBmp[fixture::off::bfType] = 'b';
    const Row rows[] = {
        {"no file", false, {}, ERR_OPEN_FAILED},
        {"no BM signature", true, notBmp, ERR_BAD_FORMAT},
        {"ends inside its info header", true, Bytes(good.begin(), good.begin() + 40), ERR_BAD_FORMAT},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const std::string path = dir.path(std::string("bad") + (r.create ? "1" : "0") + ".bmp");
        if (r.create) writeFile(path, r.file);
        FileRecordBlock record(path);
        GuardedBuffer palette(HOST_PALETTE_BYTES, GuardSide::After, UNTOUCHED);
        const int16_t have = headerThenPalette(record.handle(), palette.data());
        EXPECT_EQ(have, r.want) << "have " << codeText(have) << ", want " << codeText(r.want);
        EXPECT_FALSE(record.isOpen());
        EXPECT_TRUE(samePalette(palette.data(), Bytes(HOST_PALETTE_BYTES, UNTOUCHED)));
    }
}

// With the stand-in's hooks: the working buffer cannot be had, the seek to
// the table fails, or the one read of the table fails. Each way the file is
// closed and nothing stays allocated.
TEST_F(PaletteReader, AllocationAndReadFailures)
{
#ifdef _WIN32
    GTEST_SKIP() << "needs the Linux stand-in's fault hooks";
#else
    const Bytes file = fixture::buildBmp(infoFile(8, 16, 16));
    struct Row {
        const char* name;
        PlatformFaultKind kind;
        uint32_t nth;          // the failing call, counted from the reader's start
        int16_t want;
        bool coloursArrive;    // the table's colours reach the host
    };
    const Row rows[] = {
        // The reader's only allocation is the working buffer; the table's read
        // is the second _lread (after the 54 header bytes).
        {"no working buffer", FAULT_LOCAL_ALLOC, 1, ERR_NO_MEMORY, false},
        // A failed read or seek delivers nothing: the host's buffer stays.
        {"the table's read fails", FAULT_LREAD, 2, ERR_FILE_IO, false},
        // The seek to the table is the reader's only seek: no read from the
        // file's start takes its place.
        {"the seek to the table fails", FAULT_LLSEEK, 1, ERR_FILE_IO, false},
        {"no fault: one read of the whole table", FAULT_LREAD, 0, 16, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        GuardedBuffer palette(HOST_PALETTE_BYTES, GuardSide::After, UNTOUCHED);
        const std::string path = dir.path("faults.bmp");
        writeFile(path, file);
        FileRecordBlock record(path);
        dirtyTheHeap(16 * 4);
        platformFaultsReset();
        const uint32_t bytesBefore = platformLocalBytesInUse();
        platformFailFrom(r.kind, r.nth);
        const int16_t have = headerThenPalette(record.handle(), palette.data());
        const uint32_t reads = platformCallCount(FAULT_LREAD);
        platformFaultsReset();
        EXPECT_EQ(have, r.want) << "have " << codeText(have) << ", want " << codeText(r.want);
        EXPECT_FALSE(record.isOpen());
        EXPECT_EQ(platformLocalBytesInUse(), bytesBefore) << "the working buffer was not freed";
        Bytes want(HOST_PALETTE_BYTES, UNTOUCHED);
        if (have > 0) want = wantPalette(uint32_t(have), 4, r.coloursArrive ? size_t(-1) : 0);
        EXPECT_TRUE(samePalette(palette.data(), want));
        if (r.nth == 0) {
            EXPECT_EQ(reads, 2u) << "the 54 header bytes, then the whole table at once";
        }
    }
#endif
}
