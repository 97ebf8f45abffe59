// SPDX-License-Identifier: MIT
// The sample host's commands, run as a user runs them: bmphost as a child
// process over files the fixture writer made. probe prints one line per file
// in order; copy gives a file that an independent decoder (stb_image) shows
// with the source's pixels, whole or cut to a rectangle, at the depth that
// holds the source (1 for 1-bit files, 8 for palette files, 24 for the rest)
// or at the one --depth asks for; blank fills every pixel and says with
// what; every failure names its code with its meaning on standard error
// (with the --depth that would work, or what bmphost finds itself when the
// module cannot open a file), exits 1, leaves OUT as it was (no file where
// there was none, the old bytes where there was one) and says so. What is
// not a regular file never reaches the module.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include "bmphost/bmphost_files.h"
#include "bmphost/host_process.h"
#include "support/read_model.h"
#include "support/temp_files.h"

namespace {

bool contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// A newline ends a line and does not open another: "a\nb\n" gives two lines, "a\n\nb" three with
// an empty one between. Text after the last newline counts as a line, so the number of lines can
// be held against the number of files probed.
std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> out;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        out.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

// Takes the bytes by value, so the caller's file stays as it was and can serve other rows. The
// offset must lie within the bytes.
fixture::Bytes withByte(fixture::Bytes b, size_t at, uint8_t v)
{
    b[at] = v;
    return b;
}

// ---- probe -------------------------------------------------------------

struct ProbeRow {
    std::string name;
    fixture::Bytes bytes;   // empty: the file is not created
    std::string wantLine;   // after "PATH: "
    std::vector<std::string> wantErr;  // on stderr about this file, each after "PATH: "; none for a good file
    bool folder = false;               // a folder is made at the path instead
};

// One probe run gets the good and the refused files together, so the test also shows that a
// refusal does not stop the files after it from being reported.
TEST(BmphostProbe, OneLinePerFileInOrderWithCodesInWords)
{
    TempDir dir;
    std::vector<ProbeRow> rows;
    for (const SampleFile& s : sampleFiles()) {
        // A top-down file is reported with its height as the header stores it, so topdown24.bmp
        // must show -23.
        const std::string height = std::to_string(s.topDown ? -SAMPLE_HEIGHT : SAMPLE_HEIGHT);
        rows.push_back({s.name, s.bytes,
                        "valid, width 37, height " + height + ", bits " + std::to_string(s.fileBits) + ", RESULT_OK",
                        {}});
    }
    const fixture::Bytes eight = fixture::simpleBmp(fixture::patternPicture(37, 23, 8), 8);
    // 30 bytes end just behind the bit count, which lies at offsets 28 and 29. Width, height and
    // depth are therefore there to be read, and the zeros wanted below show that nothing is
    // reported from a header that is cut short.
    fixture::Bytes shortHeader(eight.begin(), eight.begin() + 30);
    // Compression 1 is RLE8, which goes with 8 bits a pixel. The refusal wanted is for that
    // pairing with 4 bits; the pixel data is no more than an end-of-bitmap code.
    fixture::BmpFile rle8on4;
    rle8on4.width = 9;
    rle8on4.height = 5;
    rle8on4.bitCount = 4;
    rle8on4.compression = 1;
    rle8on4.palette = fixture::greyPalette(16);
    rle8on4.pixels = fixture::RleStream().endOfBitmap().bytes();
    // GETBITMAPVALID takes the first bytes of these two, GETBITMAPINFO
    // refuses them: never "valid".
    rows.push_back({"short-header.bmp", shortHeader, "refused, width 0, height 0, bits 0, ERR_BAD_FORMAT",
                    {"ERR_BAD_FORMAT (-527): this is not a BMP file with a complete header"}});
    rows.push_back({"text.txt", fixture::Bytes{'h', 'e', 'l', 'l', 'o', ',', ' ', 'w', 'o', 'r', 'l', 'd', '\n'},
                    "not a BMP, width 0, height 0, bits 0, ERR_BAD_FORMAT", {"ERR_BAD_FORMAT (-527)"}});
    // The two answers differ here: the fields and RESULT_OK are still printed, but the line opens
    // with "not a BMP". The one changed byte is in a reserved field, so the rest of the header
    // reads as in the 8-bit sample.
    rows.push_back({"reserved.bmp", withByte(eight, fixture::off::bfReserved1, 1),
                    "not a BMP, width 37, height 23, bits 8, RESULT_OK", {"GETBITMAPVALID does not take it"}});
    rows.push_back({"rle8-on-4bit.bmp", fixture::buildBmp(rle8on4),
                    "refused, width 9, height 5, bits 4, ERR_RLE_DEPTH_4",
                    {"ERR_RLE_DEPTH_4 (-528): the file declares RLE8 compression on a 4-bit image"}});
    rows.push_back({"missing.bmp", {}, "ERR_OPEN_FAILED, width 0, height 0, bits 0, ERR_OPEN_FAILED",
                    {"ERR_OPEN_FAILED (-504): the file could not be opened", "there is no file by that name"}});
    // The folder in this path is never made, so the explanation must name the missing folder, not
    // the missing file as in the row above.
    rows.push_back({"no-such-folder/a.bmp", {}, "ERR_OPEN_FAILED, width 0, height 0, bits 0, ERR_OPEN_FAILED",
                    {"ERR_OPEN_FAILED (-504)", "the folder " + dir.path("no-such-folder") + " does not exist"}});
    // This line has no sizes and no code, unlike the other rows: the path is turned down before
    // there is a module result to print.
    ProbeRow folder{"folder.bmp", {}, "not opened, a folder",
                    {"not opened: it is a folder, and bmphost reads regular files only"}};
    folder.folder = true;
    rows.push_back(folder);

    std::vector<std::string> args{"probe"};
    for (const ProbeRow& r : rows) {
        if (!r.bytes.empty()) writeFile(dir.path(r.name), r.bytes);
        if (r.folder) makeFolder(dir.path(r.name));
        // The arguments follow the order of the rows, which is what lets output line k be compared
        // with row k below.
        args.push_back(dir.path(r.name));
    }
    const HostRun run = runHost(args);
    SCOPED_TRACE(commandText(args) + "\nstdout:\n" + run.out + "stderr:\n" + run.err);
    EXPECT_EQ(run.exitCode, 1) << "a refused file makes probe exit 1";
    const std::vector<std::string> have = lines(run.out);
    // Fatal, because the loop below indexes the output lines by row and would run past their end
    // if there were fewer.
    ASSERT_EQ(have.size(), rows.size());
    for (size_t k = 0; k < rows.size(); ++k) {
        SCOPED_TRACE(rows[k].name);
        // The whole line must match on standard output, while standard error is searched for its
        // parts: a message there may go on after the words wanted, but must start with the file's
        // path.
        EXPECT_EQ(have[k], dir.path(rows[k].name) + ": " + rows[k].wantLine);
        for (const std::string& want : rows[k].wantErr)
            EXPECT_TRUE(contains(run.err, dir.path(rows[k].name) + ": " + want)) << "want on stderr: " << want;
        if (rows[k].wantErr.empty()) {
            // The search is for the full path, not the bare name: "4bit.bmp" is also the end of
            // "rle8-on-4bit.bmp", which does have a message.
            EXPECT_FALSE(contains(run.err, dir.path(rows[k].name))) << "stderr speaks of a good file";
        }
        // "valid" stands only beside the code of a file both exports take.
        if (contains(have[k], ": valid,")) {
            EXPECT_TRUE(contains(have[k], ", RESULT_OK")) << have[k];
        }
    }

    // Good files alone: exit 0 and nothing on stderr.
    const HostRun good = runHost({"probe", dir.path("8bit.bmp"), dir.path("rle4.bmp")});
    // The run above has to exit 1 for its refused files, so the exit code of 0 needs a run of its
    // own.
    EXPECT_EQ(good.exitCode, 0) << good.err;
    EXPECT_EQ(good.err, "");
}

// ---- copy --------------------------------------------------------------

struct CopyShape {
    std::string name;
    // When false, no --rect is passed and the edges below serve the check alone.
    bool rect;
    uint16_t left, top, right, bottom;   // as given on the command line
};

// Each sample is copied in each of the shapes, and the pixels are compared with the picture the
// sample was built from.
TEST(BmphostCopy, CopiesMatchTheSourceThroughAnIndependentDecoder)
{
    // Edges are inclusive, so 0,0,36,22 is the whole 37 x 23 picture. The backwards one means
    // columns 9 to 35 and rows 1 to 22. Left columns 3, 9 and 36 are not multiples of 8, so at 1
    // bit these rectangles start inside a byte. The single pixel is the top right corner, where
    // swapped or flipped axes would show.
    const std::vector<CopyShape> shapes{
        {"whole image", false, 0, 0, 36, 22},
        {"rectangle", true, 3, 2, 30, 19},
        {"rectangle given backwards", true, 35, 22, 9, 1},
        {"one pixel", true, 36, 0, 36, 0},
    };
    TempDir dir;
    for (const SampleFile& s : sampleFiles()) {
        writeFile(dir.path(s.name), s.bytes);
        for (const CopyShape& shape : shapes) {
            // Some shape names hold spaces, so OUT does too and must still reach the child as one
            // argument.
            const std::string out = dir.path("copy-" + shape.name + "-" + s.name);
            std::vector<std::string> args{"copy", dir.path(s.name), out};
            if (shape.rect)
                args.push_back("--rect"), args.push_back(std::to_string(shape.left) + "," + std::to_string(shape.top) +
                                                          "," + std::to_string(shape.right) + "," +
                                                          std::to_string(shape.bottom));
            const HostRun run = runHost(args);
            SCOPED_TRACE(commandText(args) + "\nstdout:\n" + run.out + "stderr:\n" + run.err);
            ASSERT_EQ(run.exitCode, 0);
            EXPECT_TRUE(contains(run.out, "copied ")) << "the summary line";

            // The command line may give the edges in either order; the check needs them sorted. 35
            // and 9 become left 9 and right 35.
            const uint16_t l = std::min(shape.left, shape.right), r = std::max(shape.left, shape.right);
            const uint16_t t = std::min(shape.top, shape.bottom), b = std::max(shape.top, shape.bottom);
            const fixture::Bytes file = readFile(out);
            // The bit count is read straight from the bytes next, so a file shorter than its 54
            // header bytes must end the test here.
            ASSERT_GE(file.size(), 54u);
            // Read from the header because the decoder hands back RGB whatever the depth: a copy
            // at a wrong depth could still show the right colours.
            EXPECT_EQ(fixture::getLE16(file, fixture::off::biBitCount), s.copyBits) << "the copy's depth";
            int w = 0, h = 0;
            std::string why;
            const std::vector<uint8_t> rgb = decodeRgb(file, w, h, why);
            ASSERT_FALSE(rgb.empty()) << "stb_image: " << why;
            // Both edges belong to the rectangle, hence the 1: columns 3 to 30 make 28 pixels,
            // rows 2 to 19 make 18.
            ASSERT_EQ(w, r - l + 1);
            ASSERT_EQ(h, b - t + 1);
            // Counts wrong pixels and ends both loops at the third, so that a copy that is wrong
            // throughout does not bury the report.
            int bad = 0;
            for (int y = 0; y < h && bad < 3; ++y) {
                for (int x = 0; x < w && bad < 3; ++x) {
                    uint8_t want[3];
                    // The copy's pixel 0,0 is the rectangle's top left corner in the source.
                    // Decoded rows and the picture's rows both run from the top, so y needs no
                    // turning, for bottom-up files either.
                    sampleRgb(s, l + x, t + y, want);
                    // Decoded pixels are three bytes each with no padding between rows: in a copy
                    // 28 wide, pixel 2,1 starts at (28 + 2) * 3 = 90.
                    const uint8_t* have = &rgb[(size_t(y) * size_t(w) + size_t(x)) * 3];
                    if (have[0] != want[0] || have[1] != want[1] || have[2] != want[2]) {
                        ++bad;
                        ADD_FAILURE() << "copy pixel " << x << "," << y << ": have " << int(have[0]) << " "
                                      << int(have[1]) << " " << int(have[2]) << ", want " << int(want[0]) << " "
                                      << int(want[1]) << " " << int(want[2]);
                    }
                }
            }
        }
    }
}

// Files of every kind the module reads, copied at the depth that holds them
// and at every other depth --depth may ask for: the copy's depth is the one
// chosen, and its colours (through stb_image) are the read model's colours
// of the source.
TEST(BmphostCopy, EveryKindAtItsOwnDepthAndAtForcedOnes)
{
    struct Row {
        std::string name;
        fixture::BmpFile file;
        // The depth the copy must have when no --depth is given.
        uint16_t ownDepth;
        // Depths asked for with --depth besides that. Empty for the 16- and 32-bit files, whose
        // own depth is already 24.
        std::vector<uint16_t> forced;
    };
    // The channels of an entry follow different rules, so a swapped channel or a wrong index
    // changes the colour. The casts keep the low byte, and as 37 is odd, k * 37 still gives 256
    // different bytes for the 256 entries.
    auto palette = [](uint32_t n) {
        std::vector<fixture::Colour> out;
        for (uint32_t k = 0; k < n; ++k) out.push_back({uint8_t(k * 37), uint8_t(200 - k), uint8_t(k * 11 + 3), 0});
        return out;
    };
    // Width 13 makes rows awkward on purpose of the check: 13, 26 and 52 bits at 1, 2 and 4 bits
    // end inside a byte, and 13 bytes at 8 bits need padding to 16. Above 8 bits there is no
    // palette and the pattern is made with 32-bit values.
    auto file = [&](uint16_t bits, uint32_t compression, std::vector<uint32_t> masks = {}) {
        fixture::BmpFile f;
        f.width = 13;
        f.height = 5;
        f.bitCount = bits;
        f.compression = compression;
        f.masks = masks;
        if (bits <= 8) f.palette = palette(1u << bits);
        const fixture::Picture pic = fixture::patternPicture(13, 5, bits <= 8 ? bits : 32, bits);
        f.pixels = fixture::packRows(pic, bits);
        return f;
    };
    // From the bottom: row 0 is all 4. Row 1 gets two pixels of 9, then the delta goes five right
    // and two up, to column 7 of row 3, where three pixels of 7 follow. Row 4 is all 1. The rest
    // of rows 1 and 3 and the whole of row 2 get no code, and the read model says what they must
    // show.
    fixture::BmpFile rleDelta = file(8, 1);
    rleDelta.pixels = fixture::RleStream()
                          .run(13, 4).endOfLine()
                          .run(2, 9).delta(5, 2).run(3, 7).endOfLine()
                          .run(13, 1).endOfBitmap()
                          .bytes();
    // A 2-bit or 4-bit file has 8 as its own depth, and only the 1-bit file stays below that.
    // Compression 3 means that the header's channel masks, here 5-6-5, describe the pixels.
    const std::vector<Row> rows{
        {"1-bit", file(1, 0), 1, {8, 24}},
        {"2-bit", file(2, 0), 8, {24}},
        {"4-bit", file(4, 0), 8, {24}},
        {"8-bit", file(8, 0), 8, {24}},
        {"RLE8 with a delta", rleDelta, 8, {24}},
        {"16-bit 5-6-5", file(16, 3, {0xF800, 0x07E0, 0x001F}), 24, {}},
        {"32-bit", file(32, 0), 24, {}},
    };
    TempDir dir;
    for (const Row& row : rows) {
        const fixture::Bytes bytes = fixture::buildBmp(row.file);
        // The file name takes the row's index, found from the row's address. This works because
        // the loop variable is a reference into rows; a copy of the row would have no place in it.
        const std::string in = dir.path("in-" + std::to_string(&row - rows.data()) + ".bmp");
        writeFile(in, bytes);
        // The model is asked once, for 24 bits, and its colours serve all depths below: the copies
        // are compared after decoding to RGB, so a copy at 1 or 8 bits must carry the right
        // palette as well as the right indices.
        const readmodel::Expected e = readmodel::expectRead(bytes, 24);
        ASSERT_TRUE(e.decided && e.result == 0) << row.name;
        // 0 stands for a run without --depth. The 1-bit file is thus copied three times, and its
        // copies must have 1, 8 and 24 bits.
        std::vector<uint16_t> depths{0};
        depths.insert(depths.end(), row.forced.begin(), row.forced.end());
        for (uint16_t depth : depths) {
            const std::string out = dir.path("out.bmp");
            std::vector<std::string> args{"copy", in, out};
            if (depth != 0) args.push_back("--depth"), args.push_back(std::to_string(depth));
            const HostRun run = runHost(args);
            SCOPED_TRACE(row.name + ": " + commandText(args) + "\nstdout:\n" + run.out + "stderr:\n" + run.err);
            ASSERT_EQ(run.exitCode, 0);
            const fixture::Bytes copy = readFile(out);
            ASSERT_GE(copy.size(), 54u);
            EXPECT_EQ(fixture::getLE16(copy, fixture::off::biBitCount), depth != 0 ? depth : row.ownDepth);
            int w = 0, h = 0;
            std::string why;
            const std::vector<uint8_t> rgb = decodeRgb(copy, w, h, why);
            ASSERT_FALSE(rgb.empty()) << "stb_image: " << why;
            ASSERT_EQ(w, 13);
            ASSERT_EQ(h, 5);
            for (int y = 0; y < h; ++y) {
                for (int x = 0; x < w; ++x) {
                    // The expected colour is packed with red in bits 16 to 23, green in 8 to 15
                    // and blue lowest, while the decoder's bytes come red first.
                    const uint32_t v = uint32_t(e.at(x, y));
                    const uint8_t* have = &rgb[(size_t(y) * size_t(w) + size_t(x)) * 3];
                    ASSERT_EQ(have[0], uint8_t(v >> 16)) << "red at " << x << "," << y;
                    ASSERT_EQ(have[1], uint8_t(v >> 8)) << "green at " << x << "," << y;
                    ASSERT_EQ(have[2], uint8_t(v)) << "blue at " << x << "," << y;
                }
            }
            // The depths share one output path. Removing the copy makes sure that the next run is
            // judged by a file it wrote itself, not by the one before.
            std::remove(out.c_str());
        }
    }
}

// One copy that must fail. The test runs it both without an old file at OUT and over one, except
// where a flag below rules one of the two out.
struct FailureRow {
    std::string name;
    fixture::Bytes input;             // empty: IN does not exist
    std::vector<std::string> extra;   // after IN OUT
    bool outInMissingFolder;
    bool outReadOnly;                 // run only with an old, read-only OUT
    std::vector<std::string> wantErr;  // each on stderr
};

// What a failed copy or blank must leave at OUT, and say of it: the old
// bytes, or no file. Beside OUT and IN the folder holds nothing.
void expectOutAsItWas(const TempDir& dir, const std::string& out, const fixture::Bytes* old, const HostRun& run,
                      std::vector<std::string> others)
{
    // A null pointer means that there was no file at OUT before the run, so there must be none
    // after it.
    if (old) {
        EXPECT_TRUE(readFile(out) == *old) << "the old file at OUT changed";
        EXPECT_TRUE(contains(run.err, out + ": the file there was left as it was\n"));
        // The folder listing holds bare names, so the part after the last separator is added. With
        // no separator, npos + 1 wraps to 0 and the whole string is taken.
        others.push_back(out.substr(out.find_last_of("/\\") + 1));
    } else {
        EXPECT_FALSE(fileExists(out)) << "an output file was left";
        EXPECT_TRUE(contains(run.err, out + ": no file was made\n"));
    }
    // The lists are compared element by element, so the expected names are put in order first. The
    // vector came by value; the caller's is not touched.
    std::sort(others.begin(), others.end());
    // An exact list, so a temporary file left behind fails the test even when OUT itself is as it
    // was.
    EXPECT_EQ(dir.names(), others) << "files left beside OUT";
}

// Eight of the ten rows run twice and the two with a flag once, 18 runs in all, each in a folder
// of its own. They cover failures of the read and of the write.
TEST(BmphostCopy, FailuresNameTheCodeAndLeaveOutAsItWas)
{
    const fixture::Picture pic = fixture::patternPicture(37, 23, 8);
    fixture::BmpFile badRle;
    badRle.width = 37;
    badRle.height = 23;
    badRle.bitCount = 8;
    badRle.compression = 1;
    badRle.palette = fixture::greyPalette(256);
    badRle.pixels = fixture::RleStream().run(200, 7).endOfLine().endOfBitmap().bytes();   // 200 > 37 pixels
    fixture::BmpFile sixteen;
    sixteen.width = 37;
    sixteen.height = 23;
    sixteen.bitCount = 16;
    sixteen.pixels = fixture::packRows(fixture::patternPicture(37, 23, 16), 16);
    // The bit count alone changes, and the pixel rows stay those of the 16-bit file: the answer
    // wanted is about the depth.
    fixture::BmpFile twelve = sixteen;
    twelve.bitCount = 12;
    fixture::BmpFile twoBit;
    twoBit.width = 37;
    twoBit.height = 23;
    twoBit.bitCount = 2;
    twoBit.palette = fixture::greyPalette(4);
    twoBit.pixels = fixture::packRows(fixture::patternPicture(37, 23, 2), 2);
    const fixture::Bytes good = fixture::simpleBmp(pic, 8);
    // A 3 x 2 picture at 24 bits, unlike the inputs in size and depth, so that a copy written over
    // it could not pass for the old file.
    const fixture::Bytes old = fixture::simpleBmp(fixture::patternPicture(3, 2, 24), 24);

    // The rectangles each go one past an inclusive edge: the last column is 36 and the last row
    // 22. Their message says "write failed", as the input reads well and the rectangle is first
    // refused when the copy is written. The depth rows also want the hint that names the depths
    // that would work.
    const std::vector<FailureRow> rows{
        {"malformed RLE data", fixture::buildBmp(badRle), {}, false, false,
         {"read failed: ERR_BAD_COMPRESSION (-509): the RLE data is malformed"}},
        {"12-bit file", fixture::buildBmp(twelve), {}, false, false,
         {"read failed: ERR_BAD_DEPTH (-516)", "in.bmp: no --depth reads a file of 12 bits: the module reads "
                                               "files of 1, 2, 4, 8, 16, 24, 32 and 64 bits\n"}},
        {"16-bit file into an 8-bit image", fixture::buildBmp(sixteen), {"--depth", "8"}, false, false,
         {"read failed: ERR_BAD_DEPTH (-516)",
          "in.bmp: a file of 16 bits reads with --depth 24, or with no --depth\n"}},
        {"2-bit file into a 1-bit image", fixture::buildBmp(twoBit), {"--depth", "1"}, false, false,
         {"read failed: ERR_BAD_DEPTH (-516)",
          "in.bmp: a file of 2 bits reads with --depth 8 or 24, or with no --depth\n"}},
        {"not a BMP", fixture::Bytes(100, 'x'), {}, false, false, {"ERR_BAD_FORMAT (-527)"}},
        {"missing input", {}, {}, false, false,
         {"ERR_OPEN_FAILED (-504): the file could not be opened", "in.bmp: there is no file by that name\n"}},
        {"rectangle past the right edge", good, {"--rect", "0,0,37,5"}, false, false,
         {"write failed: ERR_BAD_REGION (-501): the rectangle does not fit the image"}},
        {"rectangle past the bottom", good, {"--rect", "0,0,5,23"}, false, false,
         {"write failed: ERR_BAD_REGION (-501)"}},
        {"output folder missing", good, {}, true, false,
         {"write failed: ERR_OPEN_FAILED (-504)", "out.bmp: the folder ", "no-such-folder does not exist\n"}},
        {"output read-only", good, {}, false, true,
         {"write failed: ERR_OPEN_FAILED (-504)", "out.bmp: the file there is read-only\n"}},
    };
    for (const FailureRow& row : rows) {
        for (const bool outBefore : {false, true}) {
            // A missing folder can hold no old file, and a read-only OUT has to exist before it
            // can be read-only.
            if ((row.outInMissingFolder && outBefore) || (row.outReadOnly && !outBefore)) continue;
            // A new folder for each run, since expectOutAsItWas checks the full list of names and
            // would trip over the files of an earlier run.
            TempDir dir;
            const std::string in = dir.path("in.bmp");
            const std::string out =
                row.outInMissingFolder ? dir.path("no-such-folder/out.bmp") : dir.path("out.bmp");
            if (!row.input.empty()) writeFile(in, row.input);
            if (outBefore) writeFile(out, old);
            // Comes after the old bytes are written, which a read-only file would refuse.
            if (row.outReadOnly) makeReadOnly(out);
            std::vector<std::string> args{"copy", in, out};
            args.insert(args.end(), row.extra.begin(), row.extra.end());
            const HostRun run = runHost(args);
            SCOPED_TRACE(row.name + (outBefore ? ", over an old file" : "") + ": " + commandText(args) +
                         "\nstdout:\n" + run.out + "stderr:\n" + run.err);
            EXPECT_EQ(run.exitCode, 1);
            for (const std::string& want : row.wantErr)
                EXPECT_TRUE(contains(run.err, want)) << "want on stderr: " << want;
            // The input is expected beside OUT only where it was created; in the missing-input row
            // the list starts empty.
            expectOutAsItWas(dir, out, outBefore ? &old : nullptr, run,
                             row.input.empty() ? std::vector<std::string>{} : std::vector<std::string>{"in.bmp"});
            EXPECT_EQ(run.out, "") << "no summary for a failed copy";
        }
    }
}

// ---- blank -------------------------------------------------------------

struct BlankRow {
    // Depth and value are kept as text because they go to the command line as they stand, and the
    // report repeats a value such as 0x10 in the form it was given.
    std::string depth;
    std::string value;
    uint32_t used;     // the value the pixels get, as the report gives it
    std::string from;  // the report's words after it, when used is not the value given
};

// The report names the value the pixels got, and every pixel of the file
// shows that value: the grey palette's entry, or at 1 bit black or white.
TEST(BmphostBlank, FillsEveryPixelAndWrites)
{
    const std::vector<BlankRow> rows{
        {"1", "1", 1, ""},                             // the lowest bit: the palette's white
        {"1", "0x10", 0, ", the lowest bit of 0x10"},  // an even value clears 1-bit pixels
        {"1", "2", 0, ", the lowest bit of 2"},
        {"1", "3", 1, ", the lowest bit of 3"},
        {"8", "200", 200, ""},                                 // the grey palette's entry 200
        {"8", "0x10005", 5, ", the low 16 bits of 0x10005"},   // only the low 16 bits count
        {"24", "128", 128, ""},                                // every byte of a 24-bit pixel
        {"24", "-65408", 128, ", the low 16 bits of -65408"},  // 0xFFFF0080
    };
    TempDir dir;
    for (const BlankRow& row : rows) {
        // Depth and value together name the file, so no row reads a picture that another one
        // wrote.
        const std::string out = dir.path("blank-" + row.depth + "-" + row.value + ".bmp");
        // At a width of 45, 1-bit rows end inside a byte and 24-bit rows of 135 bytes need a
        // padding byte, so the fill is also checked at the end of such rows.
        const std::vector<std::string> args{"blank", out, "45", "17", "--depth", row.depth, "--value", row.value};
        const HostRun run = runHost(args);
        SCOPED_TRACE(commandText(args) + "\nstdout:\n" + run.out + "stderr:\n" + run.err);
        ASSERT_EQ(run.exitCode, 0);
        EXPECT_EQ(run.out, "wrote " + out + ": 45 x 17 pixels at " + row.depth + " bits, filled with " +
                               std::to_string(row.used) + row.from + "\n");
        // The grey that the decoder must show: at 1 bit the index picks black or white, so 1
        // becomes 255. At 8 bits entry 200 is grey 200, and at 24 bits the value is each of the
        // three colour bytes.
        const uint8_t wantGrey = uint8_t(row.depth == "1" ? row.used * 255 : row.used);
        const fixture::Bytes file = readFile(out);
        ASSERT_GE(file.size(), 54u);
        EXPECT_EQ(fixture::getLE16(file, fixture::off::biBitCount), uint16_t(std::stoi(row.depth)));
        int w = 0, h = 0;
        std::string why;
        const std::vector<uint8_t> rgb = decodeRgb(file, w, h, why);
        ASSERT_FALSE(rgb.empty()) << "stb_image: " << why;
        EXPECT_EQ(w, 45);
        EXPECT_EQ(h, 17);
        // The size stands for "no wrong byte found". The loop stops at the first byte that
        // differs, and its index then makes the comparison below fail and appears in the message.
        size_t bad = rgb.size();
        for (size_t k = 0; k < rgb.size() && bad == rgb.size(); ++k)
            if (rgb[k] != wantGrey) bad = k;
        EXPECT_EQ(bad, rgb.size()) << "byte " << bad << " of the decoded pixels is " << int(rgb[bad % rgb.size()])
                                   << ", want " << int(wantGrey);
    }
}

// Bad arguments must fail at the fill, and a read-only OUT at the write that follows a good fill.
// In both cases nothing is printed on standard output.
TEST(BmphostBlank, FailuresNameTheCodeAndLeaveOutAsItWas)
{
    struct Row {
        std::vector<std::string> args;   // after OUT
        bool oldReadOnlyOut;             // OUT an old, read-only file; else no file
        std::vector<std::string> wantErr;
    };
    // The value 256 is refused at 1 bit too, though its lowest bit is 0: the range is held against
    // the whole value, not against the bit that would be used. -1 keeps 65535 in its low 16 bits,
    // also past 255. In FillsEveryPixelAndWrites, 0x10005 passes because its low 16 bits are 5.
    const std::vector<Row> rows{
        {{"45", "17", "--depth", "8", "--value", "256"}, false,
         {"fill failed: ERR_BAD_FILL_VALUE (-505): the fill value is outside 0..255"}},
        {{"45", "17", "--depth", "1", "--value", "256"}, false, {"fill failed: ERR_BAD_FILL_VALUE (-505)"}},
        {{"45", "17", "--depth", "8", "--value", "-1"}, false, {"ERR_BAD_FILL_VALUE (-505)"}},
        {{"45", "17", "--depth", "4"}, false,
         {"fill failed: ERR_BAD_DEPTH (-516)", "out.bmp: blank makes images of --depth 1, 8 or 24\n"}},
        {{"4049", "2", "--depth", "8"}, false, {"fill failed: ERR_BAD_REGION (-501)"}},   // past the width limit
        {{"45", "17", "--depth", "8"}, true,
         {"write failed: ERR_OPEN_FAILED (-504)", "out.bmp: the file there is read-only\n"}},
    };
    const fixture::Bytes old = fixture::simpleBmp(fixture::patternPicture(3, 2, 24), 24);
    for (const Row& row : rows) {
        TempDir dir;
        const std::string out = dir.path("out.bmp");
        if (row.oldReadOnlyOut) {
            writeFile(out, old);
            makeReadOnly(out);
        }
        std::vector<std::string> args{"blank", out};
        args.insert(args.end(), row.args.begin(), row.args.end());
        const HostRun run = runHost(args);
        SCOPED_TRACE(commandText(args) + "\nstdout:\n" + run.out + "stderr:\n" + run.err);
        EXPECT_EQ(run.exitCode, 1);
        for (const std::string& want : row.wantErr) EXPECT_TRUE(contains(run.err, want)) << "want on stderr: " << want;
        EXPECT_EQ(run.out, "") << "no report of a fill that was not written";
        // A blank has no input file, so the folder must end up empty, or holding the old OUT
        // alone.
        expectOutAsItWas(dir, out, row.oldReadOnlyOut ? &old : nullptr, run, {});
    }
}

}  // namespace
