// SPDX-License-Identifier: MIT
// zeroimage as a host calls it, against a model image filled pixel by pixel:
// every byte of the host's buffer compared, in both orientations and with the
// guard page after and before the buffer, so a byte written outside the
// rectangle shows and one outside the buffer crashes. Also every start bit
// and short width of 1-bit rows, the refusals (validation before the value
// test, nothing written), and, on the Linux stand-in, a failed allocation.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "bmp.h"
#include "support/bmp_fixture.h"
#include "support/codes.h"
#include "support/host_image.h"
#include "support/module_loader.h"

#ifndef _WIN32
#include "platform_faults.h"
#endif

namespace {

// Both ends are inclusive: left 2, right 6 covers five columns. Either pair may arrive reversed,
// so code that loops from left to right or top to bottom needs normalised() first.
struct Rect {
    uint16_t left, top, right, bottom;
};

std::string rectText(const Rect& r)
{
    return "left " + std::to_string(r.left) + " top " + std::to_string(r.top) + " right " +
           std::to_string(r.right) + " bottom " + std::to_string(r.bottom);
}

// Works on a copy, so the caller's rectangle keeps its order. Each axis is swapped on its own: {8,
// 4, 0, 0} becomes {0, 0, 8, 4}, while a rectangle reversed on one axis has just that pair
// exchanged.
Rect normalised(Rect r)
{
    if (r.left > r.right) std::swap(r.left, r.right);
    if (r.top > r.bottom) std::swap(r.top, r.bottom);
    return r;
}

// Reads the rectangle back out of the descriptor, which shows whether the call under test rewrote
// it.
Rect rectOf(const ImageDescriptor& d) { return Rect{d.left, d.top, d.right, d.bottom}; }

bool sameRect(const Rect& a, const Rect& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// Lies outside 0..255, so it cannot be mistaken for a byte value to preset.
constexpr int PATTERN_PICTURE = -1;

// The picture: the fixture's pattern, or every byte of the buffer one value.
void paint(HostImage& img, int preset)
{
    if (preset != PATTERN_PICTURE) {
        std::memset(img.pixels.data(), preset, img.pixels.size());
        return;
    }
    // The arguments depend on nothing but the image's shape, so two images of the same shape get
    // the same starting picture and can be compared after one is filled.
    const fixture::Picture pic = fixture::patternPicture(img.width(), img.rows(), img.bitCount(), 3);
    for (int32_t y = 0; y < img.rows(); ++y)
        for (int32_t x = 0; x < img.width(); ++x) img.setPixel(uint32_t(x), uint32_t(y), pic.at(x, y));
}

// The model: every pixel of the rectangle set one at a time.
void modelFill(HostImage& img, Rect r, uint8_t v)
{
    // Turns the fill byte into a pixel value for the depth. At 24 bits the byte is repeated in the
    // three channels, 0xC3 giving 0xC3C3C3. At 1 bit the lowest bit alone decides, so 0x11 sets
    // pixels and 2 clears them.
    const uint32_t pixel = img.bitCount() == 24 ? v * 0x010101u : img.bitCount() == 1 ? v & 1u : v;
    // The rectangle must be normalised, since a reversed one leaves these loops with nothing to
    // do. The counters are wider than the uint16_t edges, so the inclusive test still ends when an
    // edge is 65535.
    for (uint32_t y = r.top; y <= r.bottom; ++y)
        for (uint32_t x = r.left; x <= r.right; ++x) img.setPixel(x, y, pixel);
}

// Empty when equal; otherwise the first differing byte, with its row.
std::string firstDifference(const HostImage& have, const HostImage& want)
{
    // The loop below runs over the size of the first snapshot, so both images must have been built
    // with the same width, height, depth and stride.
    const std::vector<uint8_t> a = have.snapshot(), b = want.snapshot();
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i] != b[i]) {
            char text[160];
            std::snprintf(text, sizeof text,
                          "buffer byte %zu (row %zu from the buffer's start, byte %zu) is 0x%02X, want 0x%02X", i,
                          i / have.rowBytes(), i % have.rowBytes(), a[i], b[i]);
            return text;
        }
    }
    return "";
}

// Returns the function pointer rather than calling it, hence the double parentheses at the call
// sites: zeroImage()(value, &desc).
ZeroImageFn zeroImage()
{
    return loadedModule().zeroimage;
}

const char* orientationName(bool topDown) { return topDown ? "top-down" : "bottom-up"; }
const char* sideName(GuardSide side) { return side == GuardSide::After ? "guard after" : "guard before"; }

}  // namespace

TEST(ZeroImage, FillsTheRectangleAndNothingElse)
{
    struct Case {
        const char* name;
        int32_t width, height;
        uint16_t bitCount;
        Rect rect;
        // Passed to the call at full width, while the model takes the low byte: 0x10005 reaches
        // the model as 5.
        uint32_t value;
        // A byte for the whole buffer, or PATTERN_PICTURE. The 1-bit clearing cases start from
        // 0xFF and the setting ones at byte edges from 0x00, so a changed neighbour stands out.
        int preset;
    };
    const Case cases[] = {
        {"8-bit 10x6, rows 1..3, 0x5A", 10, 6, 8, {2, 1, 6, 3}, 0x5A, PATTERN_PICTURE},
        {"24-bit 7x4, 15 bytes a row, 0xC3", 7, 4, 24, {1, 0, 5, 3}, 0xC3, PATTERN_PICTURE},
        {"8-bit 9x5, rectangle given reversed", 9, 5, 8, {8, 4, 0, 0}, 0x11, PATTERN_PICTURE},
        {"1-bit 40x6, columns 3..29 set", 40, 6, 1, {3, 1, 29, 4}, 1, PATTERN_PICTURE},
        {"1-bit columns 2..4 cleared, neighbours set", 8, 3, 1, {2, 0, 4, 2}, 0, 0xFF},
        {"1-bit value 0x11 sets", 16, 2, 1, {1, 0, 13, 1}, 0x11, 0x00},
        {"1-bit value 2 clears", 16, 2, 1, {1, 0, 13, 1}, 2, 0xFF},
        {"1-bit one pixel at column 7", 16, 2, 1, {7, 1, 7, 1}, 1, 0x00},
        {"1-bit one pixel at column 8", 16, 2, 1, {8, 0, 8, 0}, 0, 0xFF},
        {"8-bit value 0x10005 fills with 5", 6, 3, 8, {0, 0, 5, 2}, 0x10005, PATTERN_PICTURE},
        {"8-bit value 0", 6, 3, 8, {1, 1, 4, 2}, 0, 0xFF},
        {"8-bit value 255", 6, 3, 8, {1, 0, 4, 1}, 255, 0x00},
        {"24-bit widest rectangle, 4048 pixels", 4048, 2, 24, {0, 0, 4047, 1}, 0x77, PATTERN_PICTURE},
        {"1-bit widest rectangle, 32384 pixels", 32384, 2, 1, {0, 0, 32383, 1}, 1, PATTERN_PICTURE},
        {"8-bit 32768 rows", 1, 32768, 8, {0, 0, 0, 32767}, 9, PATTERN_PICTURE},
        {"1-bit 32768 rows", 3, 32769, 1, {1, 0, 2, 32767}, 1, 0x00},
    };
    for (const Case& c : cases) {
        for (bool topDown : {false, true}) {
            for (GuardSide side : {GuardSide::After, GuardSide::Before}) {
                SCOPED_TRACE(std::string(c.name) + ", " + orientationName(topDown) + ", " + sideName(side) + ", " +
                             std::to_string(c.width) + "x" + std::to_string(c.height) + " " +
                             std::to_string(c.bitCount) + "-bit, " + rectText(c.rect) + ", value " +
                             std::to_string(c.value));
                // A negative height marks a top-down bitmap; a positive one is stored bottom row
                // first.
                const int32_t height = topDown ? -c.height : c.height;
                HostImage have(c.width, height, c.bitCount, 0, side);
                HostImage want(c.width, height, c.bitCount, 0, side);
                paint(have, c.preset);
                paint(want, c.preset);
                // The call gets the rectangle as the case gives it, the model gets it normalised.
                // The reversed case therefore passes only if the call sorts the edges itself.
                have.setRect(c.rect.left, c.rect.top, c.rect.right, c.rect.bottom);
                modelFill(want, normalised(c.rect), uint8_t(c.value));
                const std::vector<uint8_t> paletteBefore = have.paletteSnapshot();

                const int16_t code = zeroImage()(c.value, &have.desc);
                // A failed ASSERT leaves the whole test, so later cases do not run after a wrong
                // code; the EXPECTs below let the loop go on.
                ASSERT_EQ(code, RESULT_OK) << "have " << codeText(code);
                EXPECT_EQ(firstDifference(have, want), "");
                // The normalised rectangle is also an output: the call writes it back into the
                // host's descriptor.
                EXPECT_TRUE(sameRect(rectOf(have.desc), normalised(c.rect)))
                    << "descriptor holds " << rectText(rectOf(have.desc)) << ", want "
                    << rectText(normalised(c.rect));
                EXPECT_TRUE(have.paletteSnapshot() == paletteBefore);
            }
        }
    }
}

// The model over every start bit and every short width of a 1-bit row.
TEST(ZeroImage, OneBitEveryLeftAndWidth)
{
    // Lefts 0..17 pass through each bit position at least twice and reach into the third byte. The
    // largest right edge is 17 + 40 - 1 = 56, still inside the 64 columns.
    for (uint16_t left = 0; left < 18; ++left) {
        for (uint16_t width = 1; width <= 40; ++width) {
            // Alternates setting and clearing along both loops: left 3 with width 5 clears, width
            // 6 sets.
            const uint32_t value = (left + width) % 2;
            // Rows 1 and 2 of 4, which leaves an untouched row on either side to catch a fill that
            // strays vertically.
            const Rect rect{left, 1, uint16_t(left + width - 1), 2};
            SCOPED_TRACE(rectText(rect) + ", value " + std::to_string(value));
            HostImage have(64, 4, 1);
            HostImage want(64, 4, 1);
            paint(have, PATTERN_PICTURE);
            paint(want, PATTERN_PICTURE);
            have.setRect(rect.left, rect.top, rect.right, rect.bottom);
            modelFill(want, rect, uint8_t(value));
            const int16_t code = zeroImage()(value, &have.desc);
            ASSERT_EQ(code, RESULT_OK) << "have " << codeText(code);
            ASSERT_EQ(firstDifference(have, want), "");
        }
    }
}

// Refusals write no pixel. Validation comes before the value test; the
// rectangle is normalised in the host's descriptor once the header is there.
TEST(ZeroImage, RefusalsWriteNothing)
{
    struct Case {
        const char* name;
        uint16_t bitCount;
        // Damages the image after its rectangle is set and just before the call; it may change the
        // header or the descriptor.
        std::function<void(HostImage&)> spoil;
        uint32_t value;
        int16_t want;
        bool normalises;
    };
    const auto none = [](HostImage&) {};
    // Cases with two faults pin the order of the checks: with value 0x8000 the region error must
    // still win. Setting left to 16 against right 1 normalises to right 16, one past the last
    // column, 15.
    const Case cases[] = {
        {"value 256", 8, none, 256, ERR_BAD_FILL_VALUE, true},
        {"value 0x8000", 8, none, 0x8000, ERR_BAD_FILL_VALUE, true},
        {"value 0xFFFF", 8, none, 0xFFFF, ERR_BAD_FILL_VALUE, true},
        {"value -1", 24, none, 0xFFFFFFFFu, ERR_BAD_FILL_VALUE, true},
        {"1-bit, value 0x100", 1, none, 0x100, ERR_BAD_FILL_VALUE, true},
        {"4-bit host image", 8, [](HostImage& i) { i.header.biBitCount = 4; }, 1, ERR_BAD_DEPTH, true},
        {"1-bit compressed header", 1, [](HostImage& i) { i.header.biCompression = BI_RLE8; }, 1,
         ERR_COMPRESSED_TARGET, true},
        {"right beyond the image, and a bad value", 8, [](HostImage& i) { i.desc.left = 16; }, 0x8000,
         ERR_BAD_REGION, true},
        {"null bits", 8, [](HostImage& i) { i.desc.bits = nullptr; }, 1, ERR_BAD_REGION, false},
        {"null bits and a bad value", 8, [](HostImage& i) { i.desc.bits = nullptr; }, 0x8000, ERR_BAD_REGION, false},
        {"null header", 8, [](HostImage& i) { i.desc.header = nullptr; }, 1, ERR_BAD_REGION, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HostImage img(16, 5, c.bitCount);
        paint(img, PATTERN_PICTURE);
        // Reversed on both axes, so a call that normalises leaves {1, 0, 12, 4} and one that
        // refuses earlier leaves this order.
        const Rect given{12, 4, 1, 0};
        img.setRect(given.left, given.top, given.right, given.bottom);
        c.spoil(img);
        // Taken after the spoiling, which may itself move an edge, and before the call, which may
        // swap them.
        const Rect spoiled = rectOf(img.desc);
        const std::vector<uint8_t> before = img.snapshot();
        const int16_t code = zeroImage()(c.value, &img.desc);
        EXPECT_EQ(code, c.want) << "have " << codeText(code) << ", want " << codeText(c.want);
        EXPECT_TRUE(img.snapshot() == before) << "pixels were written";
        const Rect want = c.normalises ? normalised(spoiled) : spoiled;
        EXPECT_TRUE(sameRect(rectOf(img.desc), want))
            << "descriptor holds " << rectText(rectOf(img.desc)) << ", want " << rectText(want);
    }
    {
        SCOPED_TRACE("no descriptor");
        EXPECT_EQ(zeroImage()(1, nullptr), ERR_BAD_REGION);
    }
}

// A 1-bit stride the validation rules let through one byte short (10 pixels
// in 1 byte): a rectangle that reaches the missing byte is refused, one
// inside the byte is filled. The buffer ends at a guard page.
TEST(ZeroImage, OneBitStrideShortOfTheRectangle)
{
    struct Case { const char* name; uint16_t right; int16_t want; };
    const Case cases[] = {
        {"to column 9", 9, ERR_BAD_REGION},
        {"to column 8", 8, ERR_BAD_REGION},
        {"to column 7", 7, RESULT_OK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Ten pixels need two bytes, and the last argument makes each row one. Column 8 is the
        // first bit of the absent second byte, so right 8 must be refused while right 7 ends
        // exactly at bit 7.
        HostImage have(10, 4, 1, 1);
        HostImage want(10, 4, 1, 1);
        paint(have, 0x00);
        paint(want, 0x00);
        have.setRect(0, 0, c.right, 3);
        // For a refusal the expected image stays as painted, so the comparison below also proves
        // that nothing was written.
        if (c.want == RESULT_OK) modelFill(want, {0, 0, c.right, 3}, 1);
        const int16_t code = zeroImage()(1, &have.desc);
        EXPECT_EQ(code, c.want) << "have " << codeText(code) << ", want " << codeText(c.want);
        EXPECT_EQ(firstDifference(have, want), "");
    }
}

#ifndef _WIN32

// The prepared 1-bit row cannot be allocated: ERR_NO_MEMORY, no pixel
// written, the rectangle normalised. Byte images need no allocation. No
// working memory is left held on either path.
TEST(ZeroImage, NoMemoryForTheOneBitRow)
{
    struct Case { const char* name; uint16_t bitCount; int16_t want; };
    const Case cases[] = {
        {"1-bit", 1, ERR_NO_MEMORY},
        {"8-bit allocates nothing", 8, RESULT_OK},
        {"24-bit allocates nothing", 24, RESULT_OK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HostImage img(20, 4, c.bitCount);
        paint(img, PATTERN_PICTURE);
        img.setRect(15, 3, 2, 0);
        const std::vector<uint8_t> before = img.snapshot();
        // Clears faults and counts from earlier tests, then takes the baseline. The image is built
        // before the fault is armed, so its own set-up cannot trip it.
        platformFaultsReset();
        const uint32_t held = platformLocalBytesInUse();
        // Armed for the byte depths too: their success under a failing allocator is what shows
        // that they request no memory.
        platformFailFrom(FAULT_LOCAL_ALLOC, 1);
        const int16_t code = zeroImage()(1, &img.desc);
        // Read before the reset, so the figure is what the call itself left behind. The reset then
        // disarms the fault before the checks and the next case.
        const uint32_t heldAfter = platformLocalBytesInUse();
        platformFaultsReset();
        EXPECT_EQ(code, c.want) << "have " << codeText(code) << ", want " << codeText(c.want);
        EXPECT_EQ(heldAfter, held);
        EXPECT_TRUE(sameRect(rectOf(img.desc), Rect{2, 0, 15, 3}));
        // A successful fill changes pixels, so the comparison applies to the refusal alone.
        if (c.want != RESULT_OK) {
            EXPECT_TRUE(img.snapshot() == before) << "pixels were written";
        }
    }
    {
        SCOPED_TRACE("1-bit fill frees its row");
        HostImage img(20, 4, 1);
        // The call count checked at the end starts from this reset; without it, allocations made
        // earlier could be counted as well.
        platformFaultsReset();
        const uint32_t held = platformLocalBytesInUse();
        EXPECT_EQ(zeroImage()(1, &img.desc), RESULT_OK);
        EXPECT_EQ(platformLocalBytesInUse(), held);
        // One allocation serves the whole fill; a routine that allocated for each row of a taller
        // rectangle would exceed it.
        EXPECT_EQ(platformCallCount(FAULT_LOCAL_ALLOC), 1u);
    }
}

#else

// Keeps the same test name on Windows, so it is reported there as skipped instead of being absent.
TEST(ZeroImage, NoMemoryForTheOneBitRow) { GTEST_SKIP() << "needs the Linux stand-in's fault hooks"; }

#endif
