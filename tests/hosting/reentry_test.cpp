// SPDX-License-Identifier: MIT
// reentry_test.cpp - a progress callback that calls the module again, as a
// viewer does that probes the next file while it shows progress: at every
// report of a READBITMAP, and of a WRITEBITMAP, the callback runs
// GETBITMAPINFO, READBITMAP and WRITEBITMAP on other files, with other
// records, images and progress records. The outer call's code, picture,
// palette, descriptor fields, progress reports and written file must equal
// those of the same call made without the inner ones, and each inner call's
// outcome must equal that of the same call made alone. The files differ in
// depth, kind, pixel offset and palette length (8-bit, 24-bit, RLE8, 1-bit
// into 24 bits), and each has rows enough for several reports. The inner
// calls may also read the outer read's own file, through a record of their
// own: reads share the file.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <deque>
#include <string>
#include <vector>

#include "bmp.h"
#include "support/bmp_fixture.h"
#include "support/codes.h"
#include "support/file_record.h"
#include "support/host_image.h"
#include "support/module_loader.h"
#include "support/progress_log.h"
#include "support/temp_files.h"

namespace {

using fixture::Bytes;

// A file to read and the host image it goes into (the whole image).
struct ReadJob {
    const char* name;
    Bytes file;
    int32_t width, height;
    uint16_t hostDepth;
};

// A host image to write: its size, depth, rectangle and the seed of its
// pixels and palette.
struct WriteJob {
    const char* name;
    int32_t width, height;
    uint16_t bitCount;
    uint16_t left, top, right, bottom;
    uint32_t seed;
};

// What a READBITMAP hands back to its host.
struct ReadOutcome {
    int32_t code = 0;
    std::vector<uint8_t> pixels, palette;
    int16_t paletteEntries = 0;
    uint8_t flags = 0;
    uint16_t left = 0, top = 0, right = 0, bottom = 0;
    std::vector<int32_t> reports;
    bool operator==(const ReadOutcome& o) const
    {
        return code == o.code && pixels == o.pixels && palette == o.palette && paletteEntries == o.paletteEntries &&
               flags == o.flags && left == o.left && top == o.top && right == o.right && bottom == o.bottom &&
               reports == o.reports;
    }
};

// What a WRITEBITMAP hands back: its code, reports and the file it left.
struct WriteOutcome {
    int32_t code = 0;
    std::vector<int32_t> reports;
    bool written = false;
    Bytes file;
    bool operator==(const WriteOutcome& o) const
    {
        return code == o.code && reports == o.reports && written == o.written && file == o.file;
    }
};

struct InfoOutcome {
    int32_t code = 0;
    BitmapInfoRecord record{};
    bool operator==(const InfoOutcome& o) const
    {
        return code == o.code && record.width == o.record.width && record.height == o.record.height &&
               record.bitCount == o.record.bitCount;
    }
};

// The four files: rows enough for several reports each, pixel data at
// different offsets, palettes of different lengths.
std::vector<ReadJob> readJobs()
{
    std::vector<ReadJob> jobs;
    {
        fixture::BmpFile f =
            fixture::shapedFile(13, 11, 8, 0, fixture::packRows(fixture::patternPicture(13, 11, 8, 3), 8));
        jobs.push_back({"8-bit 13x11, 256 colours", fixture::buildBmp(f), 13, 11, 8});
    }
    {
        fixture::BmpFile f =
            fixture::shapedFile(9, 8, 24, 0, fixture::packRows(fixture::patternPicture(9, 8, 24, 5), 24));
        f.gap = Bytes(37, 0x6C);
        jobs.push_back({"24-bit 9x8, a gap before the pixels", fixture::buildBmp(f), 9, 8, 24});
    }
    {
        fixture::BmpFile f =
            fixture::shapedFile(20, 12, 8, BI_RLE8, fixture::encodeRle8(fixture::realisticPicture(20, 12, 8, 7)));
        f.palette.resize(200);
        f.clrUsed = 200;
        jobs.push_back({"RLE8 20x12, 200 colours, into 24 bits", fixture::buildBmp(f), 20, 12, 24});
    }
    {
        fixture::BmpFile f =
            fixture::shapedFile(17, 9, 1, 0, fixture::packRows(fixture::patternPicture(17, 9, 1, 9), 1));
        f.palette = {{0x10, 0x80, 0xF0, 0}, {0xE0, 0x40, 0x20, 0}};
        jobs.push_back({"1-bit 17x9 into 24 bits, 2 colours", fixture::buildBmp(f), 17, 9, 24});
    }
    return jobs;
}

std::vector<WriteJob> writeJobs()
{
    return {
        {"8-bit 15x10, rows 1-8", 15, 10, 8, 2, 1, 12, 8, 11},
        {"24-bit 11x9, the whole image", 11, 9, 24, 0, 0, 10, 8, 13},
        {"1-bit 40x7, rows 0-5", 40, 7, 1, 3, 0, 37, 5, 17},
    };
}

void paint(HostImage& image, uint32_t seed)
{
    const fixture::Picture pic = fixture::patternPicture(image.width(), image.rows(), image.bitCount(), seed);
    for (int32_t y = 0; y < pic.height; ++y) {
        for (int32_t x = 0; x < pic.width; ++x) image.setPixel(uint32_t(x), uint32_t(y), pic.at(x, y));
    }
    uint8_t* palette = image.palette.data();
    for (size_t i = 0; i < image.palette.size(); ++i) palette[i] = uint8_t(seed + i * 7);
}

// The reports are the caller's to fill in: its callback saw them.
ReadOutcome runRead(const ModuleExports& m, const ReadJob& job, const std::string& path, ProgressRecord* progress)
{
    FileRecordBlock record(path);
    HostImage image(job.width, job.height, job.hostDepth);
    image.setFullRect();
    image.desc.paletteEntries = 77;
    image.desc.flags = 0xA5;
    ReadOutcome out;
    out.code = m.READBITMAP(record.handle(), &image.desc, progress);
    out.pixels = image.snapshot();
    out.palette = image.paletteSnapshot();
    out.paletteEntries = image.desc.paletteEntries;
    out.flags = image.desc.flags;
    out.left = image.desc.left;
    out.top = image.desc.top;
    out.right = image.desc.right;
    out.bottom = image.desc.bottom;
    return out;
}

WriteOutcome runWrite(const ModuleExports& m, const WriteJob& job, const std::string& path, ProgressRecord* progress)
{
    std::remove(path.c_str());
    FileRecordBlock record(path);
    HostImage image(job.width, job.height, job.bitCount);
    paint(image, job.seed);
    image.setRect(job.left, job.top, job.right, job.bottom);
    WriteOutcome out;
    out.code = m.WRITEBITMAP(&image.desc, record.handle(), progress);
    out.written = fileExists(path);
    out.file = readFile(path);
    return out;
}

InfoOutcome runInfo(const ModuleExports& m, const std::string& path)
{
    FileRecordBlock record(path);
    InfoOutcome out;
    out.code = m.GETBITMAPINFO(record.handle(), &out.record);
    return out;
}

// The calls a callback makes at each report, on files, records and images
// of their own, and what each gave every time.
struct InnerCalls {
    const ModuleExports* module = nullptr;
    std::string infoPath, readPath, writePath;
    const ReadJob* read = nullptr;
    const WriteJob* write = nullptr;
    // The outer call's reports, as its callback saw them.
    std::vector<int32_t> outerReports;
    std::vector<InfoOutcome> infos;
    std::vector<ReadOutcome> reads;
    std::vector<WriteOutcome> writes;
    // The inner calls' progress logs stay alive until the outer call is
    // over, so that a module that kept an inner record would still call a
    // live one and the difference shows in the comparison.
    std::deque<ProgressLog> logs;

    void runAll()
    {
        infos.push_back(runInfo(*module, infoPath));
        logs.emplace_back();
        ProgressRecord readProgress = logs.back().record();
        reads.push_back(runRead(*module, *read, readPath, &readProgress));
        reads.back().reports = logs.back().percents;
        logs.emplace_back();
        ProgressRecord writeProgress = logs.back().record();
        writes.push_back(runWrite(*module, *write, writePath, &writeProgress));
        writes.back().reports = logs.back().percents;
    }
};

int32_t BMP_CDECL reenteringProgress(uint32_t context, int32_t percent)
{
    InnerCalls* inner = reinterpret_cast<InnerCalls*>(uintptr_t(context));
    inner->outerReports.push_back(percent);
    inner->runAll();
    return 0;
}

ProgressRecord reenteringRecord(InnerCalls& inner)
{
    ProgressRecord p{};
    p.callback = &reenteringProgress;
    p.context = uint32_t(reinterpret_cast<uintptr_t>(&inner));
    return p;
}

// Each inner call's outcome at every report equals the same call made alone.
void expectInnerCallsAsAlone(const InnerCalls& inner, size_t reports)
{
    EXPECT_EQ(inner.infos.size(), reports);
    EXPECT_EQ(inner.reads.size(), reports);
    EXPECT_EQ(inner.writes.size(), reports);
    ProgressLog readLog;
    ProgressRecord readProgress = readLog.record();
    ReadOutcome readAlone = runRead(*inner.module, *inner.read, inner.readPath, &readProgress);
    readAlone.reports = readLog.percents;
    ProgressLog writeLog;
    ProgressRecord writeProgress = writeLog.record();
    WriteOutcome writeAlone = runWrite(*inner.module, *inner.write, inner.writePath, &writeProgress);
    writeAlone.reports = writeLog.percents;
    const InfoOutcome infoAlone = runInfo(*inner.module, inner.infoPath);
    ASSERT_EQ(readAlone.code, RESULT_OK) << inner.read->name << ": " << codeText(readAlone.code);
    ASSERT_EQ(writeAlone.code, RESULT_OK) << inner.write->name << ": " << codeText(writeAlone.code);
    for (size_t k = 0; k < inner.infos.size(); ++k) {
        EXPECT_TRUE(inner.infos[k] == infoAlone)
            << "GETBITMAPINFO at report " << k << ": " << codeText(inner.infos[k].code);
    }
    for (size_t k = 0; k < inner.reads.size(); ++k) {
        EXPECT_TRUE(inner.reads[k] == readAlone)
            << "READBITMAP of " << inner.read->name << " at report " << k << ": " << codeText(inner.reads[k].code);
    }
    for (size_t k = 0; k < inner.writes.size(); ++k) {
        EXPECT_TRUE(inner.writes[k] == writeAlone)
            << "WRITEBITMAP of " << inner.write->name << " at report " << k << ": " << codeText(inner.writes[k].code);
    }
}

class Reentry : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(module_.loaded()) << module_.error();
        reads_ = readJobs();
        writes_ = writeJobs();
        for (size_t k = 0; k < reads_.size(); ++k) writeFile(filePath(k), reads_[k].file);
    }

    std::string filePath(size_t k) const { return dir_.path("in-" + std::to_string(k) + ".bmp"); }

    // Inner calls on the files and images after the outer one's, in turn;
    // or, sameFile, the query and the read on the outer read's own file.
    InnerCalls innerFor(size_t outerRead, size_t outerWrite, bool sameFile = false)
    {
        InnerCalls inner;
        inner.module = &module_.exports();
        const size_t infoAt = sameFile ? outerRead : (outerRead + 2) % reads_.size();
        const size_t readAt = sameFile ? outerRead : (outerRead + 1) % reads_.size();
        inner.infoPath = filePath(infoAt);
        inner.readPath = filePath(readAt);
        inner.read = &reads_[readAt];
        inner.write = &writes_[(outerWrite + 1) % writes_.size()];
        inner.writePath = dir_.path("inner-out.bmp");
        return inner;
    }

    TempDir dir_;
    ModuleLoad module_;
    std::vector<ReadJob> reads_;
    std::vector<WriteJob> writes_;
};

// Also when the inner calls read the outer read's own file: the outer read
// holds it shared with readers, so the inner query and read get what they
// get alone, and the outer read goes on through its open.
TEST_F(Reentry, ReadGoesOnAsIfNothingHappened)
{
    const ModuleExports& m = module_.exports();
    for (bool sameFile : {false, true}) {
        for (size_t k = 0; k < reads_.size(); ++k) {
            SCOPED_TRACE(std::string(reads_[k].name) + (sameFile ? ", inner calls on the same file" : ""));
            ProgressLog log;
            ProgressRecord plain = log.record();
            ReadOutcome want = runRead(m, reads_[k], filePath(k), &plain);
            want.reports = log.percents;
            ASSERT_EQ(want.code, RESULT_OK) << codeText(want.code);
            ASSERT_GE(want.reports.size(), 4u);

            InnerCalls inner = innerFor(k, k, sameFile);
            ProgressRecord reentering = reenteringRecord(inner);
            ReadOutcome have = runRead(m, reads_[k], filePath(k), &reentering);
            have.reports = inner.outerReports;
            EXPECT_EQ(have.code, want.code) << codeText(have.code);
            EXPECT_EQ(have.reports, want.reports);
            EXPECT_TRUE(have.pixels == want.pixels) << "the picture differs";
            EXPECT_TRUE(have.palette == want.palette) << "the palette differs";
            EXPECT_EQ(have.paletteEntries, want.paletteEntries);
            EXPECT_EQ(have.flags, want.flags);
            EXPECT_TRUE(have == want);
            expectInnerCallsAsAlone(inner, inner.outerReports.size());
        }
    }
}

TEST_F(Reentry, WriteGoesOnAsIfNothingHappened)
{
    const ModuleExports& m = module_.exports();
    for (size_t k = 0; k < writes_.size(); ++k) {
        SCOPED_TRACE(writes_[k].name);
        const std::string out = dir_.path("out.bmp");
        ProgressLog log;
        ProgressRecord plain = log.record();
        WriteOutcome want = runWrite(m, writes_[k], out, &plain);
        want.reports = log.percents;
        ASSERT_EQ(want.code, RESULT_OK) << codeText(want.code);
        ASSERT_GE(want.reports.size(), 4u);

        InnerCalls inner = innerFor(k, k);
        ProgressRecord reentering = reenteringRecord(inner);
        WriteOutcome have = runWrite(m, writes_[k], out, &reentering);
        have.reports = inner.outerReports;
        EXPECT_EQ(have.code, want.code) << codeText(have.code);
        EXPECT_EQ(have.reports, want.reports);
        EXPECT_TRUE(have.file == want.file) << "the written file differs";
        EXPECT_TRUE(have == want);
        expectInnerCallsAsAlone(inner, inner.outerReports.size());
    }
}

}  // namespace
