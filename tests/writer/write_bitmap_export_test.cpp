// SPDX-License-Identifier: MIT
// WRITEBITMAP's frame as a host sees it: the compression request is cleared
// whatever it held and the file is uncompressed anyway; the host's descriptor
// keeps every byte, also a rectangle given reversed that the writer
// normalises in its own copy; the callback gets the host's context; a null
// callback or a null progress record means no reports; a null descriptor is
// refused before any file operation.
#include <gtest/gtest.h>

#include <cstring>

#include "writer/writer_model.h"

using namespace writer_model;

TEST(WriteBitmapFrame, CompressClearedAndDescriptorKept)
{
    // The edges are inclusive, so {0, 0, 12, 6} covers the whole 13 by 7 image. The last two cases
    // are reversed: {7, 2, 3, 0} normalises to columns 3 to 7 and rows 0 to 2, a 5 by 3 crop.
    struct Case { const char* name; uint32_t compress; Rect rect; };
    const Case cases[] = {
        {"no compression asked", 0, {0, 0, 12, 6}},
        {"RLE8 asked", BI_RLE8, {1, 1, 9, 5}},
        {"RLE4 asked", BI_RLE4, {12, 6, 0, 0}},
        {"all bits set", 0xFFFFFFFFu, {7, 2, 3, 0}},
    };
    TempDir dir;
    const std::string path = dir.path("frame.bmp");
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + ", " + rectText(c.rect));
        HostImage img(13, 7, 8);
        paint(img);
        img.setRect(c.rect.left, c.rect.top, c.rect.right, c.rect.bottom);
        // The expected file takes its 256 palette entries from the 8-bit depth, so a writer that
        // sized the palette from this 77 would fail the file comparison.
        img.desc.paletteEntries = 77;
        img.desc.flags = 0xFF;
        img.desc.hostReserved14 = 0xBEEF;
        img.desc.hostReserved23 = 0x42;
        img.desc.hostReserved28 = 0xCAFEF00Du;
        // Taken after the last change to the descriptor, so the memcmp below sees only what the
        // call itself did.
        const ImageDescriptor before = img.desc;
        FileRecordBlock record(path);
        ProgressLog log;
        ProgressRecord progress = log.record();
        progress.compress = c.compress;
        const ProgressRecord progressBefore = progress;

        const int32_t code = writeBitmap()(&img.desc, record.handle(), &progress);
        // A fatal failure here leaves the whole test, so the remaining cases don't run and no file
        // from a failed call is compared.
        ASSERT_EQ(code, RESULT_OK) << "have " << codeText(code);
        EXPECT_EQ(progress.compress, 0u);
        EXPECT_EQ(progress.callback, progressBefore.callback);
        EXPECT_EQ(progress.context, progressBefore.context);
        EXPECT_EQ(std::memcmp(&before, &img.desc, sizeof before), 0) << "the host's descriptor changed";
        const Bytes file = readFile(path);
        EXPECT_EQ(fixture::getLE32(file, fixture::off::biCompression), 0u);
        // The rectangle goes in as the case gives it, because expectedFile normalises it itself.
        EXPECT_EQ(firstDifference(file, expectedFile(img, c.rect)), "");
        const Rect r = normalised(c.rect);
        // One report per row, the percentage rounded down: the 3 rows of the last case give 0, 33,
        // 66.
        EXPECT_EQ(log.percents, progressFor(uint32_t(r.bottom - r.top + 1)));
    }
}

TEST(WriteBitmapFrame, NoCallbackNoRecordNoDescriptor)
{
    TempDir dir;
    const std::string path = dir.path("quiet.bmp");
    HostImage img(5, 4, 24);
    paint(img);
    // Shared by the two blocks below that compare file contents. At 24 bits colorCountFor gives 0,
    // so no palette is expected.
    const Bytes want = expectedFile(img, {0, 0, 4, 3});
    {
        SCOPED_TRACE("null callback in the progress record");
        FileRecordBlock record(path);
        // compress starts at 1 so that the check for 0 proves it is cleared even when there is
        // nobody to report to.
        ProgressRecord progress{nullptr, 0x1234u, 1};
        const int32_t code = writeBitmap()(&img.desc, record.handle(), &progress);
        EXPECT_EQ(code, RESULT_OK) << "have " << codeText(code);
        EXPECT_EQ(progress.compress, 0u);
        EXPECT_EQ(firstDifference(readFile(path), want), "");
    }
    {
        SCOPED_TRACE("no progress record");
        FileRecordBlock record(path);
        const int32_t code = writeBitmap()(&img.desc, record.handle(), nullptr);
        EXPECT_EQ(code, RESULT_OK) << "have " << codeText(code);
        EXPECT_EQ(firstDifference(readFile(path), want), "");
    }
    {
        SCOPED_TRACE("a callback of an earlier call is not called again");
        ProgressLog log;
        ProgressRecord first = log.record();
        FileRecordBlock record(path);
        ASSERT_EQ(writeBitmap()(&img.desc, record.handle(), &first), RESULT_OK);
        // Four rows give 0, 25, 50, 75. This baseline must hold before the second call, or an
        // unchanged size would prove nothing.
        ASSERT_EQ(log.percents.size(), 4u);
        ProgressRecord none{nullptr, 0, 0};
        ASSERT_EQ(writeBitmap()(&img.desc, record.handle(), &none), RESULT_OK);
        EXPECT_EQ(log.percents.size(), 4u);
    }
    {
        SCOPED_TRACE("no descriptor");
        // Replaces the bitmap left by the earlier blocks with ten known bytes, so truncating or
        // writing the file during the refused call would show in the last check.
        writeFile(path, Bytes(10, 0x5A));
        FileRecordBlock record(path);
        ProgressRecord progress{nullptr, 0, 0};
        const int32_t code = writeBitmap()(nullptr, record.handle(), &progress);
        EXPECT_EQ(code, ERR_BAD_REGION) << "have " << codeText(code);
        EXPECT_EQ(readFile(path), Bytes(10, 0x5A));
    }
}
