// SPDX-License-Identifier: MIT
// threads_test.cpp - the exports called from eight threads at once, each
// thread on its own files and records, many rounds each: every depth, both
// RLE kinds, core and info headers, files that fail, progress callbacks that
// yield to the other threads and cancel now and then. Each round's outcome
// (answers, info record, pixels, palette, descriptor fields, reports, the
// bytes written) must equal what the same round gives when every round runs
// on one thread, one after the other. The files of different threads differ
// in size, pixel offset and palette length, so values one thread's call left
// behind would show in another's answer.
//
// The module is the one hosts load (libbmp.so.1 over the stand-in as
// installed, or bmp.dll), so anything a call left in the library, as a
// loaded library holds it, would show. BMP_THREAD_ROUNDS sets the rounds per thread; the race
// checker's run (cmake/memcheck.cmake) asks for few. Worker threads make no
// test assertion: they only record, and the main thread compares after
// joining. Reads share the files they read: eight threads reading the same
// few files at once, each through its own record, all succeed and all get
// what a read alone gets.
#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bmp.h"
#include "support/bmp_fixture.h"
#include "support/codes.h"
#include "support/file_record.h"
#include "support/host_image.h"
#include "support/module_loader.h"
#include "support/temp_files.h"

namespace {

using fixture::Bytes;

constexpr uint32_t THREADS = 8;
constexpr uint32_t DEFAULT_ROUNDS = 100;

uint32_t roundsPerThread()
{
    const char* text = std::getenv("BMP_THREAD_ROUNDS");
    if (text == nullptr) return DEFAULT_ROUNDS;
    const long n = std::strtol(text, nullptr, 10);
    return n > 0 ? uint32_t(n) : DEFAULT_ROUNDS;
}

// The kinds of file a round reads, and the host image each goes into.
enum class Kind { RGB1, RGB4_INTO_8, CORE8, RGB24, RLE8, RLE4_INTO_8, GAP8_CLR16, CUT24, NOT_BMP, MISSING };
constexpr uint32_t KIND_COUNT = 10;

struct ReadJob {
    Kind kind;
    Bytes file;
    int32_t width, height;      // of the host image
    uint16_t hostBitCount;
    int cancelAt;               // report answered with -128, or -1
};

struct WriteJob {
    int32_t width, height;
    uint16_t bitCount;
    uint16_t left, top, right, bottom;
    uint32_t seed;
    int cancelAt;
};

struct Round {
    ReadJob read;
    WriteJob write;
    int32_t fillValue;
};

// Everything one round hands back to its host.
struct Outcome {
    int32_t valid = 0, info = 0, infoNull = 0, read = 0, write = 0, zero = 0, capability = 0, libMain = 0;
    BitmapInfoRecord infoRecord{};
    std::vector<uint8_t> pixels, palette, filled;
    int16_t paletteEntries = 0;
    uint8_t flags = 0;
    uint16_t left = 0, top = 0, right = 0, bottom = 0;
    std::vector<int32_t> readReports, writeReports;
    bool written = false;
    Bytes writtenBytes;
    int32_t readHFile = 0, writeHFile = 0;
};

// The first field in which two outcomes differ, or "".
std::string difference(const Outcome& a, const Outcome& b)
{
#define SAME(field) \
    if (!(a.field == b.field)) return #field
    SAME(valid);
    SAME(info);
    SAME(infoNull);
    SAME(read);
    SAME(write);
    SAME(zero);
    SAME(capability);
    SAME(libMain);
    SAME(infoRecord.width);
    SAME(infoRecord.height);
    SAME(infoRecord.bitCount);
    SAME(pixels);
    SAME(palette);
    SAME(filled);
    SAME(paletteEntries);
    SAME(flags);
    SAME(left);
    SAME(top);
    SAME(right);
    SAME(bottom);
    SAME(readReports);
    SAME(writeReports);
    SAME(written);
    SAME(writtenBytes);
    SAME(readHFile);
    SAME(writeHFile);
#undef SAME
    return "";
}

Bytes withGap(const fixture::Picture& pic, uint32_t gap)
{
    fixture::BmpFile f;
    f.width = pic.width;
    f.height = pic.height;
    f.bitCount = 8;
    f.clrUsed = 16;
    f.palette = fixture::greyPalette(16);
    f.gap = Bytes(gap, 0x77);
    f.pixels = fixture::packRows(pic, 8);
    return fixture::buildBmp(f);
}

// Round r of thread t: the same for the one-thread run and the eight-thread
// run. Sizes, offsets and palettes differ from thread to thread.
Round makeRound(uint32_t t, uint32_t r)
{
    Round round{};
    const Kind kind = Kind((t + r) % KIND_COUNT);
    const int32_t w = int32_t(17 + 9 * t + r % 7);
    const int32_t h = int32_t(5 + 3 * t + r % 4);
    const uint32_t seed = t * 1000 + r;
    ReadJob& job = round.read;
    job.kind = kind;
    job.width = w;
    job.height = h;
    job.hostBitCount = 8;
    job.cancelAt = r % 4 == 3 ? int(r % 3) : -1;
    switch (kind) {
    case Kind::RGB1:
        job.file = fixture::simpleBmp(fixture::patternPicture(w, h, 1, seed), 1);
        job.hostBitCount = 1;
        break;
    case Kind::RGB4_INTO_8: job.file = fixture::simpleBmp(fixture::patternPicture(w, h, 4, seed), 4); break;
    case Kind::CORE8: job.file = fixture::simpleBmp(fixture::patternPicture(w, h, 8, seed), 8, true); break;
    case Kind::RGB24:
        job.file = fixture::simpleBmp(fixture::patternPicture(w, h, 24, seed), 24);
        job.hostBitCount = 24;
        break;
    case Kind::RLE8: job.file = fixture::rleBmp(fixture::realisticPicture(w, h, 8, seed), 8); break;
    case Kind::RLE4_INTO_8: job.file = fixture::rleBmp(fixture::realisticPicture(w, h, 4, seed), 4); break;
    case Kind::GAP8_CLR16: job.file = withGap(fixture::patternPicture(w, h, 4, seed), 3 + t * 5); break;
    case Kind::CUT24:
        job.file = fixture::simpleBmp(fixture::patternPicture(w, h, 24, seed), 24);
        job.file.resize(job.file.size() - size_t(w) * 2);
        job.hostBitCount = 24;
        break;
    case Kind::NOT_BMP: job.file = Bytes(200, uint8_t('A' + t)); break;
    case Kind::MISSING: break;
    }
    const uint16_t depths[] = {1, 8, 24};
    WriteJob& wj = round.write;
    wj.bitCount = depths[(t + 2 * r) % 3];
    wj.width = int32_t(11 + 13 * t + r % 5);
    wj.height = int32_t(4 + 2 * t + r % 3);
    wj.left = uint16_t(r % 3);
    wj.top = uint16_t(r % 2);
    wj.right = uint16_t(wj.width - 1 - int32_t(t % 3));
    wj.bottom = uint16_t(wj.height - 1);
    wj.seed = seed;
    wj.cancelAt = r % 5 == 4 ? int(1 + r % 2) : -1;
    round.fillValue = r % 9 == 8 ? 300 : int32_t((t * 37 + r) % 256);
    return round;
}

// The host's callback: records, hands the processor to another thread, and
// cancels at the chosen report.
struct Reports {
    std::vector<int32_t> percents;
    int cancelAt = -1;
};

int32_t BMP_CDECL yieldingProgress(uint32_t context, int32_t percent)
{
    Reports* reports = reinterpret_cast<Reports*>(uintptr_t(context));
    reports->percents.push_back(percent);
    std::this_thread::yield();
    if (reports->cancelAt >= 0 && reports->percents.size() - 1 == size_t(reports->cancelAt)) return ERR_CANCELLED;
    return 0;
}

ProgressRecord progressFor(Reports& reports)
{
    ProgressRecord p{};
    p.callback = &yieldingProgress;
    p.context = uint32_t(reinterpret_cast<uintptr_t>(&reports));
    return p;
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

Outcome runRound(const ModuleExports& m, const Round& round, const std::string& readPath,
                 const std::string& writePath)
{
    Outcome out;
    out.libMain = m.LibMain(nullptr);
    out.capability = m.GETWRITERCAPABILITY(round.write.bitCount == 24 ? 3 : 4, 0);

    const ReadJob& job = round.read;
    if (job.kind == Kind::MISSING) {
        std::remove(readPath.c_str());
    } else {
        writeFile(readPath, job.file);
    }
    {
        FileRecordBlock record(readPath);
        out.valid = m.GETBITMAPVALID(record.handle());
        out.info = m.GETBITMAPINFO(record.handle(), &out.infoRecord);
        out.infoNull = m.GETBITMAPINFO(record.handle(), nullptr);
        HostImage image(job.width, job.height, job.hostBitCount);
        image.setFullRect();
        Reports reports;
        reports.cancelAt = job.cancelAt;
        ProgressRecord progress = progressFor(reports);
        out.read = m.READBITMAP(record.handle(), &image.desc, &progress);
        out.pixels = image.snapshot();
        out.palette = image.paletteSnapshot();
        out.paletteEntries = image.desc.paletteEntries;
        out.flags = image.desc.flags;
        out.left = image.desc.left;
        out.top = image.desc.top;
        out.right = image.desc.right;
        out.bottom = image.desc.bottom;
        out.readReports = reports.percents;
        out.readHFile = record.hFile();
    }

    const WriteJob& wj = round.write;
    {
        writeFile(writePath, Bytes{'o', 'l', 'd'});
        FileRecordBlock record(writePath);
        HostImage image(wj.width, wj.height, wj.bitCount);
        paint(image, wj.seed);
        image.setRect(wj.left, wj.top, wj.right, wj.bottom);
        Reports reports;
        reports.cancelAt = wj.cancelAt;
        ProgressRecord progress = progressFor(reports);
        out.write = m.WRITEBITMAP(&image.desc, record.handle(), &progress);
        out.writeReports = reports.percents;
        out.writeHFile = record.hFile();
        out.written = fileExists(writePath);
        if (out.written) out.writtenBytes = readFile(writePath);

        out.zero = m.zeroimage(round.fillValue, &image.desc);
        out.filled = image.snapshot();
    }
    return out;
}

// Holds the workers until all of them are ready, so that they run at once.
class StartGate {
public:
    void wait()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        opened_.wait(lock, [this] { return open_; });
    }
    void open()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        open_ = true;
        opened_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable opened_;
    bool open_ = false;
};

TEST(Threads, EightThreadsGetWhatOneThreadGets)
{
    const ModuleExports& m = loadedModule();
    ASSERT_TRUE(resolvedEveryExport(m)) << "an export of the module did not resolve";
    const uint32_t rounds = roundsPerThread();

    TempDir dir(TempPlace::MEMORY);
    std::vector<std::string> readPaths, writePaths;
    for (uint32_t t = 0; t < THREADS; ++t) {
        readPaths.push_back(dir.path("in" + std::to_string(t) + ".bmp"));
        writePaths.push_back(dir.path("out" + std::to_string(t) + ".bmp"));
    }

    // The one-thread run: thread by thread, round by round.
    std::vector<std::vector<Outcome>> expected(THREADS);
    for (uint32_t t = 0; t < THREADS; ++t) {
        for (uint32_t r = 0; r < rounds; ++r) {
            expected[t].push_back(runRound(m, makeRound(t, r), readPaths[t], writePaths[t]));
        }
    }

    std::vector<std::vector<Outcome>> have(THREADS);
    StartGate gate;
    std::vector<std::thread> workers;
    for (uint32_t t = 0; t < THREADS; ++t) {
        workers.emplace_back([&, t] {
            gate.wait();
            for (uint32_t r = 0; r < rounds; ++r) {
                have[t].push_back(runRound(m, makeRound(t, r), readPaths[t], writePaths[t]));
            }
        });
    }
    gate.open();
    for (std::thread& w : workers) w.join();

    uint32_t cancelledReads = 0, cancelledWrites = 0, failedReads = 0;
    for (uint32_t t = 0; t < THREADS; ++t) {
        ASSERT_EQ(have[t].size(), size_t(rounds));
        for (uint32_t r = 0; r < rounds; ++r) {
            const std::string diff = difference(have[t][r], expected[t][r]);
            EXPECT_EQ(diff, "") << "thread " << t << ", round " << r << ": read " << codeText(have[t][r].read)
                                << " (one thread: " << codeText(expected[t][r].read) << "), write "
                                << codeText(have[t][r].write) << " (one thread: "
                                << codeText(expected[t][r].write) << ")";
            if (!diff.empty()) return;
            if (expected[t][r].read == ERR_CANCELLED) ++cancelledReads;
            if (expected[t][r].write == ERR_CANCELLED) ++cancelledWrites;
            if (expected[t][r].read < 0 && expected[t][r].read != ERR_CANCELLED) ++failedReads;
        }
    }
    // The rounds did what they are for.
    if (rounds >= 5) {
        EXPECT_GT(cancelledReads, 0u);
        EXPECT_GT(cancelledWrites, 0u);
        EXPECT_GT(failedReads, 0u);
    }
    // Nothing holds any of the files any more.
    for (uint32_t t = 0; t < THREADS; ++t) {
        for (const std::string& path : {readPaths[t], writePaths[t]}) {
            if (!fileExists(path)) continue;
            const HFILE h = _lopen(path.c_str(), OF_READ | OF_SHARE_EXCLUSIVE);
            EXPECT_NE(h, HFILE_ERROR) << path << " is still held";
            if (h != HFILE_ERROR) _lclose(h);
        }
    }
}

// The shared files: a palette file with its colours, a 24-bit file read
// straight into the host's rows, RLE8 through a palette into 24 bits.
struct SharedFile {
    Bytes file;
    int32_t width, height;
    uint16_t hostBitCount;
};

std::vector<SharedFile> sharedFiles()
{
    return {
        {fixture::simpleBmp(fixture::patternPicture(37, 21, 8, 3), 8), 37, 21, 8},
        {fixture::simpleBmp(fixture::patternPicture(20, 30, 24, 4), 24), 20, 30, 24},
        {fixture::rleBmp(fixture::realisticPicture(41, 17, 8, 5), 8), 41, 17, 24},
    };
}

// One round on a shared file, through a record of the thread's own: the
// probe, the query and the read, with a callback that yields at every report.
Outcome readShared(const ModuleExports& m, const SharedFile& shared, const std::string& path)
{
    Outcome out;
    FileRecordBlock record(path);
    out.valid = m.GETBITMAPVALID(record.handle());
    out.info = m.GETBITMAPINFO(record.handle(), &out.infoRecord);
    HostImage image(shared.width, shared.height, shared.hostBitCount);
    image.setFullRect();
    Reports reports;
    ProgressRecord progress = progressFor(reports);
    out.read = m.READBITMAP(record.handle(), &image.desc, &progress);
    out.pixels = image.snapshot();
    out.palette = image.paletteSnapshot();
    out.paletteEntries = image.desc.paletteEntries;
    out.flags = image.desc.flags;
    out.readReports = reports.percents;
    out.readHFile = record.hFile();
    return out;
}

TEST(Threads, ReadsOfTheSameFilesAtOnceAllSucceed)
{
    const ModuleExports& m = loadedModule();
    ASSERT_TRUE(resolvedEveryExport(m)) << "an export of the module did not resolve";
    const uint32_t rounds = roundsPerThread();
    const std::vector<SharedFile> files = sharedFiles();
    TempDir dir(TempPlace::MEMORY);
    std::vector<std::string> paths;
    std::vector<Outcome> alone;
    for (size_t k = 0; k < files.size(); ++k) {
        paths.push_back(dir.path("shared" + std::to_string(k) + ".bmp"));
        writeFile(paths.back(), files[k].file);
        alone.push_back(readShared(m, files[k], paths.back()));
        ASSERT_EQ(alone.back().read, RESULT_OK) << "file " << k << ": " << codeText(alone.back().read);
        ASSERT_EQ(alone.back().info, RESULT_OK) << "file " << k << ": " << codeText(alone.back().info);
        ASSERT_EQ(alone.back().valid, RESULT_OK);
    }

    std::vector<std::vector<Outcome>> have(THREADS);
    StartGate gate;
    std::vector<std::thread> workers;
    for (uint32_t t = 0; t < THREADS; ++t) {
        workers.emplace_back([&, t] {
            gate.wait();
            for (uint32_t r = 0; r < rounds; ++r) {
                const size_t k = (t + r) % files.size();
                have[t].push_back(readShared(m, files[k], paths[k]));
            }
        });
    }
    gate.open();
    for (std::thread& w : workers) w.join();

    for (uint32_t t = 0; t < THREADS; ++t) {
        ASSERT_EQ(have[t].size(), size_t(rounds));
        for (uint32_t r = 0; r < rounds; ++r) {
            const Outcome& want = alone[(t + r) % files.size()];
            const std::string diff = difference(have[t][r], want);
            EXPECT_EQ(diff, "") << "thread " << t << ", round " << r << ": probe " << codeText(have[t][r].valid)
                                << ", query " << codeText(have[t][r].info) << ", read "
                                << codeText(have[t][r].read);
            if (!diff.empty()) return;
        }
    }
    for (const std::string& path : paths) {
        const HFILE h = _lopen(path.c_str(), OF_READ | OF_SHARE_EXCLUSIVE);
        EXPECT_NE(h, HFILE_ERROR) << path << " is still held";
        if (h != HFILE_ERROR) _lclose(h);
    }
}

}  // namespace
