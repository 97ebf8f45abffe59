// SPDX-License-Identifier: MIT
// Channel extraction and scaling of 16- and 32-bit pixels, against a model
// that finds the nearest 8-bit value by search (halves rounded up) and takes
// a channel's bits one at a time: every contiguous mask of 1 to 8 bits at
// every position with every value, wide and holed masks, the table and the
// arithmetic paths, and whole rows between guard pages. The tests' reference
// arithmetic (support/channel_scale_reference.h) is held to the same model.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/cpu_features.h"
#include "decode/channel_scaling.h"
#include "support/channel_scale_reference.h"
#include "support/guarded_buffer.h"

namespace {

// The channel's value: the pixel's bits under the mask, packed from the
// mask's lowest set bit upward, holes in the mask included as zeros.
uint64_t modelValue(uint32_t pixel, uint32_t mask, uint64_t* maxOut)
{
    int lowest = -1;
    for (int b = 0; b < 32; ++b) {
        if ((mask >> b) & 1u) {
            lowest = b;
            break;
        }
    }
    uint64_t v = 0, max = 0;
    if (lowest >= 0) {
        for (int b = lowest; b < 32; ++b) {
            const uint64_t weight = uint64_t(1) << (b - lowest);
            if ((mask >> b) & 1u) {
                max += weight;
                if ((pixel >> b) & 1u) v += weight;
            }
        }
    }
    *maxOut = max;
    return v;
}

// The 8-bit value nearest to v * 255 / max, a half rounded up; 0 for max 0.
uint8_t modelScale(uint64_t v, uint64_t max)
{
    if (max == 0) return 0;
    uint8_t best = 0;
    for (uint32_t r = 1; r <= 255; ++r) {
        // |r - v*255/max| against |best - v*255/max|, in integers times max.
        const int64_t target = int64_t(v * 255u);
        const int64_t dr = int64_t(r * max) - target;
        const int64_t db = int64_t(best * max) - target;
        const uint64_t ar = uint64_t(dr < 0 ? -dr : dr), ab = uint64_t(db < 0 ? -db : db);
        if (ar < ab || (ar == ab && dr > 0)) best = uint8_t(r);
    }
    return best;
}

uint8_t modelChannel(uint32_t pixel, uint32_t mask)
{
    uint64_t max = 0;
    const uint64_t v = modelValue(pixel, mask, &max);
    return modelScale(v, max);
}

// The module's channel of one 32-bit pixel under scales whose three masks
// are all `mask`: the three channels must agree; their value is returned.
uint8_t moduleChannel(uint32_t pixel, const PixelScales& sameMaskThrice)
{
    const uint8_t in[4] = {uint8_t(pixel), uint8_t(pixel >> 8), uint8_t(pixel >> 16), uint8_t(pixel >> 24)};
    uint8_t out[3] = {0, 0, 0};
    convertDeepPixels(out, in, 32, 1, sameMaskThrice);
    EXPECT_EQ(out[0], out[1]) << "pixel 0x" << std::hex << pixel;
    EXPECT_EQ(out[0], out[2]) << "pixel 0x" << std::hex << pixel;
    return out[0];
}

std::unique_ptr<PixelScales> sameMaskThrice(uint32_t mask)
{
    auto scales = std::make_unique<PixelScales>();
    ColourMasks masks;
    masks.red = mask;
    masks.green = mask;
    masks.blue = mask;
    setPixelScales(*scales, masks);
    return scales;
}

}  // namespace

TEST(ChannelScaling, KnownValuesOfCommonWidths)
{
    struct Case {
        uint32_t mask, pixel;
        uint8_t want;
    };
    const Case cases[] = {
        {0x001F, 0x0001, 8},      // 5 bits: 1 -> (255 + 15) / 31
        {0x001F, 0x000F, 123},    {0x001F, 0x0010, 132}, {0x001F, 0x001F, 255},
        {0x07E0, 0x0020, 4},      // 6 bits at 5: 1 -> (255 + 31) / 63
        {0x07E0, 0x0400, 130},    {0x07E0, 0x07E0, 255},
        {0x0F00, 0x0100, 17},     // 4 bits: exact multiples of 17
        {0xFF0000, 0x123456, 0x12},                      // 8 bits pass unchanged
        {0x8000, 0x8000, 255},    {0x8000, 0x7FFF, 0},   // 1 bit
        {0x3FF00000, 0x00100000, 0},                     // 10 bits: 1 -> 0.249
        {0x3FF00000, 0x00300000, 1},                     // 3 -> 0.748
        {0xFFFFFFFF, 0xFFFFFFFF, 255}, {0xFFFFFFFF, 0x80000000, 128}, {0xFFFFFFFF, 0x7FFFFFFF, 127},
        {0x00000000, 0xFFFFFFFF, 0},                     // no mask, no channel
        {0x0000000A, 0x00000002, 51},                    // holed 1010: value 1 of max 5
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("mask " + std::to_string(c.mask) + " pixel " + std::to_string(c.pixel));
        EXPECT_EQ(moduleChannel(c.pixel, *sameMaskThrice(c.mask)), c.want);
        EXPECT_EQ(scaleChannel(c.pixel, c.mask), c.want) << "the reference";
        EXPECT_EQ(modelChannel(c.pixel, c.mask), c.want) << "the model itself";
    }
}

// Every contiguous mask of 1 to 8 bits at every position, every value it can
// hold, with the bits outside the mask set and clear.
TEST(ChannelScaling, EverySmallMaskAtEveryPosition)
{
    for (uint32_t width = 1; width <= 8; ++width) {
        for (uint32_t shift = 0; shift + width <= 32; ++shift) {
            const uint32_t mask = ((1u << width) - 1u) << shift;
            const auto scales = sameMaskThrice(mask);
            for (uint32_t v = 0; v < (1u << width); ++v) {
                for (uint32_t outside : {0u, ~mask}) {
                    const uint32_t pixel = (v << shift) | outside;
                    const uint8_t want = modelChannel(pixel, mask);
                    ASSERT_EQ(moduleChannel(pixel, *scales), want)
                        << "mask 0x" << std::hex << mask << " pixel 0x" << pixel;
                    ASSERT_EQ(scaleChannel(pixel, mask), want)
                        << "the reference: mask 0x" << std::hex << mask << " pixel 0x" << pixel;
                }
            }
        }
    }
}

// Wide and holed masks, sampled values: the 64-bit arithmetic keeps 32-bit
// channels exact.
TEST(ChannelScaling, WideAndHoledMasks)
{
    const uint32_t masks[] = {0x000003FF, 0x3FF00000, 0x0000FFFF, 0xFFFF0000, 0x00FFFFFF,
                              0xFFFFFF00, 0xFFFFFFFF, 0x80000001, 0x0000F0F0, 0x55555555,
                              0xC0000000, 0x00000800, 0x7FFFFFFF, 0xFFFFFFFE};
    uint32_t s = 12345;
    for (uint32_t mask : masks) {
        const auto scales = sameMaskThrice(mask);
        for (int k = 0; k < 2000; ++k) {
            s ^= s << 13;
            s ^= s >> 17;
            s ^= s << 5;
            const uint32_t pixel = k == 0 ? 0u : k == 1 ? 0xFFFFFFFFu : s;
            const uint8_t want = modelChannel(pixel, mask);
            ASSERT_EQ(moduleChannel(pixel, *scales), want) << "mask 0x" << std::hex << mask << " pixel 0x" << pixel;
            ASSERT_EQ(scaleChannel(pixel, mask), want)
                << "the reference: mask 0x" << std::hex << mask << " pixel 0x" << pixel;
        }
    }
}

// The per-read scales (tabled up to TABLE_CHANNEL_MAX, computed beyond) agree
// with the model on every value a channel of up to 12 bits can hold.
TEST(ChannelScaling, TabledAndComputedScalesAgreeWithTheModel)
{
    auto scale = std::make_unique<ChannelScale>();
    for (uint32_t width = 1; width <= 12; ++width) {
        const uint32_t shift = 3;
        const uint32_t mask = ((1u << width) - 1u) << shift;
        setChannelScale(*scale, mask);
        EXPECT_EQ(scale->tabled, ((1u << width) - 1u) <= TABLE_CHANNEL_MAX) << "width " << width;
        auto scales = std::make_unique<PixelScales>();
        ColourMasks masks;
        masks.red = mask;
        masks.green = 0;
        masks.blue = 0xFFFFFFFFu;
        setPixelScales(*scales, masks);
        for (uint32_t v = 0; v < (1u << width); ++v) {
            const uint32_t pixel = v << shift;
            uint8_t out[3];
            uint8_t in[4] = {uint8_t(pixel), uint8_t(pixel >> 8), uint8_t(pixel >> 16), uint8_t(pixel >> 24)};
            convertDeepPixels(out, in, 32, 1, *scales);
            ASSERT_EQ(out[2], modelChannel(pixel, mask)) << "width " << width << " value " << v;
            ASSERT_EQ(out[1], 0) << "a zero mask gives 0";
            ASSERT_EQ(out[0], modelChannel(pixel, 0xFFFFFFFFu));
        }
    }
}

// Whole rows: the source holds exactly the row's pixels and the output exactly
// its triples, each before a guard page; every pixel against the model.
TEST(ChannelScaling, RowsOfEveryShortLengthBetweenGuards)
{
    struct Layout {
        const char* name;
        uint16_t bitCount;
        ColourMasks masks;
    };
    const Layout layouts[] = {
        {"16-bit 5-5-5", 16, {0x7C00, 0x03E0, 0x001F}},
        {"16-bit 5-6-5", 16, {0xF800, 0x07E0, 0x001F}},
        {"16-bit 4-4-4", 16, {0x0F00, 0x00F0, 0x000F}},
        {"16-bit mask above the pixel", 16, {0xFF0000, 0x00FF, 0xFF00}},
        {"32-bit 8-8-8", 32, {0xFF0000, 0xFF00, 0xFF}},
        {"32-bit 10-10-10", 32, {0x3FF00000, 0x000FFC00, 0x000003FF}},
        {"32-bit blue high, holed green", 32, {0x000000FF, 0x00F0F000, 0xFF000000}},
    };
    auto scales = std::make_unique<PixelScales>();
    for (const Layout& l : layouts) {
        setPixelScales(*scales, l.masks);
        const uint32_t bytes = l.bitCount / 8u;
        for (uint32_t count : {0u, 1u, 2u, 3u, 5u, 8u, 33u, 4048u}) {
            SCOPED_TRACE(std::string(l.name) + ", " + std::to_string(count) + " pixels");
            GuardedBuffer src(count * bytes, GuardSide::After);
            uint32_t s = count + 77;
            for (uint32_t k = 0; k < count * bytes; ++k) {
                s = s * 1103515245u + 12345u;
                src.data()[k] = uint8_t(s >> 16);
            }
            GuardedBuffer out(count * 3, GuardSide::After);
            convertDeepPixels(out.data(), src.data(), l.bitCount, count, *scales);
            for (uint32_t k = 0; k < count; ++k) {
                const uint8_t* p = src.data() + k * bytes;
                const uint32_t pixel = bytes == 2 ? uint32_t(p[0] | p[1] << 8)
                                                  : uint32_t(p[0] | p[1] << 8 | p[2] << 16) | uint32_t(p[3]) << 24;
                ASSERT_EQ(out.data()[3 * k], modelChannel(pixel, l.masks.blue)) << "pixel " << k << " blue";
                ASSERT_EQ(out.data()[3 * k + 1], modelChannel(pixel, l.masks.green)) << "pixel " << k << " green";
                ASSERT_EQ(out.data()[3 * k + 2], modelChannel(pixel, l.masks.red)) << "pixel " << k << " red";
            }
        }
    }
}

// The row paths (whole-byte masks copied, all-tabled channels without
// branches, wide channels computed) against the model at every short length
// and at every alignment of source and output, the output ending at a guard
// page, so the row's last pixel writes exactly its three bytes.
TEST(ChannelScaling, RowPathsAtEveryShortLengthAndAlignment)
{
    struct Layout {
        const char* name;
        uint16_t bitCount;
        ColourMasks masks;
    };
    const Layout layouts[] = {
        {"32-bit 8-8-8 in place", 32, {0xFF0000, 0xFF00, 0xFF}},
        {"32-bit 8-8-8 in the high bytes", 32, {0xFF000000, 0xFF0000, 0xFF00}},
        {"32-bit 8-8-8 reversed", 32, {0xFF, 0xFF00, 0xFF0000}},
        {"32-bit 8-8-8 one byte twice", 32, {0xFF, 0xFF000000, 0xFF}},
        {"32-bit 8-bit masks, one off a byte", 32, {0xFF0000, 0x7F80, 0xFF}},
        {"32-bit one byte mask and a zero mask", 32, {0xFF0000, 0, 0xFF}},
        {"32-bit 10-10-10", 32, {0x3FF00000, 0x000FFC00, 0x000003FF}},
        {"32-bit 9-bit and holed", 32, {0x1FF00000, 0x000F0F00, 0x000000FF}},
        {"32-bit 11-bit channel", 32, {0xFF0000, 0xFF00, 0x7FF}},
        {"32-bit whole-word channel", 32, {0xFF0000, 0xFFFFFFFF, 0xFF}},
        {"16-bit 5-5-5", 16, {0x7C00, 0x03E0, 0x001F}},
        {"16-bit 5-6-5", 16, {0xF800, 0x07E0, 0x001F}},
        {"16-bit 8-bit bytes", 16, {0, 0xFF00, 0x00FF}},
        {"16-bit holed", 16, {0xF00F, 0x0FF0, 0x0101}},
        {"16-bit 16-bit channel", 16, {0xFFFF, 0x03E0, 0x001F}},
        {"16-bit mask above the pixel", 16, {0xFF0000, 0x00FF, 0xFF00}},
    };
    auto scales = std::make_unique<PixelScales>();
    // 16-bit layouts every way the read may take: by their channel scales
    // alone, through the split tables where the masks allow them, and the
    // common layouts by SSE2 where the processor has it.
    enum class Way { Scales, Split, Sse2 };
    for (const Layout& l : layouts) {
        for (const Way way : {Way::Scales, Way::Split, Way::Sse2}) {
            setPixelScales(*scales, l.masks);
            if (way != Way::Scales && l.bitCount != 16) continue;
            if (way == Way::Sse2 && (common16Of(*scales) == Common16::None || !processorFeatures().sse2)) continue;
            if (way == Way::Split) setSplitTables16(*scales);
            const char* wayName = way == Way::Scales ? "" : way == Way::Split ? ", split tables" : ", SSE2";
            const uint32_t bytes = l.bitCount / 8u;
            for (uint32_t count = 0; count <= 40; ++count) {
                for (uint32_t offset = 0; offset < 4; ++offset) {
                    SCOPED_TRACE(testing::Message()
                                 << l.name << wayName << ", " << count << " pixels, offset " << offset);
                    GuardedBuffer src(count * bytes + offset, GuardSide::After);
                    uint32_t s = count * 7 + offset + 3;
                    for (uint32_t k = 0; k < count * bytes + offset; ++k) {
                        s = s * 1103515245u + 12345u;
                        src.data()[k] = uint8_t(s >> 16);
                    }
                    GuardedBuffer out(count * 3 + offset, GuardSide::After, 0xA5);
                    const uint8_t* in = src.data() + offset;
                    if (way == Way::Sse2) convertCommon16Sse2(out.data() + offset, in, count, common16Of(*scales));
                    else convertDeepPixels(out.data() + offset, in, l.bitCount, count, *scales);
                    for (uint32_t k = 0; k < offset; ++k) ASSERT_EQ(out.data()[k], 0xA5) << "byte before the row";
                    for (uint32_t k = 0; k < count; ++k) {
                        const uint8_t* p = in + k * bytes;
                        const uint32_t pixel = bytes == 2
                                                   ? uint32_t(p[0] | p[1] << 8)
                                                   : uint32_t(p[0] | p[1] << 8 | p[2] << 16) | uint32_t(p[3]) << 24;
                        const uint8_t* o = out.data() + offset + 3 * k;
                        ASSERT_EQ(o[0], modelChannel(pixel, l.masks.blue)) << "pixel " << k << " blue";
                        ASSERT_EQ(o[1], modelChannel(pixel, l.masks.green)) << "pixel " << k << " green";
                        ASSERT_EQ(o[2], modelChannel(pixel, l.masks.red)) << "pixel " << k << " red";
                    }
                }
            }
        }
    }
}

// out holds the blue, green, red of every 16-bit pixel value in turn.
void expectEveryPixel(const uint8_t* out, const ColourMasks& masks)
{
    for (uint32_t p = 0; p < 65536; ++p) {
        const uint8_t* o = out + 3 * p;
        ASSERT_EQ(o[0], scaleChannel(p, masks.blue)) << "pixel 0x" << std::hex << p << " blue";
        ASSERT_EQ(o[1], scaleChannel(p, masks.green)) << "pixel 0x" << std::hex << p << " green";
        ASSERT_EQ(o[2], scaleChannel(p, masks.red)) << "pixel 0x" << std::hex << p << " red";
    }
}

// The split tables of a 16-bit layout give every one of the 65536 pixels
// exactly the bytes of the arithmetic, in one row ending before a guard page;
// layouts whose masks cross every split keep the per-channel path.
TEST(ChannelScaling, SplitTablesGiveEveryPixelOfEachLayout)
{
    struct Layout {
        const char* name;
        ColourMasks masks;
        bool splits;
    };
    const Layout layouts[] = {
        {"5-5-5", {0x7C00, 0x03E0, 0x001F}, true},
        {"5-6-5", {0xF800, 0x07E0, 0x001F}, true},
        {"4-4-4 under alpha", {0x0F00, 0x00F0, 0x000F}, true},
        {"8-bit bytes, no red", {0, 0xFF00, 0x00FF}, true},
        {"11-bit blue under 5-bit red, no green", {0xF800, 0, 0x07FF}, true},
        {"red above the pixel", {0xFF0000, 0x00FF, 0xFF00}, true},
        {"1-bit channels", {0x8000, 0x0400, 0x0001}, true},
        {"holed, crossing every split", {0xF00F, 0x0FF0, 0x0101}, false},
        {"16-bit channel", {0xFFFF, 0x03E0, 0x001F}, false},
        {"channel across bits 4 to 11", {0x0FF0, 0, 0}, false},
    };
    constexpr uint32_t PIXELS = 65536;
    GuardedBuffer src(2 * PIXELS, GuardSide::After);
    for (uint32_t p = 0; p < PIXELS; ++p) {
        src.data()[2 * p] = uint8_t(p);
        src.data()[2 * p + 1] = uint8_t(p >> 8);
    }
    auto scales = std::make_unique<PixelScales>();
    for (const Layout& l : layouts) {
        SCOPED_TRACE(l.name);
        setPixelScales(*scales, l.masks);
        setSplitTables16(*scales);
        EXPECT_EQ(scales->split16.split != 0, l.splits) << "split at bit " << scales->split16.split;
        GuardedBuffer out(3 * PIXELS, GuardSide::After);
        convertDeepPixels(out.data(), src.data(), 16, PIXELS, *scales);
        expectEveryPixel(out.data(), l.masks);
        // The common layouts by SSE2 too, their multiply-add-shift scaling
        // held to the same arithmetic.
        if (common16Of(*scales) != Common16::None && processorFeatures().sse2) {
            SCOPED_TRACE("SSE2");
            GuardedBuffer sse2Out(3 * PIXELS, GuardSide::After);
            convertCommon16Sse2(sse2Out.data(), src.data(), PIXELS, common16Of(*scales));
            expectEveryPixel(sse2Out.data(), l.masks);
        }
    }
}
