// SPDX-License-Identifier: MIT
// 64-bit pixels into sRGB triplets: the generated table against the
// transfer function computed here in double, every 16-bit value of every
// channel against the model, named values below 0, at and above 1.0, and
// rows of every short length between guard pages.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "decode/linear64_pixels.h"
#include "decode/linear_to_srgb_table.h"
#include "support/bmp_fixture.h"
#include "support/guarded_buffer.h"
#include "support/kind_references.h"

namespace {

using Bytes = std::vector<uint8_t>;

// One pixel's three output bytes for the given channels.
Bytes convertOne(int16_t b, int16_t g, int16_t r, int16_t a)
{
    const Bytes src = fixture::packDeep64Rows(1, 1, {{b, g, r, a}});
    Bytes out(3, 0xEE);
    convertLinear64Row(out.data(), src.data(), 1);
    return out;
}

}  // namespace

// Each entry is the formula's value rounded half up, and none of the
// formula's values lies near a tie, so any double computation rounds alike.
TEST(Linear64Pixels, TableIsTheTransferFunction)
{
    ASSERT_EQ(sizeof LINEAR_TO_SRGB, size_t(LINEAR_ONE) + 1);
    for (uint32_t v = 0; v <= LINEAR_ONE; ++v) {
        const double y = reference::srgbUnrounded(int16_t(v));
        ASSERT_EQ(LINEAR_TO_SRGB[v], reference::srgbOfLinear(int16_t(v))) << "level " << v << ", formula " << y;
        ASSERT_GT(std::fabs(y - std::floor(y) - 0.5), 1e-5) << "level " << v << " lies near a tie: " << y;
    }
    for (uint32_t v = 1; v <= LINEAR_ONE; ++v) ASSERT_GE(LINEAR_TO_SRGB[v], LINEAR_TO_SRGB[v - 1]) << v;
}

TEST(Linear64Pixels, NamedValues)
{
    struct Case {
        const char* name;
        int16_t v;
        uint8_t want;
    };
    const Case cases[] = {
        {"most negative", INT16_MIN, 0},
        {"-1", -1, 0},
        {"0", 0, 0},
        {"1 (12.92 * x)", 1, 0},
        {"2", 2, 1},
        {"25 (the linear part's end)", 25, 10},
        {"26 (the power part)", 26, 10},
        {"half", 4096, 188},
        {"one below 1.0", 8191, 255},
        {"1.0", 8192, 255},
        {"above 1.0", 8193, 255},
        {"most positive", INT16_MAX, 255},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(convertOne(c.v, 0, 0, 0), (Bytes{c.want, 0, 0}));
        EXPECT_EQ(convertOne(0, c.v, 0, 0), (Bytes{0, c.want, 0}));
        EXPECT_EQ(convertOne(0, 0, c.v, 0), (Bytes{0, 0, c.want}));
    }
}

// Every 16-bit value in each channel, with the other channels and alpha
// varied, in one long row: the module and the model agree on every byte,
// and alpha changes nothing.
TEST(Linear64Pixels, EveryValueOfEveryChannelLikeTheModel)
{
    std::vector<fixture::Deep64> px;
    for (uint32_t k = 0; k < 65536; ++k) {
        const int16_t v = int16_t(uint16_t(k));
        const int16_t w = int16_t(uint16_t(k * 40503u));
        const int16_t u = int16_t(uint16_t(k * 9973u + 5));
        px.push_back({v, w, u, int16_t(uint16_t(k * 31u))});
    }
    const uint32_t n = uint32_t(px.size());
    const Bytes src = fixture::packDeep64Rows(int32_t(n), 1, px);
    Bytes out(3 * size_t(n));
    convertLinear64Row(out.data(), src.data(), n);
    const Bytes want = reference::linear64Row(src.data(), n);
    for (uint32_t k = 0; k < n; ++k) {
        ASSERT_EQ(Bytes(out.begin() + 3 * long(k), out.begin() + 3 * long(k) + 3),
                  Bytes(want.begin() + 3 * long(k), want.begin() + 3 * long(k) + 3))
            << "pixel " << k << ": " << px[k].b << ", " << px[k].g << ", " << px[k].r;
    }
    for (uint32_t k = 0; k < n; k += 4099) {
        const fixture::Deep64& p = px[k];
        EXPECT_EQ(convertOne(p.b, p.g, p.r, 0), convertOne(p.b, p.g, p.r, int16_t(-1 - p.a))) << "pixel " << k;
    }
}

// Rows of 0..40 pixels: the source exactly 8 bytes a pixel and the output
// exactly 3 bytes a pixel, each before a guard page.
TEST(Linear64Pixels, RowsReadAndWriteExactlyTheirBytes)
{
    for (uint32_t n = 0; n <= 40; ++n) {
        SCOPED_TRACE(std::to_string(n) + " pixels");
        std::vector<fixture::Deep64> px;
        for (uint32_t k = 0; k < n; ++k) {
            px.push_back({int16_t(k * 211u), int16_t(8192 - int32_t(k) * 300), int16_t(int32_t(k) * 97 - 100), 0});
        }
        const Bytes packed = fixture::packDeep64Rows(int32_t(n), 1, px);
        ASSERT_EQ(packed.size(), 8 * size_t(n));
        GuardedBuffer src(packed.size(), GuardSide::After);
        if (n > 0) memcpy(src.data(), packed.data(), packed.size());
        GuardedBuffer out(3 * size_t(n), GuardSide::After, 0xEE);
        convertLinear64Row(out.data(), src.data(), n);
        EXPECT_EQ(Bytes(out.data(), out.data() + 3 * size_t(n)), reference::linear64Row(packed.data(), n));
    }
}
