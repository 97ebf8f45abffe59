// READBITMAP against an independent decoder: stb_image (Debian's
// libstb-dev) decodes the same generated uncompressed files, and the colours
// our reader delivers (pixels mapped through the palette it delivers) must
// equal stb's, at every width up to 33 and some wider ones, for 1-, 4-, 8-
// and 24-bit files, core and info headers, bottom-up and top-down rows.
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
    uint32_t s = seed * 2654435761u + 1;
    for (uint32_t k = 0; k < count; ++k) {
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
        out.push_back({uint8_t(s), uint8_t(s >> 8), uint8_t(k), uint8_t(s >> 24)});
    }
    return out;
}

struct Rgb {
    uint8_t r, g, b;
    bool operator==(const Rgb& o) const { return r == o.r && g == o.g && b == o.b; }
};

std::string rgbText(const Rgb& c)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "#%02X%02X%02X", c.r, c.g, c.b);
    return buf;
}

// The colour our read delivered at (x, y): 24-bit pixels are B, G, R bytes;
// palette indices go through the palette READBITMAP delivered.
Rgb deliveredColour(const HostImage& image, uint32_t x, uint32_t y)
{
    const uint32_t v = image.pixel(x, y);
    if (image.bitCount() == 24) return {uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
    const uint8_t* entry = image.desc.palette + size_t(v) * 4;
    return {entry[2], entry[1], entry[0]};
}

TEST(StbOracle, UncompressedFilesDecodeToStbsColours)
{
    const ModuleExports& m = loadedModule();
    ASSERT_NE(m.READBITMAP, nullptr);
    std::vector<int32_t> widths;
    for (int32_t w = 1; w <= 33; ++w) widths.push_back(w);
    for (int32_t w : {63, 64, 65, 127, 257, 1000}) widths.push_back(w);

    TempDir dir;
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
                        const uint32_t seed = uint32_t(w * 31 + h * 7 + depth);
                        const Picture pic = fixture::patternPicture(w, h, depth, seed);
                        fixture::BmpFile f;
                        f.headerSize = core ? 12 : 40;
                        f.width = w;
                        f.height = topDown ? -h : h;
                        f.bitCount = depth;
                        if (depth <= 8) f.palette = colourPalette(1u << depth, seed);
                        f.pixels = fixture::packRows(pic, depth, topDown);
                        // stb_image counts a core header's colour table as
                        // (bfOffBits - 38) / 3 entries; 12 bytes between the
                        // table and the pixels make its count the file's.
                        if (core && depth <= 8) f.gap = Bytes(12, 0);
                        const Bytes file = fixture::buildBmp(f);

                        int sx = 0, sy = 0, comp = 0;
                        stbi_uc* rgb = stbi_load_from_memory(file.data(), int(file.size()), &sx, &sy, &comp, 3);
                        ASSERT_NE(rgb, nullptr) << stbi_failure_reason();
                        ASSERT_EQ(sx, w);
                        ASSERT_EQ(sy, h);

                        writeFile(path, file);
                        FileRecordBlock record(path);
                        HostImage have(w, h, depth == 4 ? uint16_t(8) : depth);
                        const int32_t result = m.READBITMAP(record.handle(), &have.desc, nullptr);
                        if (file.size() < 54) {
                            // The header reader always reads 54 bytes of headers: a
                            // smaller core-header file is refused.
                            EXPECT_EQ(result, ERR_BAD_FORMAT) << codeText(result);
                            stbi_image_free(rgb);
                            continue;
                        }
                        ASSERT_EQ(result, RESULT_OK) << codeText(result);
                        ASSERT_EQ(have.desc.paletteEntries, depth <= 8 ? int16_t(1 << depth) : int16_t(0));

                        for (int32_t y = 0; y < h; ++y) {
                            for (int32_t x = 0; x < w; ++x) {
                                const stbi_uc* p = rgb + (size_t(y) * size_t(w) + size_t(x)) * 3;
                                const Rgb want{p[0], p[1], p[2]};
                                const Rgb got = deliveredColour(have, uint32_t(x), uint32_t(y));
                                if (!(got == want)) {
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

}  // namespace
