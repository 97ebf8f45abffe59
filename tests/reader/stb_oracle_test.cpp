// SPDX-License-Identifier: MIT
// READBITMAP against an independent decoder: stb_image (Debian's
// libstb-dev) decodes the same generated uncompressed files, and the colours
// our reader delivers (pixels mapped through the palette it delivers) must
// equal stb's, at every width up to 33 and some wider ones, for 1-, 4-, 8-
// and 24-bit files, core and info headers (the smallest core-header files
// shorter than 54 bytes), bottom-up and top-down rows; and
// palette files expanded into 24-bit images. For 16- and 32-bit files stb
// fixes where every pixel's channels come from: it widens a channel by
// repeating its bits, which is off by one from our rounding for some values
// of 5- and 6-bit channels, so our colours lie within one of stb's and equal
// the read model's exactly.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "support/bmp_fixture.h"
#include "support/codes.h"
#include "support/file_record.h"
#include "support/host_image.h"
#include "support/module_loader.h"
#include "support/read_model.h"
#include "support/temp_files.h"

#include "support/stb_oracle.h"

namespace {

using fixture::Bytes;
using fixture::Picture;

// Distinct, non-grey colours, so that a swapped channel or a wrong index
// shows.
std::vector<fixture::Colour> colourPalette(uint32_t count, uint32_t seed)
{
    std::vector<fixture::Colour> out;
    // The + 1 keeps seed 0 from giving state 0, which the xorshift steps below could never leave.
    // The same seed gives the same palette again.
    uint32_t s = seed * 2654435761u + 1;
    for (uint32_t k = 0; k < count; ++k) {
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
        // The third byte is the index itself, so entries differ from one another for up to 256 of
        // them, whatever the generator yields; the largest palette asked for here is 1 << 8.
        out.push_back({uint8_t(s), uint8_t(s >> 8), uint8_t(k), uint8_t(s >> 24)});
    }
    return out;
}

// Red first, the order of the bytes stb_image returns, so its pixels can be copied in without
// swapping.
struct Rgb {
    uint8_t r, g, b;
    bool operator==(const Rgb& o) const { return r == o.r && g == o.g && b == o.b; }
};

std::string rgbText(const Rgb& c)
{
    // The text takes 7 characters and the terminator, so 16 bytes leave room to spare.
    char buf[16];
    std::snprintf(buf, sizeof buf, "#%02X%02X%02X", c.r, c.g, c.b);
    return buf;
}

// The colour our read delivered at (x, y): 24-bit pixels are B, G, R bytes;
// palette indices go through the palette READBITMAP delivered.
Rgb deliveredColour(const HostImage& image, uint32_t x, uint32_t y)
{
    // For a 24-bit image the value holds blue in its low byte and red in bits 16 to 23: 0x123456
    // is red 0x12, green 0x34, blue 0x56. For the shallower images it is a palette index.
    const uint32_t v = image.pixel(x, y);
    if (image.bitCount() == 24) return {uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
    // Palette entries are 4 bytes, stored blue, green, red and one byte unused here; index 3
    // starts at byte 12, with its red at byte 14.
    const uint8_t* entry = image.desc.palette + size_t(v) * 4;
    return {entry[2], entry[1], entry[0]};
}

TEST(StbOracle, UncompressedFilesDecodeToStbsColours)
{
    const ModuleExports& m = loadedModule();
    ASSERT_NE(m.READBITMAP, nullptr);
    std::vector<int32_t> widths;
    // This run passes through each possible row padding at every depth tested, and through the
    // point where a 1-bit row outgrows its first 4 bytes: 32 pixels fill them, 33 need 8.
    for (int32_t w = 1; w <= 33; ++w) widths.push_back(w);
    for (int32_t w : {63, 64, 65, 127, 257, 1000}) widths.push_back(w);

    TempDir dir;
    // One path serves all cases; the file is written anew before each read.
    const std::string path = dir.path("oracle.bmp");
    for (uint16_t depth : {uint16_t(1), uint16_t(4), uint16_t(8), uint16_t(24)}) {
        for (int32_t w : widths) {
            for (int32_t h : {1, 2, 5}) {
                for (bool topDown : {false, true}) {
                    for (bool core : {false, true}) {
                        if (topDown && core) continue;   // a core header's height has no sign
                        SCOPED_TRACE(std::to_string(depth) + "-bit, " + std::to_string(w) + " x " +
                                     std::to_string(h) + (topDown ? ", top-down" : ", bottom-up") +
                                     (core ? ", core header" : ", info header"));
                        // The seed leaves out topDown and core, so the same picture and palette
                        // are packed in all three forms of a case and must come out with the same
                        // colours.
                        const uint32_t seed = uint32_t(w * 31 + h * 7 + depth);
                        const Picture pic = fixture::patternPicture(w, h, depth, seed);
                        fixture::BmpFile f;
                        f.headerSize = core ? 12 : 40;
                        f.width = w;
                        // A negative height marks top-down rows. packRows gets the same flag
                        // below; if the two disagreed, the picture would come out upside down.
                        f.height = topDown ? -h : h;
                        f.bitCount = depth;
                        // A full table of 2, 16 or 256 entries, so no index a pixel can hold falls
                        // outside it.
                        if (depth <= 8) f.palette = colourPalette(1u << depth, seed);
                        f.pixels = fixture::packRows(pic, depth, topDown);
                        // stb_image counts a core header's colour table as
                        // (bfOffBits - 38) / 3 entries; 12 bytes between the
                        // table and the pixels make its count the file's.
                        if (core && depth <= 8) f.gap = Bytes(12, 0);
                        // Worked for an 8-bit core file: 14 + 12 + 256 * 3 bytes and the gap of 12
                        // put the pixels at 806, and (806 - 38) / 3 is 256. Without the gap they
                        // would start at 794 and stb would count 252 entries.
                        const Bytes file = fixture::buildBmp(f);

                        int sx = 0, sy = 0, comp = 0;
                        // The last argument asks for 3 channels whatever the file holds; comp
                        // receives the file's own count and is not used. The result is a heap
                        // block of tightly packed R, G, B rows, top row first for both row orders,
                        // to be released with stbi_image_free.
                        stbi_uc* rgb = stbi_load_from_memory(file.data(), int(file.size()), &sx, &sy, &comp, 3);
                        ASSERT_NE(rgb, nullptr) << stbi_failure_reason();
                        ASSERT_EQ(sx, w);
                        ASSERT_EQ(sy, h);

                        writeFile(path, file);
                        FileRecordBlock record(path);
                        // A 4-bit file is read into an 8-bit image, so its indices arrive one to a
                        // byte; the other depths are read into an image of their own depth.
                        HostImage have(w, h, depth == 4 ? uint16_t(8) : depth);
                        const int32_t result = m.READBITMAP(record.handle(), &have.desc, nullptr);
                        ASSERT_EQ(result, RESULT_OK) << codeText(result);
                        // The read must report the palette's size in the descriptor: 2, 16 or 256
                        // entries, and 0 for 24-bit files.
                        ASSERT_EQ(have.desc.paletteEntries, depth <= 8 ? int16_t(1 << depth) : int16_t(0));

                        for (int32_t y = 0; y < h; ++y) {
                            for (int32_t x = 0; x < w; ++x) {
                                // No row padding in stb's buffer: with w = 5, pixel (2, 1) starts
                                // at byte (1 * 5 + 2) * 3 = 21.
                                const stbi_uc* p = rgb + (size_t(y) * size_t(w) + size_t(x)) * 3;
                                const Rgb want{p[0], p[1], p[2]};
                                const Rgb got = deliveredColour(have, uint32_t(x), uint32_t(y));
                                if (!(got == want)) {
                                    // FAIL returns from the test at once, so the buffer has to be
                                    // released before it.
                                    stbi_image_free(rgb);
                                    FAIL() << "pixel (" << x << ", " << y << "): have " << rgbText(got)
                                           << ", stb decodes " << rgbText(want);
                                }
                            }
                        }
                        stbi_image_free(rgb);
                    }
                }
            }
        }
    }
}

// The indices are resolved by the reader here, not by the test: with a 24-bit image
// deliveredColour takes the pixel's own bytes and never looks at a delivered palette. An error in
// the expansion therefore cannot be hidden by a correct palette.
TEST(StbOracle, PaletteFilesExpandedIntoTwentyFourBitsDecodeToStbsColours)
{
    const ModuleExports& m = loadedModule();
    ASSERT_NE(m.READBITMAP, nullptr);
    TempDir dir;
    const std::string path = dir.path("oracle.bmp");
    for (uint16_t depth : {uint16_t(1), uint16_t(4), uint16_t(8)}) {
        // The widths lie on both sides of the byte limits of packed pixels: 7, 8 and 9 for 1-bit
        // rows, 1, 2 and 3 for 4-bit rows.
        for (int32_t w : {1, 2, 3, 7, 8, 9, 17, 33, 100}) {
            for (bool topDown : {false, true}) {
                SCOPED_TRACE(std::to_string(depth) + "-bit, " + std::to_string(w) + " wide" +
                             (topDown ? ", top-down" : ""));
                const uint32_t seed = uint32_t(w * 5 + depth);
                const Picture pic = fixture::patternPicture(w, 3, depth, seed);
                fixture::BmpFile f;
                f.width = w;
                // With three rows, a flipped row order moves the first and last rows and leaves
                // only the middle one in place.
                f.height = topDown ? -3 : 3;
                f.bitCount = depth;
                f.palette = colourPalette(1u << depth, seed);
                f.pixels = fixture::packRows(pic, depth, topDown);
                const Bytes file = fixture::buildBmp(f);
                int sx = 0, sy = 0, comp = 0;
                stbi_uc* rgb = stbi_load_from_memory(file.data(), int(file.size()), &sx, &sy, &comp, 3);
                ASSERT_NE(rgb, nullptr) << stbi_failure_reason();
                writeFile(path, file);
                FileRecordBlock record(path);
                // The host is 24 bits deep for all three file depths; this alone is what asks for
                // expansion.
                HostImage have(w, 3, 24);
                ASSERT_EQ(m.READBITMAP(record.handle(), &have.desc, nullptr), RESULT_OK);
                for (int32_t y = 0; y < 3; ++y) {
                    for (int32_t x = 0; x < w; ++x) {
                        const stbi_uc* p = rgb + (size_t(y) * size_t(w) + size_t(x)) * 3;
                        const Rgb want{p[0], p[1], p[2]};
                        const Rgb got = deliveredColour(have, uint32_t(x), uint32_t(y));
                        if (!(got == want)) {
                            stbi_image_free(rgb);
                            FAIL() << "pixel (" << x << ", " << y << "): have " << rgbText(got) << ", stb decodes "
                                   << rgbText(want);
                        }
                    }
                }
                stbi_image_free(rgb);
            }
        }
    }
}

// Two references with different jobs: stb shows independently that the channels come from the
// right bits, with a tolerance of one, and the read model pins the exact rounding, which stb
// cannot.
TEST(StbOracle, DeepFilesWithinOneOfStbAndExactToTheModel)
{
    const ModuleExports& m = loadedModule();
    ASSERT_NE(m.READBITMAP, nullptr);
    struct Layout {
        const char* name;
        uint16_t bits;
        uint32_t compression;
        // Empty for the BI_RGB layouts, where the format itself fixes the channels: 5-5-5 at 16
        // bits and 8-8-8 at 32.
        std::vector<uint32_t> masks;   // red, green, blue
    };
    // stb reads channels of up to 8 bits and refuses three equal masks.
    const Layout layouts[] = {
        {"16-bit default 5-5-5", 16, BI_RGB, {}},
        {"16-bit 5-6-5", 16, BI_BITFIELDS, {0xF800, 0x07E0, 0x001F}},
        {"16-bit 5-5-5 in bit fields", 16, BI_BITFIELDS, {0x7C00, 0x03E0, 0x001F}},
        {"16-bit 4-4-4", 16, BI_BITFIELDS, {0x0F00, 0x00F0, 0x000F}},
        {"16-bit 3-3-2", 16, BI_BITFIELDS, {0x00E0, 0x001C, 0x0003}},
        {"32-bit default", 32, BI_RGB, {}},
        {"32-bit 8-8-8", 32, BI_BITFIELDS, {0x00FF0000, 0x0000FF00, 0x000000FF}},
        {"32-bit reversed", 32, BI_BITFIELDS, {0x000000FF, 0x0000FF00, 0x00FF0000}},
        {"32-bit high bytes", 32, BI_BITFIELDS, {0xFF000000, 0x00FF0000, 0x0000FF00}},
        {"32-bit 6-5-7", 32, BI_BITFIELDS, {0x003F0000, 0x00001F00, 0x0000007F}},
    };
    TempDir dir;
    const std::string path = dir.path("oracle.bmp");
    for (const Layout& l : layouts) {
        // With a 40-byte header the bit-field masks follow the header; the 56-, 108- and 124-byte
        // headers have room for them inside, so both places are read.
        for (uint32_t headerSize : {40u, 56u, 108u, 124u}) {
            // Odd widths matter at 16 bits, where 3 pixels take 6 bytes and the row is padded to
            // 8; 32-bit rows never need a pad.
            for (int32_t w : {1, 2, 3, 4, 5, 9, 33}) {
                for (bool topDown : {false, true}) {
                    SCOPED_TRACE(std::string(l.name) + ", " + std::to_string(headerSize) + "-byte header, " +
                                 std::to_string(w) + " wide" + (topDown ? ", top-down" : ""));
                    const int32_t h = 3;
                    // The picture is made 32 bits deep for both file depths, and packRows below
                    // packs it to the layout's own. The seed leaves out topDown, so both row
                    // orders carry the same picture.
                    const Picture pic = fixture::patternPicture(w, h, 32, uint32_t(w * 13 + headerSize + l.bits));
                    fixture::BmpFile f;
                    f.headerSize = headerSize;
                    f.width = w;
                    f.height = topDown ? -h : h;
                    f.bitCount = l.bits;
                    f.compression = l.compression;
                    f.masks = l.masks;
                    // stb takes a 56-byte header's masks from behind it; the
                    // same three there keep both readers on one layout.
                    if (headerSize == 56 && !l.masks.empty()) {
                        for (uint32_t mask : l.masks) {
                            // Low byte first, as BMP fields are stored: 0xF800 becomes 00 F8 00
                            // 00. The three masks add 12 bytes between header and pixels.
                            for (int b = 0; b < 4; ++b) f.gap.push_back(uint8_t(mask >> (8 * b)));
                        }
                    }
                    f.pixels = fixture::packRows(pic, l.bits, topDown);
                    const Bytes file = fixture::buildBmp(f);

                    int sx = 0, sy = 0, comp = 0;
                    stbi_uc* rgb = stbi_load_from_memory(file.data(), int(file.size()), &sx, &sy, &comp, 3);
                    ASSERT_NE(rgb, nullptr) << stbi_failure_reason();
                    // The model gets the very bytes written to disk and the host's depth of 24, so
                    // its pixels compare directly with the delivered ones.
                    const readmodel::Expected e = readmodel::expectRead(file, 24);
                    ASSERT_TRUE(e.decided);
                    writeFile(path, file);
                    FileRecordBlock record(path);
                    HostImage have(w, h, 24);
                    // A value the read cannot plausibly leave by itself: finding 0 afterwards
                    // proves that the read stored it, and not that the field was 0 all along.
                    have.desc.paletteEntries = 77;
                    const int32_t result = m.READBITMAP(record.handle(), &have.desc, nullptr);
                    ASSERT_EQ(result, RESULT_OK) << codeText(result);
                    EXPECT_EQ(have.desc.paletteEntries, 0);
                    // ADD_FAILURE does not return, so this flag ends both loops after the first
                    // bad pixel. The buffer is then released in one place, and the remaining
                    // layouts still run.
                    bool failed = false;
                    for (int32_t y = 0; y < h && !failed; ++y) {
                        for (int32_t x = 0; x < w && !failed; ++x) {
                            const stbi_uc* p = rgb + (size_t(y) * size_t(w) + size_t(x)) * 3;
                            const Rgb stb{p[0], p[1], p[2]};
                            const Rgb got = deliveredColour(have, uint32_t(x), uint32_t(y));
                            // The model's pixel has blue in the low byte, like the 24-bit value
                            // deliveredColour takes apart.
                            const uint32_t v = uint32_t(e.at(x, y));
                            const Rgb model{uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
                            // The larger value comes first, so the difference is never negative. A
                            // 5-bit channel of 3 shows the need for it: repeating its bits gives
                            // 24, while 3 * 255 / 31 is 24.7 and rounds to 25.
                            auto withinOne = [](uint8_t a, uint8_t b) { return (a > b ? a - b : b - a) <= 1; };
                            // The match with the model must be exact; only the comparison with stb
                            // is allowed the difference of one, and that per channel.
                            if (!(got == model) || !withinOne(got.r, stb.r) || !withinOne(got.g, stb.g) ||
                                !withinOne(got.b, stb.b)) {
                                ADD_FAILURE() << "pixel (" << x << ", " << y << "): have " << rgbText(got)
                                              << ", the model " << rgbText(model) << ", stb " << rgbText(stb);
                                failed = true;
                            }
                        }
                    }
                    stbi_image_free(rgb);
                }
            }
        }
    }
}

}  // namespace
