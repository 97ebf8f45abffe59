// SPDX-License-Identifier: MIT
// make_seeds.cpp - writes the seed corpora of the fuzz targets with the
// tests' fixture writer: every row kind, core and info headers, odd header
// sizes, palettes, top-down and cut-short files, files beyond the row
// limits, RLE streams with every escape, and images for the round trip,
// each followed by the option bytes its target takes from an input's end.
//   make_seeds OUTDIR   ->  OUTDIR/<target>/<name>
// The output is deterministic; fuzz/seeds/ holds what it wrote.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bmp.h"
#include "support/bmp_fixture.h"

using fixture::Bytes;

namespace {

std::string outDir;
unsigned written = 0;

void save(const std::string& target, const std::string& name, const Bytes& bytes)
{
    const std::filesystem::path dir = std::filesystem::path(outDir) / target;
    std::filesystem::create_directories(dir);
    const std::string path = (dir / name).string();
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) {
        std::fprintf(stderr, "make_seeds: cannot write %s\n", path.c_str());
        std::exit(1);
    }
    std::fclose(f);
    ++written;
}

// Option bytes are taken from the input's end, the last byte first: they are
// listed here in the order the target takes them and appended reversed.
class Options {
public:
    Options& u8(uint32_t v)
    {
        taken_.push_back(uint8_t(v));
        return *this;
    }
    Options& u16(uint32_t v)
    {
        taken_.push_back(uint8_t(v));
        taken_.push_back(uint8_t(v >> 8));
        return *this;
    }
    Bytes after(const Bytes& body) const
    {
        Bytes all = body;
        all.insert(all.end(), taken_.rbegin(), taken_.rend());
        return all;
    }

private:
    Bytes taken_;
};

// read_bitmap options: flags, cancel, width, height, left, right, top,
// bottom, slack, descriptor flags, callback byte, fault.
constexpr uint8_t READ_DEPTH_OWN = 0, READ_DEPTH_8 = 2, READ_DEPTH_24 = 3;   // 1: 1 bit
constexpr uint8_t READ_LEFT_OPEN = 0x04, READ_TOP_DOWN = 0x08, READ_NO_PALETTE = 0x10;
constexpr uint8_t READ_WIDE = 0x20, READ_CANCEL = 0x80;

struct ReadRect {
    uint32_t width, rows, left, top, right, bottom;
};

// Fault bytes: bits 0-1 the kind (1 allocation, 2 read or write, 3 seek),
// bits 2-7 the failing call less one.
constexpr uint8_t fault(uint8_t kind, uint8_t nth)
{
    return uint8_t(kind | ((nth - 1) << 2));
}
constexpr uint8_t FAULT_ALLOC = 1, FAULT_IO = 2, FAULT_SEEK = 3;

Bytes readInput(const Bytes& file, const ReadRect& r, uint8_t flags = READ_DEPTH_OWN, uint8_t cancel = 0,
                uint8_t slack = 4, uint8_t faultByte = 0)
{
    return Options()
        .u8(flags)
        .u8(cancel)
        .u16(r.width - 1)
        .u8(r.rows - 1)
        .u16(r.left)
        .u16(r.right)
        .u8(r.top)
        .u8(r.bottom)
        .u8(slack)
        .u8(0x81)
        .u8(0)
        .u8(faultByte)
        .after(file);
}

ReadRect whole(uint32_t width, uint32_t rows)
{
    return ReadRect{width, rows, 0, 0, width - 1, rows - 1};
}

Bytes truncated(Bytes b, size_t keep)
{
    if (keep < b.size()) b.resize(keep);
    return b;
}

constexpr size_t HEADER_SEED_BYTES = 320;

void readSeed(const std::string& name, const Bytes& file, const ReadRect& r, uint8_t flags = READ_DEPTH_OWN,
              uint8_t cancel = 0, uint8_t slack = 4, uint8_t faultByte = 0)
{
    save("read_bitmap", name, readInput(file, r, flags, cancel, slack, faultByte));
    // The queries look at the first 256 bytes at most.
    save("header_queries", name, Options().u8(name.size() % 4).after(truncated(file, HEADER_SEED_BYTES)));
}

fixture::BmpFile baseFile(int32_t width, int32_t height, uint16_t bitCount)
{
    fixture::BmpFile f;
    f.width = width;
    f.height = height;
    f.bitCount = bitCount;
    if (bitCount <= 8) f.palette = fixture::greyPalette(1u << bitCount);
    return f;
}

Bytes uncompressed(int32_t width, int32_t height, uint16_t bitCount, bool topDown = false, uint32_t seed = 1)
{
    fixture::BmpFile f = baseFile(width, topDown ? -height : height, bitCount);
    f.pixels = fixture::packRows(fixture::patternPicture(width, height, bitCount, seed), bitCount, topDown);
    return fixture::buildBmp(f);
}

// RLE files in the seeds' argument order: depth first.
Bytes rleFile(uint16_t bitCount, int32_t width, int32_t height, const Bytes& codes)
{
    return fixture::rleBmp(width, height, bitCount, codes);
}

void uncompressedSeeds()
{
    // Every depth at widths that end inside a byte and inside the row pad.
    readSeed("rgb1_info_13x5", uncompressed(13, 5, 1), whole(13, 5));
    readSeed("rgb4_info_7x4", uncompressed(7, 4, 4), whole(7, 4));
    readSeed("rgb8_info_10x6", uncompressed(10, 6, 8), whole(10, 6));
    readSeed("rgb24_info_5x3", uncompressed(5, 3, 24), whole(5, 3));
    readSeed("rgb1_core_9x3", fixture::simpleBmp(fixture::patternPicture(9, 3, 1, 2), 1, true), whole(9, 3));
    readSeed("rgb4_core_5x3", fixture::simpleBmp(fixture::patternPicture(5, 3, 4, 3), 4, true), whole(5, 3));
    readSeed("rgb8_core_3x2", fixture::simpleBmp(fixture::patternPicture(3, 2, 8, 4), 8, true), whole(3, 2));
    readSeed("rgb24_core_3x3", fixture::simpleBmp(fixture::patternPicture(3, 3, 24, 5), 24, true), whole(3, 3));
    readSeed("rgb8_topdown_6x4", uncompressed(6, 4, 8, true), whole(6, 4));
    readSeed("rgb24_topdown_4x3", uncompressed(4, 3, 24, true), whole(4, 3));

    // Rectangles taller, shorter, wider and narrower than the file; 10 x 6
    // into columns 2-11, rows 1-5 of a 16 x 8 image.
    readSeed("rgb8_10x6_into_16x8", uncompressed(10, 6, 8), ReadRect{16, 8, 2, 1, 11, 5});
    readSeed("rgb8_rect_taller", uncompressed(10, 6, 8), ReadRect{12, 12, 1, 1, 10, 9});
    readSeed("rgb1_rect_left3", uncompressed(20, 4, 1), ReadRect{40, 6, 3, 0, 30, 5});
    readSeed("rgb4_into_8_offset", uncompressed(9, 5, 4), ReadRect{20, 8, 5, 2, 12, 5});
    readSeed("rgb1_host_topdown", uncompressed(17, 5, 1), whole(17, 5), READ_TOP_DOWN);
    readSeed("rgb24_left_open", uncompressed(5, 3, 24), whole(5, 3), READ_LEFT_OPEN);
    readSeed("rgb8_no_palette", uncompressed(6, 3, 8), whole(6, 3), READ_NO_PALETTE);
    readSeed("rgb8_cancel_1", uncompressed(6, 5, 8), whole(6, 5), READ_CANCEL, 1);
    readSeed("rgb4_into_24", uncompressed(7, 4, 4), whole(7, 4), READ_DEPTH_24);
    readSeed("rgb1_stride_short", uncompressed(10, 3, 1), whole(10, 3), READ_DEPTH_OWN, 0, 0);

    // Failed platform calls: the work buffer, the palette's table, a read of
    // the header, of the rows, a seek to the rows.
    const Bytes many = uncompressed(200, 70, 8);
    readSeed("fault_alloc_1", many, ReadRect{200, 64, 0, 0, 199, 63}, READ_DEPTH_OWN, 0, 4, fault(FAULT_ALLOC, 1));
    readSeed("fault_alloc_2", many, ReadRect{200, 64, 0, 0, 199, 63}, READ_DEPTH_OWN, 0, 4, fault(FAULT_ALLOC, 2));
    readSeed("fault_read_2", many, ReadRect{200, 64, 0, 0, 199, 63}, READ_DEPTH_OWN, 0, 4, fault(FAULT_IO, 2));
    readSeed("fault_read_4", many, ReadRect{200, 64, 0, 0, 199, 63}, READ_DEPTH_OWN, 0, 4, fault(FAULT_IO, 4));
    readSeed("fault_seek_1", many, ReadRect{200, 64, 0, 0, 199, 63}, READ_DEPTH_OWN, 0, 4, fault(FAULT_SEEK, 1));

    // Cut short: inside the first row, inside the last rows, inside the palette.
    const Bytes eight = uncompressed(10, 6, 8);
    readSeed("rgb8_cut_first_row", truncated(eight, bmpfile::HEADERS_BYTES + 1024 + 5), whole(10, 6));
    readSeed("rgb8_cut_late", truncated(eight, eight.size() - 17), whole(10, 6));
    readSeed("rgb8_cut_palette", truncated(eight, bmpfile::HEADERS_BYTES + 300), whole(10, 6));
    readSeed("rgb24_cut_row_end", truncated(uncompressed(5, 4, 24), bmpfile::HEADERS_BYTES + 2 * 16), whole(5, 4));

    // Palette files into other depths: indices into 8 bits, colours into 24.
    readSeed("rgb1_into_8", uncompressed(11, 4, 1), whole(11, 4), READ_DEPTH_8);
    readSeed("rgb1_into_24", uncompressed(11, 4, 1), whole(11, 4), READ_DEPTH_24);
    readSeed("rgb2_info_9x4", uncompressed(9, 4, 2), whole(9, 4));
    readSeed("rgb2_into_24", uncompressed(9, 4, 2), whole(9, 4), READ_DEPTH_24);
    readSeed("rgb8_into_24", uncompressed(10, 3, 8), whole(10, 3), READ_DEPTH_24);
    readSeed("rle8_into_24", rleFile(8, 20, 8, fixture::encodeRle8(fixture::realisticPicture(20, 8, 8, 6))),
             whole(20, 8), READ_DEPTH_24);
    {
        fixture::BmpFile f = baseFile(6, 3, 8);
        f.clrUsed = 3;
        f.palette = fixture::greyPalette(3);   // indices past 2 are black
        f.pixels = fixture::packRows(fixture::patternPicture(6, 3, 8, 8), 8);
        readSeed("rgb8_into_24_short_table", fixture::buildBmp(f), whole(6, 3), READ_DEPTH_24);
    }
    // 16- and 32-bit files: default masks, bit fields after a 40-byte header
    // and inside longer ones, alpha bit fields, top-down, cut masks.
    auto deep = [](uint16_t bits, uint32_t compression, uint32_t headerSize, std::vector<uint32_t> masks,
                   int32_t width, int32_t height, bool topDown = false) {
        fixture::BmpFile f = baseFile(width, topDown ? -height : height, bits);
        f.headerSize = headerSize;
        f.compression = compression;
        f.masks = masks;
        f.pixels = fixture::packRows(fixture::patternPicture(width, height, 32, bits + headerSize), bits, topDown);
        return fixture::buildBmp(f);
    };
    readSeed("rgb16_555_7x3", deep(16, BI_RGB, 40, {}, 7, 3), whole(7, 3));
    readSeed("rgb16_565_v5_5x3", deep(16, 3, 124, {0xF800, 0x07E0, 0x001F}, 5, 3), whole(5, 3));
    readSeed("rgb16_444_5x3", deep(16, 3, 40, {0x0F00, 0x00F0, 0x000F}, 5, 3), whole(5, 3));
    readSeed("rgb16_alpha_56_4x3", deep(16, 6, 56, {0x7C00, 0x03E0, 0x001F, 0x8000}, 4, 3), whole(4, 3));
    readSeed("rgb32_default_3x3", deep(32, BI_RGB, 40, {}, 3, 3), whole(3, 3));
    readSeed("rgb32_v4_topdown_4x3", deep(32, 3, 108, {0xFF, 0xFF00, 0xFF0000}, 4, 3, true), whole(4, 3));
    readSeed("rgb32_10bit_52_3x2", deep(32, 3, 52, {0x3FF00000, 0x000FFC00, 0x000003FF}, 3, 2), whole(3, 2));
    readSeed("rgb32_masks_cut", truncated(deep(32, 3, 40, {0xFF0000, 0xFF00, 0xFF}, 2, 2), 60), whole(2, 2));
    readSeed("rgb16_os2_comp_3", deep(16, 3, 64, {0xF800, 0x07E0, 0x001F}, 3, 2), whole(3, 2));
    // Wider than one read area: 4100 pixels of 4 bytes stream through it.
    readSeed("rgb32_wide_4100", deep(32, BI_RGB, 40, {}, 4100, 2), ReadRect{4048, 2, 0, 0, 4047, 1}, READ_WIDE);
    {
        // A 16-byte OS/2 2.x header: its palette right behind it.
        fixture::BmpFile f = baseFile(5, 3, 8);
        f.headerSize = 16;
        f.exactHeader = true;
        f.pixels = fixture::packRows(fixture::patternPicture(5, 3, 8, 16), 8);
        readSeed("hdrsize_16_exact", fixture::buildBmp(f), whole(5, 3));
    }

    // Files beyond the row limits, read cut to the rectangle.
    readSeed("rgb8_wide_6100", uncompressed(6100, 1, 8), ReadRect{300, 2, 0, 0, 299, 1});
    // Two rows each: the first row's tail is dropped from a later chunk.
    readSeed("rgb24_wide_4100", uncompressed(4100, 2, 24), ReadRect{4048, 2, 0, 0, 4047, 1}, READ_WIDE);
    readSeed("rgb1_wide_50000", uncompressed(50000, 2, 1), ReadRect{32384, 2, 0, 0, 32383, 1}, READ_WIDE);
}

void headerSeeds()
{
    // Header sizes: core (12, 0), info (13, 108, 124), and the largest.
    const uint32_t sizes[] = {0, 12, 13, 39, 108, 124, 0xFFFFFFFFu};
    for (uint32_t s : sizes) {
        fixture::BmpFile f = baseFile(6, 3, 8);
        f.headerSize = s;
        f.pixels = fixture::packRows(fixture::patternPicture(6, 3, 8, s), 8);
        char name[40];
        std::snprintf(name, sizeof name, "hdrsize_%u", s);
        readSeed(name, fixture::buildBmp(f), whole(6, 3));
    }
    // Palette counts: fewer entries, more than 256, the 16-bit wrap, the largest.
    const uint32_t counts[] = {16, 300, 65536, 8192, 0xFFFFFFFFu};
    for (uint32_t c : counts) {
        fixture::BmpFile f = baseFile(4, 2, 8);
        f.clrUsed = c;
        f.palette = fixture::greyPalette(c <= 300 ? c : 20);
        f.pixels = fixture::packRows(fixture::patternPicture(4, 2, 8, c), 8);
        char name[40];
        std::snprintf(name, sizeof name, "clrused_%u", c);
        readSeed(name, fixture::buildBmp(f), whole(4, 2));
    }
    // Sizes and offsets a hostile header may hold.
    struct Odd {
        const char* name;
        int32_t width, height;
        uint16_t bitCount;
        uint32_t compression;
        bool useOffBits;
        uint32_t offBits;
    };
    const Odd odd[] = {
        {"width_2g", 0x7FFFFFFF, 2, 8, 0, false, 0},
        {"width_negative", -5, 2, 8, 0, false, 0},
        {"height_min", 4, INT32_MIN, 8, 0, false, 0},
        {"height_2g", 4, 0x7FFFFFFF, 24, 0, false, 0},
        {"height_65537", 4, 65537, 8, 0, false, 0},
        {"topdown_100000", 4, -100000, 8, 0, false, 0},
        {"width_zero", 0, 3, 8, 0, false, 0},
        {"depth_12", 4, 2, 12, 0, false, 0},
        {"depth_32", 4, 2, 32, 0, false, 0},
        {"depth_0", 4, 2, 0, 0, false, 0},
        {"rgb24_comp_3", 4, 2, 24, 3, false, 0},
        {"rgb1_comp_1", 4, 2, 1, 1, false, 0},
        {"rgb8_comp_2", 4, 2, 8, 2, false, 0},
        {"offbits_2g", 4, 2, 8, 0, true, 0x80000000u},
        {"offbits_past_end", 4, 2, 8, 0, true, 100000},
        {"offbits_zero", 4, 2, 8, 0, true, 0},
    };
    for (const Odd& o : odd) {
        fixture::BmpFile f = baseFile(o.width, o.height, o.bitCount);
        f.compression = o.compression;
        f.useOffBits = o.useOffBits;
        f.offBits = o.offBits;
        if (o.bitCount > 8) f.palette.clear();
        f.pixels = Bytes(64, 0x3C);
        readSeed(o.name, fixture::buildBmp(f), whole(8, 4));
    }
    // Not a bitmap, and files too short for the headers.
    readSeed("not_bmp", Bytes{'b', 'm', 0, 0, 0, 0, 0, 0, 0, 0}, whole(2, 2));
    readSeed("short_53", truncated(uncompressed(2, 2, 24), 53), whole(2, 2));
    readSeed("core_2x2_40_bytes", truncated(fixture::simpleBmp(fixture::patternPicture(2, 2, 1, 9), 1, true), 40),
             whole(2, 2));
    // Complete files shorter than the header read, and one cut inside its
    // core header.
    readSeed("core_1x1_36_bytes", fixture::simpleBmp(fixture::patternPicture(1, 1, 1, 3), 1, true), whole(1, 1));
    readSeed("core_2x2_24bit_42_bytes", fixture::simpleBmp(fixture::patternPicture(2, 2, 24, 4), 24, true),
             whole(2, 2));
    readSeed("core_cut_25", truncated(fixture::simpleBmp(fixture::patternPicture(2, 2, 24, 4), 24, true), 25),
             whole(2, 2));
}

void rleSeeds()
{
    // Real encoders over pictures with flat areas and noise.
    const fixture::Picture p8 = fixture::realisticPicture(20, 8, 8, 3);
    readSeed("rle8_realistic_20x8", rleFile(8, 20, 8, fixture::encodeRle8(p8)), whole(20, 8));
    const fixture::Picture p4 = fixture::realisticPicture(21, 7, 4, 4);
    readSeed("rle4_realistic_21x7", rleFile(4, 21, 7, fixture::encodeRle4(p4)), whole(21, 7));

    // Every escape by hand: runs, absolute runs with and without their pad
    // byte, end of line (also early), end of bitmap, and the delta escape.
    using fixture::RleStream;
    RleStream e8;
    e8.run(3, 0x11).absolute({0xA1, 0xB2, 0xC3}).run(2, 0x22).endOfLine();   // 8 pixels
    e8.absolute({1, 2, 3, 4}).run(4, 9).endOfLine();
    e8.run(2, 7).endOfLine();                                                // ended early
    e8.run(8, 0x44).endOfBitmap();
    readSeed("rle8_escapes", rleFile(8, 8, 4, e8.bytes()), whole(8, 4));
    RleStream d8;
    d8.run(4, 1).endOfLine().delta(2, 1).run(2, 3).endOfBitmap();
    readSeed("rle8_delta", rleFile(8, 6, 3, d8.bytes()), whole(6, 3));
    RleStream l8;
    l8.run(4, 5).endOfLine().run(4, 6).endOfLine().endOfLine().endOfBitmap();   // 00 00 00 01 at the end
    readSeed("rle8_eol_eob", rleFile(8, 4, 2, l8.bytes()), whole(4, 2));
    // Deltas along a row and down, a delta past the width, one past the rows.
    RleStream m8;
    m8.run(2, 1).delta(3, 0).run(1, 2).endOfLine().delta(1, 2).run(2, 3).endOfLine().run(6, 4).endOfBitmap();
    readSeed("rle8_delta_rows", rleFile(8, 6, 5, m8.bytes()), whole(6, 5));
    readSeed("rle8_delta_rows_into_24", rleFile(8, 6, 5, m8.bytes()), whole(6, 5), READ_DEPTH_24);
    readSeed("rle8_delta_rect_short", rleFile(8, 6, 5, m8.bytes()), ReadRect{6, 5, 0, 1, 5, 2});
    readSeed("rle8_delta_past_width", rleFile(8, 6, 2, RleStream().run(4, 1).delta(3, 0).endOfBitmap().bytes()),
             whole(6, 2));
    readSeed("rle8_delta_past_rows", rleFile(8, 6, 2, RleStream().endOfLine().delta(0, 1).endOfBitmap().bytes()),
             whole(6, 2));
    RleStream d4;
    d4.run(3, 0x12).delta(2, 1).run(2, 0x34).endOfLine().run(7, 0x56).endOfBitmap();
    readSeed("rle4_delta", rleFile(4, 7, 3, d4.bytes()), whole(7, 3), READ_DEPTH_24);
    RleStream o8;
    o8.run(9, 1).endOfLine();   // a run longer than the row
    readSeed("rle8_too_long", rleFile(8, 6, 1, o8.bytes()), whole(6, 1));

    RleStream e4;
    e4.run(4, 0x12).absolute({0x34, 0x50}, 3, true).endOfLine();        // 7 pixels
    e4.absolute({0x12, 0x34, 0x50}, 5, true).run(2, 0xAB).endOfLine();  // 5 nibbles: pad byte
    e4.absolute({0x67, 0x89}, 4, true).endOfLine();                     // ended early
    e4.run(7, 0xCD).endOfBitmap();
    readSeed("rle4_escapes", rleFile(4, 7, 4, e4.bytes()), whole(7, 4));

    // Cut short inside a row, and the end of bitmap with rows still announced.
    const Bytes cut = fixture::encodeRle8(fixture::realisticPicture(16, 6, 8, 5));
    readSeed("rle8_cut_in_row", truncated(rleFile(8, 16, 6, cut), bmpfile::HEADERS_BYTES + 1024 + cut.size() / 2),
             whole(16, 6));
    RleStream early;
    early.run(5, 2).endOfBitmap();
    readSeed("rle8_eob_first_row", rleFile(8, 5, 4, early.bytes()), whole(5, 4));

    // A row longer than the read area: 6072 one-pixel runs of an 8-bit file
    // 6072 wide take 12146 bytes.
    RleStream longRow;
    for (int i = 0; i < 6072; ++i) longRow.run(1, uint8_t(i));
    longRow.endOfBitmap();
    readSeed("rle8_row_past_area", rleFile(8, 6072, 1, longRow.bytes()), ReadRect{300, 1, 0, 0, 299, 0});

    // The decoders on their own: codes, then routine and width.
    auto rleSeed = [](const std::string& name, const Bytes& codes, uint8_t routine, uint16_t width) {
        save("rle_decoders", name, Options().u8(routine).u16(width).after(codes));
    };
    rleSeed("rle8_escapes", e8.bytes(), 0, 8);
    rleSeed("rle8_delta", d8.bytes(), 0, 6);
    rleSeed("rle8_realistic", fixture::encodeRle8(p8), 0, 20);
    rleSeed("rle8_width_0", RleStream().endOfLine().bytes(), 0, 0);
    rleSeed("rle8_width_negative", RleStream().run(1, 1).endOfLine().bytes(), 0, 0x8000);
    rleSeed("rle8_incomplete", RleStream().run(2, 1).absolute({1, 2, 3}).bytes(), 0, 12);
    rleSeed("rle4_escapes", e4.bytes(), 1, 8);
    rleSeed("rle4_realistic", fixture::encodeRle4(p4), 1, 22);
    rleSeed("rle4_abs_odd", RleStream().absolute({0x12, 0x34, 0x50}, 5, true).endOfLine().bytes(), 1, 5);
    rleSeed("unpack_5", Bytes{0x12, 0x34, 0x56}, 2, 5);
    // Start column 3 (routine / 3 = 3) and start 2 of a file 1 narrower
    // (routine / 3 = 8 + 2): the delta bound is the file's width.
    rleSeed("rle8_start_3", m8.bytes(), 0 + 3 * 3, 8);
    rleSeed("rle4_start_2_narrower", d4.bytes(), 1 + 3 * 10, 8);
}

// The rarer kinds: 24-bit RLE, Huffman 1D and 64-bit files, 24-bit files
// with bit fields, long colour tables and pixel data beyond any seek.
void kindSeeds()
{
    using fixture::RleStream;
    using fixture::T4Stream;

    // RLE24: a real encoder, every escape by hand (absolute runs of odd and
    // even byte counts, early end of line, end of bitmap), deltas along a row
    // and down, malformed and cut streams, the width limit.
    const fixture::Picture p24 = fixture::realisticPicture(12, 6, 24, 7);
    readSeed("rle24_realistic_12x6", fixture::rle24Bmp(p24), whole(12, 6));
    RleStream e24;
    e24.run24(3, 0x112233).absolute24({0xA1B2C3, 0x445566, 0x778899}).run24(2, 0xFF0000).endOfLine();  // 8 px, pad
    e24.absolute24({1, 2, 3, 0x040506}).run24(4, 0x00FF00).endOfLine();                               // no pad
    e24.run24(2, 0x0000FF).endOfLine();                                                                 // ended early
    e24.run24(8, 0x808080).endOfBitmap();
    readSeed("rle24_escapes", fixture::rle24Bmp(8, 4, e24.bytes()), whole(8, 4));
    RleStream m24;
    m24.run24(2, 0x010203).delta(3, 0).run24(1, 0x0A0B0C).endOfLine().delta(1, 2).run24(2, 0x102030).endOfLine();
    m24.run24(6, 0x405060).endOfBitmap();
    readSeed("rle24_delta_rows", fixture::rle24Bmp(6, 5, m24.bytes()), whole(6, 5));
    readSeed("rle24_delta_rect_short", fixture::rle24Bmp(6, 5, m24.bytes()), ReadRect{6, 5, 1, 1, 4, 2});
    readSeed("rle24_delta_past_width",
             fixture::rle24Bmp(6, 2, RleStream().run24(4, 0x111111).delta(3, 0).endOfBitmap().bytes()), whole(6, 2));
    readSeed("rle24_delta_past_rows",
             fixture::rle24Bmp(6, 2, RleStream().endOfLine().delta(0, 1).endOfBitmap().bytes()), whole(6, 2));
    readSeed("rle24_too_long", fixture::rle24Bmp(6, 1, RleStream().run24(7, 0x123456).endOfLine().bytes()),
             whole(6, 1));
    const Bytes rle24 = fixture::rle24Bmp(fixture::realisticPicture(16, 6, 24, 8));
    readSeed("rle24_cut_in_row", truncated(rle24, 14 + 64 + (rle24.size() - 78) / 2), whole(16, 6));
    readSeed("rle24_cut_in_triplet",
             truncated(fixture::rle24Bmp(4, 2, RleStream().run24(4, 0x445566).endOfLine().run24(3, 0x7).bytes()),
                       14 + 64 + 6 + 2),
             whole(4, 2));
    readSeed("rle24_into_8", fixture::rle24Bmp(p24), whole(12, 6), READ_DEPTH_8);
    readSeed("rle24_topdown", fixture::rle24Bmp(4, -2, RleStream().run24(4, 1).endOfBitmap().bytes()), whole(4, 2));
    readSeed("rle24_width_10922", fixture::rle24Bmp(10922, 1, RleStream().endOfBitmap().bytes()), whole(8, 1));
    {
        // A row of deltas that move nowhere: longer than the 64 KiB a row may take.
        RleStream nowhere;
        for (int i = 0; i < 16400; ++i) nowhere.delta(0, 0);
        nowhere.run24(2, 0x223344).endOfBitmap();
        readSeed("rle24_row_past_area", fixture::rle24Bmp(10921, 1, nowhere.bytes()), ReadRect{300, 1, 0, 0, 299, 0});
    }

    // Huffman 1D: the layouts (EOLs, fill, aligned EOLs, none, RTC), every
    // make-up size, bad codes, rows that do not sum to the width, cut
    // streams, the data ending early, into 1-, 8- and 24-bit images.
    const fixture::Picture p1 = fixture::patternPicture(20, 6, 1, 9);
    readSeed("huff_pattern_20x6", fixture::huffmanBmp(p1), whole(20, 6));
    readSeed("huff_pattern_into_8", fixture::huffmanBmp(p1), whole(20, 6), READ_DEPTH_8);
    readSeed("huff_pattern_into_24", fixture::huffmanBmp(p1), whole(20, 6), READ_DEPTH_24);
    readSeed("huff_pattern_rect", fixture::huffmanBmp(p1), ReadRect{24, 8, 3, 1, 14, 4});
    fixture::T4Layout bare;
    bare.eolBeforeFirst = false;
    bare.eolAfterRows = false;
    bare.rtc = false;
    readSeed("huff_no_eols", fixture::huffmanBmp(fixture::patternPicture(13, 5, 1, 10), bare), whole(13, 5));
    fixture::T4Layout filled;
    filled.fillZeros = 5;
    readSeed("huff_fill_5", fixture::huffmanBmp(fixture::patternPicture(11, 4, 1, 11), filled), whole(11, 4));
    fixture::T4Layout aligned;
    aligned.alignEols = true;
    readSeed("huff_aligned_eols", fixture::huffmanBmp(fixture::patternPicture(9, 4, 1, 12), aligned), whole(9, 4));
    {
        // Every make-up code of both colours: white runs of each make-up size
        // (and one more pixel), the black rest; a row that starts black.
        const uint32_t width = 5000;
        T4Stream s;
        s.eol();
        uint32_t rows = 0;
        for (uint32_t m = 64; m <= fixture::T4_LONGEST_MAKE_UP; m += 64, ++rows) {
            s.row({m + rows % 2, width - m - rows % 2}).eol();
        }
        s.row({0, width}).eol().row({4000, 999, 1}).rtc();
        rows += 2;
        const Bytes file = fixture::huffmanBmp(int32_t(width), int32_t(rows), s.bytes());
        readSeed("huff_make_up_codes", file, whole(300, rows));
        readSeed("huff_make_up_wide", file, ReadRect{4048, 6, 0, 0, 4047, 5}, READ_WIDE);
    }
    readSeed("huff_bad_code",
             fixture::huffmanBmp(8, 2, T4Stream().eol().row({8}).eol().bits("0111").bits("000000001").bytes()),
             whole(8, 2));
    readSeed("huff_bad_fill", fixture::huffmanBmp(8, 2, T4Stream().row({8}).bits("00000000001").row({8}).bytes()),
             whole(8, 2));
    readSeed("huff_runs_past_width", fixture::huffmanBmp(8, 2, T4Stream().eol().row({2, 6}).eol().row({5, 5}).bytes()),
             whole(8, 2));
    readSeed("huff_eol_inside_row", fixture::huffmanBmp(8, 2, T4Stream().eol().row({3}).eol().row({8}).bytes()),
             whole(8, 2));
    const Bytes huff = fixture::huffmanBmp(fixture::patternPicture(40, 8, 1, 13));
    readSeed("huff_cut_mid_stream", truncated(huff, 14 + 64 + 8 + (huff.size() - 86) / 2), whole(40, 8));
    readSeed("huff_rtc_early",
             fixture::huffmanBmp(6, 5, T4Stream().eol().row({2, 4}).eol().row({6}).rtc().row({6}).bytes()),
             whole(6, 5));
    readSeed("huff_width_0", fixture::huffmanBmp(0, 2, T4Stream().eol().row({0}).rtc().bytes()), whole(4, 2));
    readSeed("huff_topdown", fixture::huffmanBmp(8, -2, T4Stream().row({8}).row({8}).bytes()), whole(8, 2));
    readSeed("huff_width_65536", fixture::huffmanBmp(65536, 1, T4Stream().rtc().bytes()), whole(8, 1));
    {
        // Fill before the first EOL that runs past the 64 KiB a row may take.
        T4Stream s;
        s.eol(65536 * 8 + 16).row({7}).rtc();
        readSeed("huff_fill_past_area", fixture::huffmanBmp(7, 1, s.bytes()), whole(7, 1));
    }
    {
        // Colours of its own, seen through a 24-bit image.
        Bytes file = fixture::huffmanBmp(fixture::patternPicture(10, 3, 1, 14));
        const uint8_t colours[8] = {0x10, 0x80, 0xF0, 0, 0x33, 0x22, 0x11, 0};
        std::copy(colours, colours + 8, file.begin() + 14 + 64);
        readSeed("huff_colours_into_24", file, whole(10, 3), READ_DEPTH_24);
    }

    // 64-bit files: values below 0, 0, in the formula's linear part, at and
    // above 1.0, the extremes; header sizes; rows streamed through the area,
    // the last one cut; refusals.
    {
        const int16_t levels[] = {-32768, -1, 0, 1, 25, 26, 100, 1000, 4096, 8191, 8192, 8193, 20000, 32767};
        std::vector<fixture::Deep64> px;
        for (uint32_t k = 0; k < 5 * 3; ++k) {
            const size_t n = sizeof levels / sizeof levels[0];
            px.push_back({levels[k % n], levels[(k + 5) % n], levels[(k + 9) % n], int16_t(k * 1000)});
        }
        const Bytes file = fixture::deep64Bmp(5, 3, px);
        readSeed("deep64_levels_5x3", file, whole(5, 3));
        readSeed("deep64_topdown", fixture::deep64Bmp(5, -3, px), whole(5, 3));
        readSeed("deep64_cut_in_pixel", truncated(file, file.size() - 5 * 8 - 3), whole(5, 3));
        readSeed("deep64_into_8", file, whole(5, 3), READ_DEPTH_8);
        const uint32_t headers[] = {64, 124};
        for (uint32_t size : headers) {
            fixture::BmpFile f = baseFile(5, 3, 64);
            f.headerSize = size;
            f.pixels = fixture::packDeep64Rows(5, 3, px);
            readSeed("deep64_header_" + std::to_string(size), fixture::buildBmp(f), whole(5, 3));
        }
        fixture::BmpFile f = baseFile(5, 3, 64);
        f.compression = 3;
        f.masks = {0xFF0000, 0xFF00, 0xFF};
        f.pixels = fixture::packDeep64Rows(5, 3, px);
        readSeed("deep64_bitfields", fixture::buildBmp(f), whole(5, 3));
    }
    {
        // 8200 pixels: rows of 65600 bytes stream past the read area; the
        // second row is cut inside the part the rectangle takes.
        const int32_t width = 8200;
        std::vector<fixture::Deep64> px;
        for (int32_t k = 0; k < 2 * width; ++k) {
            px.push_back({int16_t(k * 7 % 9000 - 200), int16_t(k * 13 % 8300), int16_t(8192 - k % 8400), 8192});
        }
        const Bytes file = fixture::deep64Bmp(width, 2, px);
        readSeed("deep64_wide_8200_cut", truncated(file, 54 + 65600 + 2001), ReadRect{4048, 2, 0, 0, 4047, 1},
                 READ_WIDE);
    }

    // 24-bit files with bit fields: the standard masks behind each Windows
    // header, swapped and cut masks, the alpha kind, the OS/2 header.
    auto masked24 = [](uint32_t headerSize, uint32_t compression, std::vector<uint32_t> masks) {
        fixture::BmpFile f = baseFile(5, 3, 24);
        f.headerSize = headerSize;
        f.compression = compression;
        f.masks = masks;
        f.pixels = fixture::packRows(fixture::patternPicture(5, 3, 24, headerSize), 24);
        return fixture::buildBmp(f);
    };
    const std::vector<uint32_t> standard = {0x00FF0000, 0x0000FF00, 0x000000FF};
    readSeed("rgb24_bitfields_40", masked24(40, 3, standard), whole(5, 3));
    readSeed("rgb24_bitfields_108", masked24(108, 3, standard), whole(5, 3));
    readSeed("rgb24_bitfields_swapped", masked24(40, 3, {0xFF, 0xFF00, 0xFF0000}), whole(5, 3));
    readSeed("rgb24_bitfields_cut", truncated(masked24(40, 3, standard), 54 + 11), whole(5, 3));
    readSeed("rgb24_alphabitfields", masked24(40, 6, {0xFF0000, 0xFF00, 0xFF, 0}), whole(5, 3));
    readSeed("rgb24_os2_bitfields", masked24(64, 3, standard), whole(5, 3));

    // Long colour tables: only the first 256 entries are read.
    const uint16_t depths[] = {1, 4, 8};
    for (uint16_t bits : depths) {
        fixture::BmpFile f = baseFile(6, 3, bits);
        f.clrUsed = 9000;
        f.palette.clear();
        for (uint32_t k = 0; k < 9000; ++k) f.palette.push_back({uint8_t(k), uint8_t(k >> 8), uint8_t(k * 7), 0});
        f.pixels = fixture::packRows(fixture::patternPicture(6, 3, bits, 9000 + bits), bits);
        const Bytes file = fixture::buildBmp(f);
        const std::string name = "clrused_9000_rgb" + std::to_string(bits);
        readSeed(name, file, whole(6, 3));
        readSeed(name + "_into_24", file, whole(6, 3), READ_DEPTH_24);
    }

    // Pixel data 2 GiB or more in: a seek that fails, for every kind of row.
    {
        fixture::BmpFile f = baseFile(4, 2, 24);
        f.useOffBits = true;
        f.offBits = 0xFFFFFFFFu;
        f.pixels = Bytes(32, 0x3C);
        readSeed("offbits_4g_rgb24", fixture::buildBmp(f), whole(4, 2));
        Bytes rle = fixture::rle24Bmp(4, 2, RleStream().run24(4, 0x010101).endOfBitmap().bytes());
        fixture::putLE32(rle, fixture::off::bfOffBits, 0x80000000u);
        readSeed("offbits_2g_rle24", rle, whole(4, 2));
        Bytes hf = fixture::huffmanBmp(fixture::patternPicture(8, 2, 1, 15));
        fixture::putLE32(hf, fixture::off::bfOffBits, 0x90000000u);
        readSeed("offbits_2g_huffman_into_24", hf, whole(8, 2), READ_DEPTH_24);
    }

    // Failed platform calls in the new kinds' reads: the rows' reads, the
    // seek to the rows, the colour table for a 24-bit image.
    readSeed("fault_read_rle24", fixture::rle24Bmp(p24), whole(12, 6), READ_DEPTH_OWN, 0, 4, fault(FAULT_IO, 2));
    readSeed("fault_read_huffman_into_24", fixture::huffmanBmp(p1), whole(20, 6), READ_DEPTH_24, 0, 4,
             fault(FAULT_IO, 2));
    readSeed("fault_read_huffman_palette", fixture::huffmanBmp(p1), whole(20, 6), READ_DEPTH_OWN, 0, 4,
             fault(FAULT_IO, 3));
    readSeed("fault_seek_huffman", fixture::huffmanBmp(p1), whole(20, 6), READ_DEPTH_8, 0, 4, fault(FAULT_SEEK, 1));
}

// round_trip options: flags, cancel, width, height, left, right, top,
// bottom, slack, dx, dy, fault.
constexpr uint8_t TRIP_DEPTH_1 = 0, TRIP_DEPTH_8 = 1, TRIP_DEPTH_24 = 2;
constexpr uint8_t TRIP_SOURCE_TOP_DOWN = 0x04, TRIP_CANCEL = 0x08, TRIP_WIDE = 0x10, TRIP_TARGET_TOP_DOWN = 0x20;

void tripSeed(const std::string& name, uint8_t flags, uint32_t width, uint32_t rows, uint32_t left, uint32_t top,
              uint32_t right, uint32_t bottom, uint8_t cancel = 0, uint8_t dx = 0, uint8_t dy = 0,
              uint8_t faultByte = 0)
{
    const Bytes body = fixture::packRows(fixture::patternPicture(int32_t(width > 64 ? 64 : width), 4, 8, width), 8);
    save("round_trip", name,
         Options()
             .u8(flags)
             .u8(cancel)
             .u16(width - 1)
             .u8(rows - 1)
             .u16(left)
             .u16(right)
             .u8(top)
             .u8(bottom)
             .u8(1)
             .u8(dx)
             .u8(dy)
             .u8(faultByte)
             .after(body));
}

void roundTripSeeds()
{
    // The writer's worked cases: 8-bit 10 x 6 rect 2,1-6,3; 24-bit 5 x 3 one
    // pixel; 1-bit 40 x 9 rect 3,2-29,8; a rectangle given right to left.
    tripSeed("rgb8_10x6", TRIP_DEPTH_8, 10, 6, 2, 1, 6, 3);
    tripSeed("rgb24_one_pixel", TRIP_DEPTH_24, 5, 3, 4, 2, 4, 2);
    tripSeed("rgb1_40x9", TRIP_DEPTH_1, 40, 9, 3, 2, 29, 8, 0, 5, 1);
    tripSeed("rgb8_reversed", TRIP_DEPTH_8, 13, 7, 12, 6, 0, 0);
    tripSeed("rgb1_one_column", TRIP_DEPTH_1, 16, 3, 9, 0, 9, 2);
    tripSeed("rgb24_topdown", TRIP_DEPTH_24 | TRIP_SOURCE_TOP_DOWN | TRIP_TARGET_TOP_DOWN, 7, 5, 1, 1, 5, 4);
    tripSeed("rgb8_cancel_2", TRIP_DEPTH_8 | TRIP_CANCEL, 6, 5, 0, 0, 5, 4, 2);
    tripSeed("rgb24_wide_4048", TRIP_DEPTH_24 | TRIP_WIDE, 4048, 2, 0, 0, 4047, 1);
    tripSeed("rgb1_wide_32384", TRIP_DEPTH_1 | TRIP_WIDE, 32384, 2, 7, 0, 32383, 1);
    // Failed platform calls: the work buffer, the first placeholder, the
    // rows' write, the seek to the palette.
    tripSeed("fault_alloc_1", TRIP_DEPTH_8, 199, 40, 0, 0, 198, 39, 0, 0, 0, fault(FAULT_ALLOC, 1));
    tripSeed("fault_write_1", TRIP_DEPTH_8, 199, 40, 0, 0, 198, 39, 0, 0, 0, fault(FAULT_IO, 1));
    tripSeed("fault_write_4", TRIP_DEPTH_8, 199, 40, 0, 0, 198, 39, 0, 0, 0, fault(FAULT_IO, 4));
    tripSeed("fault_seek_2", TRIP_DEPTH_24, 60, 8, 0, 0, 59, 7, 0, 0, 0, fault(FAULT_SEEK, 2));
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_seeds OUTDIR\n");
        return 2;
    }
    outDir = argv[1];
    uncompressedSeeds();
    headerSeeds();
    rleSeeds();
    kindSeeds();
    roundTripSeeds();
    std::printf("make_seeds: %u files under %s\n", written, outDir.c_str());
    return 0;
}
