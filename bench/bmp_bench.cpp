// bmp_bench.cpp - how fast READBITMAP and WRITEBITMAP move a file's bytes,
// beside the raw cost of moving the same bytes, measured in the same run.
//
// The bench writes its own files (fixture writer, realistic pictures: flat
// areas, gradients, some noise) into a temporary folder, on tmpfs when the
// machine has /dev/shm: 24-, 8-, 4- and 1-bit files and RLE8/RLE4 files at
// the largest sizes the module takes (4048 x 4096, 1-bit 32384 x 4096) and
// at 640 x 480. For each it times
//   read        READBITMAP of the whole file into a host image allocated once
//   read_limit  read() in 12144-byte chunks, each row's bytes copied into an
//               image buffer (RLE files: the same reads, each row then set
//               with memset)
//   write       WRITEBITMAP of that image
//   write_limit write() of the same bytes in 12144-byte blocks
// and prints, after Google Benchmark's own lines, a table of MB/s of file
// size, the ratio of module time to limit time, and the module's peak
// working memory per call (the stand-in's LocalAlloc accounting). It
// reports; it never judges. Exit status 1 only when a call failed.
//
// The module's exports are linked in with its objects, the very objects
// libbmp.so is made of, over the stand-in's test build, which keeps that
// accounting (libbmp.so loaded from disk would bring the installed stand-in,
// which does not).
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bmp.h"
#include "platform_faults.h"
#include "support/bmp_fixture.h"

namespace {

// The module's read area and staging block: the limit moves bytes in the
// same chunks.
constexpr uint32_t CHUNK_BYTES = 12144;
// biCompression values of the format.
constexpr uint32_t RLE8_COMPRESSION = 1;
constexpr uint32_t RLE4_COMPRESSION = 2;

struct Kind {
    const char* name;
    uint16_t bits;
    bool rle;
    int32_t width, height;
    double readAim;   // the ratio to the limit the read should stay within
};

const Kind KINDS[] = {
    {"24bit_4048x4096", 24, false, 4048, 4096, 1.1}, {"8bit_4048x4096", 8, false, 4048, 4096, 1.1},
    {"4bit_4048x4096", 4, false, 4048, 4096, 2.5},   {"1bit_32384x4096", 1, false, 32384, 4096, 2.5},
    {"rle8_4048x4096", 8, true, 4048, 4096, 10.0},   {"rle4_4048x4096", 4, true, 4048, 4096, 10.0},
    {"24bit_640x480", 24, false, 640, 480, 1.1},     {"8bit_640x480", 8, false, 640, 480, 1.1},
    {"4bit_640x480", 4, false, 640, 480, 2.5},       {"1bit_640x480", 1, false, 640, 480, 2.5},
    {"rle8_640x480", 8, true, 640, 480, 10.0},       {"rle4_640x480", 4, true, 640, 480, 10.0},
};
constexpr double WRITE_AIM = 1.1;
constexpr uint32_t MEMORY_AIM = 64 * 1024;

// ---- the module's exports ---------------------------------------------

struct Module {
    ReadBitmapFn readBitmap = nullptr;
    WriteBitmapFn writeBitmap = nullptr;
};
Module module;

bool loadModule()
{
    module.readBitmap = READBITMAP;
    module.writeBitmap = WRITEBITMAP;
    return true;
}

// ---- host records ------------------------------------------------------

HGLOBAL newFileRecord(const std::string& path)
{
    const int32_t payload = int32_t(BMP_FILE_RECORD_PATH_OFFSET + path.size() + 1);
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, SIZE_T(payload) + 4);
    uint8_t* base = block ? static_cast<uint8_t*>(GlobalLock(block)) : nullptr;
    if (!base) return nullptr;
    std::memcpy(base, &payload, 4);
    reinterpret_cast<FileRecord*>(base + 4)->hFile = HFILE_ERROR;
    std::memcpy(base + 4 + BMP_FILE_RECORD_PATH_OFFSET, path.c_str(), path.size() + 1);
    GlobalUnlock(block);
    return block;
}

// A host that watches progress: the callback answers "go on".
int32_t BMP_CDECL keepGoing(uint32_t, int32_t)
{
    return 0;
}

struct Image {
    BITMAPINFOHEADER header{};
    std::vector<uint8_t> pixels;
    std::vector<uint8_t> palette = std::vector<uint8_t>(1024);
    ImageDescriptor desc{};

    Image(int32_t width, int32_t height, uint16_t bits)
    {
        header.biSize = 40;
        header.biWidth = width;
        header.biHeight = height;
        header.biPlanes = 1;
        header.biBitCount = bits;
        const uint32_t rowBytes = fixture::rowBytesFor(width, bits);
        pixels.assign(size_t(rowBytes) * size_t(height), 0);
        desc.bits = pixels.data();
        desc.left = 0;
        desc.top = 0;
        desc.right = uint16_t(width - 1);
        desc.bottom = uint16_t(height - 1);
        desc.rowBytes = uint16_t(rowBytes);
        desc.palette = palette.data();
        desc.header = &header;
    }
};

// ---- the files ---------------------------------------------------------

std::string workFolder;

struct BenchFile {
    std::string path;
    uint64_t size = 0;
    uint32_t pixelOffset = 0;
    uint32_t fileRowBytes = 0;   // uncompressed files
    uint16_t hostBits = 0;       // 4-bit files go into 8-bit images
};

bool saveBytes(const std::string& path, const fixture::Bytes& bytes)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

// Made on first use, so a filtered run makes only the files it needs.
const BenchFile& fileFor(const Kind& k)
{
    static std::map<std::string, BenchFile> made;
    auto found = made.find(k.name);
    if (found != made.end()) return found->second;
    BenchFile f;
    f.path = workFolder + "/" + k.name + ".bmp";
    f.hostBits = k.bits == 4 ? 8 : k.bits;
    fixture::Bytes bytes;
    {
        const fixture::Picture pic = fixture::realisticPicture(k.width, k.height, k.bits, 7);
        if (k.rle) {
            fixture::BmpFile b;
            b.width = k.width;
            b.height = k.height;
            b.bitCount = k.bits;
            b.compression = k.bits == 8 ? RLE8_COMPRESSION : RLE4_COMPRESSION;
            b.palette = fixture::greyPalette(1u << k.bits);
            b.pixels = k.bits == 8 ? fixture::encodeRle8(pic) : fixture::encodeRle4(pic);
            b.sizeImage = uint32_t(b.pixels.size());
            bytes = fixture::buildBmp(b);
        } else {
            bytes = fixture::simpleBmp(pic, k.bits);
            f.fileRowBytes = fixture::rowBytesFor(k.width, k.bits);
        }
    }
    f.size = bytes.size();
    f.pixelOffset = fixture::getLE32(bytes, fixture::off::bfOffBits);
    if (!saveBytes(f.path, bytes)) std::fprintf(stderr, "bmp_bench: cannot write %s\n", f.path.c_str());
    return made.emplace(k.name, f).first->second;
}

// ---- the four measurements ----------------------------------------------

void benchRead(benchmark::State& state, const Kind& k)
{
    const BenchFile& f = fileFor(k);
    Image image(k.width, k.height, f.hostBits);
    HGLOBAL file = newFileRecord(f.path);
    ProgressRecord progress{keepGoing, 0, 0};
    uint32_t peak = 0;
    for (auto _ : state) {
        platformFaultsReset();
        const int32_t code = module.readBitmap(file, &image.desc, &progress);
        if (code != RESULT_OK) {
            state.SkipWithError(("READBITMAP: " + std::to_string(code)).c_str());
            break;
        }
        peak = std::max(peak, platformLocalBytesPeak());
    }
    GlobalFree(file);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(f.size));
    state.counters["peak_work_bytes"] = double(peak);
}

void benchReadLimit(benchmark::State& state, const Kind& k)
{
    const BenchFile& f = fileFor(k);
    Image image(k.width, k.height, f.hostBits);
    std::vector<uint8_t> chunk(CHUNK_BYTES);
    const uint32_t imageRow = image.desc.rowBytes;
    const uint32_t copyBytes = std::min(f.fileRowBytes, imageRow);
    for (auto _ : state) {
        const int fd = open(f.path.c_str(), O_RDONLY);
        if (fd < 0) {
            state.SkipWithError("open failed");
            break;
        }
        // Headers are passed over; each row's bytes go to their image row
        // as they arrive, a row that straddles two chunks in two pieces.
        uint32_t skip = f.pixelOffset, row = 0, inRow = 0;
        for (;;) {
            const ssize_t got = read(fd, chunk.data(), CHUNK_BYTES);
            if (got <= 0) break;
            if (k.rle) continue;
            const uint8_t* p = chunk.data();
            uint32_t left = uint32_t(got);
            const uint32_t passed = std::min(skip, left);
            p += passed;
            left -= passed;
            skip -= passed;
            while (left > 0 && row < uint32_t(k.height)) {
                const uint32_t take = std::min(left, f.fileRowBytes - inRow);
                if (inRow < copyBytes)
                    std::memcpy(image.pixels.data() + size_t(row) * imageRow + inRow, p,
                                std::min(take, copyBytes - inRow));
                p += take;
                left -= take;
                inRow += take;
                if (inRow == f.fileRowBytes) {
                    inRow = 0;
                    ++row;
                }
            }
        }
        close(fd);
        if (k.rle)
            for (int32_t r = 0; r < k.height; ++r)
                std::memset(image.pixels.data() + size_t(r) * imageRow, r & 0xFF, size_t(k.width));
        benchmark::DoNotOptimize(image.pixels.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(f.size));
}

// The image a write starts from: the file read once, as a host holds it.
std::unique_ptr<Image> loadedImage(const Kind& k, const BenchFile& f)
{
    auto image = std::make_unique<Image>(k.width, k.height, f.hostBits);
    HGLOBAL file = newFileRecord(f.path);
    ProgressRecord progress{nullptr, 0, 0};
    const int32_t code = module.readBitmap(file, &image->desc, &progress);
    GlobalFree(file);
    if (code != RESULT_OK) return nullptr;
    return image;
}

std::string outPath(const Kind& k, const char* what)
{
    return workFolder + "/" + k.name + "." + what + ".bmp";
}

void benchWrite(benchmark::State& state, const Kind& k)
{
    const BenchFile& f = fileFor(k);
    std::unique_ptr<Image> image = loadedImage(k, f);
    if (!image) {
        state.SkipWithError("READBITMAP of the source failed");
        return;
    }
    const std::string path = outPath(k, "written");
    HGLOBAL file = newFileRecord(path);
    ProgressRecord progress{keepGoing, 0, 0};
    uint32_t peak = 0;
    for (auto _ : state) {
        platformFaultsReset();
        const int32_t code = module.writeBitmap(&image->desc, file, &progress);
        if (code != RESULT_OK) {
            state.SkipWithError(("WRITEBITMAP: " + std::to_string(code)).c_str());
            break;
        }
        peak = std::max(peak, platformLocalBytesPeak());
    }
    GlobalFree(file);
    struct stat st {};
    stat(path.c_str(), &st);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(st.st_size));
    state.counters["peak_work_bytes"] = double(peak);
}

void benchWriteLimit(benchmark::State& state, const Kind& k)
{
    // The same bytes the module writes: its file, made once.
    const BenchFile& f = fileFor(k);
    std::unique_ptr<Image> image = loadedImage(k, f);
    const std::string model = outPath(k, "model"), path = outPath(k, "limit");
    HGLOBAL file = newFileRecord(model);
    ProgressRecord progress{nullptr, 0, 0};
    if (!image || module.writeBitmap(&image->desc, file, &progress) != RESULT_OK) {
        GlobalFree(file);
        state.SkipWithError("the model file could not be written");
        return;
    }
    GlobalFree(file);
    std::vector<uint8_t> bytes;
    {
        FILE* in = std::fopen(model.c_str(), "rb");
        if (in) {
            uint8_t buffer[65536];
            size_t n;
            while ((n = std::fread(buffer, 1, sizeof buffer, in)) > 0) bytes.insert(bytes.end(), buffer, buffer + n);
            std::fclose(in);
        }
    }
    for (auto _ : state) {
        // As the module does: the old file goes, a new one is written.
        unlink(path.c_str());
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0) {
            state.SkipWithError("open failed");
            break;
        }
        for (size_t done = 0; done < bytes.size();) {
            const size_t n = std::min<size_t>(CHUNK_BYTES, bytes.size() - done);
            if (write(fd, bytes.data() + done, n) != ssize_t(n)) {
                state.SkipWithError("write failed");
                break;
            }
            done += n;
        }
        close(fd);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}

// ---- the table -----------------------------------------------------------

class RatioReporter : public benchmark::ConsoleReporter {
public:
    // Colours only on a terminal: the lines often go into a log.
    RatioReporter() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_Defaults : OO_Tabular) {}

    struct Result {
        double time = 0;   // per iteration; every benchmark here counts in ms
        double bytesPerSecond = 0;
        double peak = -1;
        bool failed = false;
    };

    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            // With --benchmark_repetitions the median stands for the runs.
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "median") continue;
            if (run.run_type == Run::RT_Iteration && run.repetitions > 1) continue;
            Result r;
            r.failed = run.error_occurred;
            r.time = run.GetAdjustedRealTime();   // per iteration, in the benchmark's unit
            auto bps = run.counters.find("bytes_per_second");
            if (bps != run.counters.end()) r.bytesPerSecond = bps->second.value;
            auto peak = run.counters.find("peak_work_bytes");
            if (peak != run.counters.end()) r.peak = peak->second.value;
            failed_ |= r.failed;
            results_[run.run_name.function_name] = r;
        }
    }

    bool failed() const { return failed_; }

    void printTable() const
    {
        std::printf("\n%-18s %-6s %11s %11s %7s %5s %10s\n", "file", "op", "module MB/s", "limit MB/s", "ratio",
                    "aim", "peak work");
        for (const Kind& k : KINDS) {
            for (const char* op : {"read", "write"}) {
                auto m = results_.find(std::string(op) + "/" + k.name);
                auto l = results_.find(std::string(op) + "_limit/" + k.name);
                if (m == results_.end() || l == results_.end() || m->second.failed || l->second.failed) continue;
                const double ratio = l->second.time > 0 ? m->second.time / l->second.time : 0;
                const double aim = std::string(op) == "read" ? k.readAim : WRITE_AIM;
                std::printf("%-18s %-6s %11.0f %11.0f %7.2f %5.1f %7.1f KiB%s\n", k.name, op,
                            m->second.bytesPerSecond / 1e6, l->second.bytesPerSecond / 1e6, ratio, aim,
                            m->second.peak / 1024.0,
                            ratio > aim || m->second.peak > MEMORY_AIM ? "  (short of the aim)" : "");
            }
        }
    }

private:
    std::map<std::string, Result> results_;
    bool failed_ = false;
};

void removeWorkFolder()
{
    if (workFolder.empty()) return;
    const std::string command = "rm -rf '" + workFolder + "'";
    if (std::system(command.c_str()) != 0) std::fprintf(stderr, "bmp_bench: could not remove %s\n", workFolder.c_str());
}

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
    if (!loadModule()) return 1;
    // On tmpfs when there is one: on a disk, the write-back of one write
    // measurement's dirty pages would fall on whichever measurement runs next.
    char shmFolder[] = "/dev/shm/bmp-bench-XXXXXX";
    char tmpFolder[] = "/tmp/bmp-bench-XXXXXX";
    const char* folder = mkdtemp(shmFolder);
    if (!folder) folder = mkdtemp(tmpFolder);
    if (!folder) {
        std::fprintf(stderr, "bmp_bench: no temporary folder\n");
        return 1;
    }
    workFolder = folder;

    for (const Kind& k : KINDS) {
        const std::string name = k.name;
        benchmark::RegisterBenchmark(("read/" + name).c_str(), benchRead, k)->UseRealTime()->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("read_limit/" + name).c_str(), benchReadLimit, k)->UseRealTime()->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("write/" + name).c_str(), benchWrite, k)->UseRealTime()->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("write_limit/" + name).c_str(), benchWriteLimit, k)->UseRealTime()->Unit(benchmark::kMillisecond);
    }
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printTable();
    benchmark::Shutdown();
    removeWorkFolder();
    return reporter.failed() ? 1 : 0;
}
