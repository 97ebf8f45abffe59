// SPDX-License-Identifier: MIT
// bmp_bench.cpp - how fast READBITMAP and WRITEBITMAP move a file's bytes,
// beside the readers and writers a user would pick instead and beside the
// raw cost of moving the same bytes, all in the same run on the same files.
//
// The bench writes its own files (fixture writer, realistic pictures: flat
// areas, gradients, some noise) into a temporary folder, on tmpfs when the
// machine has /dev/shm: 24-, 32-, 16-, 8-, 4- and 1-bit files and RLE8/RLE4
// files at the largest sizes the module takes (4048 x 4096, 1-bit 32384 x
// 4096) and at 640 x 480; RLE24, Huffman 1D and 64-bit files at 4048 x 4096.
// For each it times
//   read/F/module            READBITMAP into a host image of the file's kind
//                            (4-bit and RLE4 files into 8-bit images, 16-,
//                            32- and 64-bit files into 24-bit images), with
//                            no progress callback
//   read/F/module_into_24bit READBITMAP of a palette file into a 24-bit image
//   read/F/PEER              the peer's own load of the file, and its free
//   read/F/limit             open(), one read() of the whole file, each row
//                            copied into an image (RLE: each row then set)
//   read/F/limit_12144       the same in 12144-byte chunks
//   read/F/limit_direct      open(), lseek(), one read() of the pixel data
//                            straight into the image, close(): uncompressed
//                            1-, 8- and 24-bit files whose rows are the
//                            image's rows byte for byte
//   write/F/module           WRITEBITMAP of the picture as a host holds it
//   write/F/PEER             the peer's own save of its picture of the file
//   write/F/limit            unlink(), open(), one write() of the module's
//                            bytes, close(); limit_12144 in 12144-byte blocks
//   write/F/limit_replace    the module's steps: open() of a new file beside
//                            the target, one write(), fsync(), close(),
//                            rename() over the target; _no_sync without the
//                            fsync()
//   write/F/..._var_tmp      the module and the two replace limits writing
//                            under /var/tmp, on the machine's disk
// Every buffer that read() fills or write() drains, the limits' and the
// host images', starts on a page.
// Before a line is timed, its picture is checked: a reader's against the
// file's pixels, a writer's file read back by the module. A line whose
// picture is wrong is not timed. Pillow runs in /usr/bin/python3 after the
// other lines of each file (pillow_peer.py), checked and timed the same way.
//
// At the end it prints, per kind of work, the module's time, the best peer,
// the whole-file limit and the second limit (direct-read or replace), the
// ratios and their aims, and the module's peak working memory (the
// stand-in's LocalAlloc accounting); then every aim with the limit or peer
// it is taken over, met or missed, and what fsync() costs a write on the
// bench's folder and on the disk. --table_out=FILE writes the first table
// as tab-separated lines, which draw_chart.py turns into a chart. All lines
// run in one Google Benchmark run, so --benchmark_out keeps every one
// (Pillow's, timed in Python, are in the tables only). It reports; it never judges times. Exit status 1 when a module
// call failed or a module picture was wrong.
#include <benchmark/benchmark.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <regex>
#include <string>
#include <tuple>
#include <vector>

#include "bench_files.h"
#include "bench_module.h"
#include "limits.h"
#include "peers.h"
#include "platform_faults.h"

namespace {

using namespace bench;

constexpr Coding PLAIN = Coding::Plain, RLE = Coding::Rle, HUFFMAN = Coding::Huffman;

const Kind KINDS[] = {
    {"24bit_4048x4096", 24, PLAIN, 4048, 4096}, {"32bit_4048x4096", 32, PLAIN, 4048, 4096},
    {"16bit_4048x4096", 16, PLAIN, 4048, 4096}, {"8bit_4048x4096", 8, PLAIN, 4048, 4096},
    {"4bit_4048x4096", 4, PLAIN, 4048, 4096},   {"1bit_32384x4096", 1, PLAIN, 32384, 4096},
    {"rle8_4048x4096", 8, RLE, 4048, 4096},     {"rle4_4048x4096", 4, RLE, 4048, 4096},
    {"rle24_4048x4096", 24, RLE, 4048, 4096},   {"huff1d_4048x4096", 1, HUFFMAN, 4048, 4096},
    {"64bit_4048x4096", 64, PLAIN, 4048, 4096}, {"24bit_640x480", 24, PLAIN, 640, 480},
    {"32bit_640x480", 32, PLAIN, 640, 480},     {"16bit_640x480", 16, PLAIN, 640, 480},
    {"8bit_640x480", 8, PLAIN, 640, 480},       {"4bit_640x480", 4, PLAIN, 640, 480},
    {"1bit_640x480", 1, PLAIN, 640, 480},       {"rle8_640x480", 8, RLE, 640, 480},
    {"rle4_640x480", 4, RLE, 640, 480},
};

const char* const PILLOW = "Pillow";
const char* const PYTHON = "/usr/bin/python3";

bool small(const Kind& k)
{
    return k.height < 4096;
}

const Kind* kindOf(uint16_t bits, Coding coding, bool isSmall)
{
    for (const Kind& k : KINDS)
        if (k.bits == bits && k.coding == coding && small(k) == isSmall) return &k;
    return nullptr;
}

// The host depth a file is read into: its own, 8 for 4-bit files, 24 for
// 16-, 32- and 64-bit files.
uint16_t hostBitsFor(const Kind& k)
{
    if (k.bits > 8) return 24;
    return k.bits == 4 ? 8 : k.bits;
}

// Palette files read into 24-bit images: those a 24-bit host can be as
// wide as (4048 pixels at most); Huffman 1D files are read into 1-bit images
// only here.
bool expandable(const Kind& k)
{
    return k.bits <= 8 && k.width <= 4048 && k.coding != Coding::Huffman;
}

bool writable(const Kind& k)
{
    return !compressed(k) && (k.bits == 1 || k.bits == 8 || k.bits == 24);
}

// Files whose rows the host image of their own depth holds byte for byte:
// uncompressed 1-, 8- and 24-bit files whose rows are whole 4-byte words
// (the bench's host images have no pad). The module reads these straight
// into the host; the direct-read limit is measured for them.
bool ownLayout(const Kind& k)
{
    if (compressed(k) || (k.bits != 1 && k.bits != 8 && k.bits != 24)) return false;
    return uint64_t(k.width) * k.bits % 32 == 0;
}

std::string folder;
// The machine's disk, for the lines that show what a flush costs there:
// made on first use under /var/tmp, removed at the end.
std::string diskFolder;

const std::string& onDisk()
{
    if (diskFolder.empty()) {
        char name[] = "/var/tmp/bmp-bench-XXXXXX";
        if (const char* made = mkdtemp(name)) diskFolder = made;
    }
    return diskFolder;
}

// ---- options of the bench's own, read beside Google Benchmark's ----------

struct Options {
    int repetitions = 1;
    double minTime = 0.5;
    std::string filter;
    std::string tableOut;
} options;

void readOptions(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto value = [&](const char* flag) -> const char* {
            const size_t n = std::strlen(flag);
            return a.compare(0, n, flag) == 0 ? argv[i] + n : nullptr;
        };
        if (const char* v = value("--benchmark_repetitions=")) options.repetitions = std::max(1, std::atoi(v));
        if (const char* v = value("--benchmark_min_time=")) options.minTime = std::atof(v);
        if (const char* v = value("--benchmark_filter=")) options.filter = v;
    }
}

// Takes --table_out=FILE out of the arguments before Google Benchmark sees them.
void takeTableOut(int& argc, char** argv)
{
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--table_out=", 12) == 0) options.tableOut = argv[i] + 12;
        else argv[kept++] = argv[i];
    }
    argc = kept;
}

// Google Benchmark's filter: a regular expression searched for in the name,
// or, after a leading '-', one whose names are left out.
bool selected(const std::string& name)
{
    if (options.filter.empty() || options.filter == "all" || options.filter == ".") return true;
    const bool negative = options.filter[0] == '-';
    const std::regex re(negative ? options.filter.substr(1) : options.filter);
    return std::regex_search(name, re) != negative;
}

// ---- checks before timing -------------------------------------------------

// name -> "" when the line's picture was right, else why it is not timed.
std::map<std::string, std::string> checks;
// The module's failures that are faults (exit status 1).
std::vector<std::string> moduleFaults;

const std::string& checked(const std::string& name, const auto& check)
{
    auto found = checks.find(name);
    if (found == checks.end()) found = checks.emplace(name, check()).first;
    return found->second;
}

std::string codeText(int32_t code)
{
    return std::string(bmpResultName(int16_t(code))) + " (" + std::to_string(code) + ")";
}

// The module's picture of a file read whole into a host of the given depth.
std::string checkModuleRead(const BenchFile& f, uint16_t hostBits, const std::string& name)
{
    HostImage image(f.kind->width, f.kind->height, hostBits);
    const int32_t code = readWhole(f.path, image);
    if (code == ERR_BAD_DEPTH && (hostBits != hostBitsFor(*f.kind) || f.kind->bits > 24 || f.kind->bits == 16))
        return "the module does not read this kind: " + codeText(code);
    std::string why = code != RESULT_OK ? "READBITMAP: " + codeText(code) : comparePicture(f, image.decoded());
    if (!why.empty()) moduleFaults.push_back(name + ": " + why);
    return why;
}

// A written file, read back by the module into a host of the file's depth.
std::string checkWritten(const BenchFile& f, const std::string& path)
{
    HostImage image(f.kind->width, f.kind->height, f.kind->bits);
    const int32_t code = readWhole(path, image);
    if (code != RESULT_OK) return "its file read back: " + codeText(code);
    const std::string why = comparePicture(f, image.decoded());
    return why.empty() ? "" : "its file read back: " + why;
}

// ---- the measurements -----------------------------------------------------

// The timed lines of one size and depth read into one image: a fresh buffer
// of 47 MiB lands on other pages each time it is allocated, and on this kind
// of machine the kernel's copy into it then takes anywhere from 6 to 11 ms
// for the same file, which moved the module's line and its limits apart by
// up to 1.5 x. Into the same pages they move together.
HostImage& sharedImage(int32_t width, int32_t height, uint16_t bits)
{
    static std::map<std::tuple<int32_t, int32_t, uint16_t>, std::unique_ptr<HostImage>> images;
    std::unique_ptr<HostImage>& image = images[{width, height, bits}];
    if (!image) image = std::make_unique<HostImage>(width, height, bits);
    return *image;
}

void benchModuleRead(benchmark::State& state, const Kind& k, uint16_t hostBits, const std::string& name)
{
    const BenchFile& f = benchFile(k, folder);
    const std::string& why = checked(name, [&] { return checkModuleRead(f, hostBits, name); });
    if (!why.empty()) {
        state.SkipWithError(why.c_str());
        return;
    }
    HostImage& image = sharedImage(k.width, k.height, hostBits);
    HGLOBAL file = newFileRecord(f.path);
    // A host that does not watch progress: with a callback, rows go straight
    // into the host only where no report falls among them.
    ProgressRecord progress{nullptr, 0, 0};
    uint32_t peak = 0;
    for (auto _ : state) {
        platformFaultsReset();
        const int32_t code = readBitmap(file, &image.desc, &progress);
        if (code != RESULT_OK) {
            state.SkipWithError(("READBITMAP: " + codeText(code)).c_str());
            moduleFaults.push_back(name + ": READBITMAP " + codeText(code));
            break;
        }
        peak = std::max(peak, platformLocalBytesPeak());
    }
    GlobalFree(file);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(f.size));
    state.counters["peak_work_bytes"] = double(peak);
}

void benchPeerRead(benchmark::State& state, const Kind& k, const ReadPeer& peer, const std::string& name)
{
    const BenchFile& f = benchFile(k, folder);
    const std::string& why = checked(name, [&] {
        Decoded d;
        std::string failure;
        if (!peer.read(f.path, &d, &failure)) return "the peer fails: " + failure;
        const std::string wrong = comparePicture(f, d);
        return wrong.empty() ? wrong : "wrong picture: " + wrong;
    });
    if (!why.empty()) {
        state.SkipWithError(why.c_str());
        return;
    }
    std::string failure;
    for (auto _ : state) {
        if (!peer.read(f.path, nullptr, &failure)) {
            state.SkipWithError(failure.c_str());
            break;
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(f.size));
}

void benchReadLimit(benchmark::State& state, const Kind& k, uint32_t chunk)
{
    const BenchFile& f = benchFile(k, folder);
    HostImage& image = sharedImage(k.width, k.height, hostBitsFor(k));
    PageBytes buffer;
    for (auto _ : state) {
        if (!readLimit(f, buffer, image.pixels.data(), image.desc.rowBytes, chunk)) {
            state.SkipWithError("open failed");
            break;
        }
        benchmark::DoNotOptimize(image.pixels.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(f.size));
}

void benchDirectReadLimit(benchmark::State& state, const Kind& k)
{
    const BenchFile& f = benchFile(k, folder);
    HostImage& image = sharedImage(k.width, k.height, hostBitsFor(k));
    if (image.desc.rowBytes != f.fileRowBytes) {
        state.SkipWithError("the image's rows are not the file's");
        return;
    }
    for (auto _ : state) {
        if (!directReadLimit(f, image.pixels.data(), image.pixels.size())) {
            state.SkipWithError("open or read failed");
            break;
        }
        benchmark::DoNotOptimize(image.pixels.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(f.size));
}

std::string outPath(const Kind& k, const std::string& who, const std::string& in = folder)
{
    return in + "/" + k.name + "." + who + ".bmp";
}

uint64_t fileSize(const std::string& path)
{
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? uint64_t(st.st_size) : 0;
}

// The module's write into the bench's folder, or into `into` (the disk's).
void benchModuleWrite(benchmark::State& state, const Kind& k, const std::string& name, const std::string& into)
{
    const BenchFile& f = benchFile(k, folder);
    HostImage image(k.width, k.height, k.bits);
    if (into.empty()) {
        state.SkipWithError("no folder under /var/tmp");
        return;
    }
    const std::string path = outPath(k, "module", into);
    HGLOBAL file = newFileRecord(path);
    ProgressRecord progress{keepGoing, 0, 0};
    const std::string& why = checked(name, [&] {
        int32_t code = readWhole(f.path, image);
        if (code != RESULT_OK) return "READBITMAP of the source: " + codeText(code);
        code = writeBitmap(&image.desc, file, &progress);
        std::string wrong = code != RESULT_OK ? "WRITEBITMAP: " + codeText(code) : checkWritten(f, path);
        if (!wrong.empty()) moduleFaults.push_back(name + ": " + wrong);
        return wrong;
    });
    if (!why.empty() || readWhole(f.path, image) != RESULT_OK) {
        state.SkipWithError(why.c_str());
        GlobalFree(file);
        return;
    }
    uint32_t peak = 0;
    for (auto _ : state) {
        platformFaultsReset();
        const int32_t code = writeBitmap(&image.desc, file, &progress);
        if (code != RESULT_OK) {
            state.SkipWithError(("WRITEBITMAP: " + codeText(code)).c_str());
            moduleFaults.push_back(name + ": WRITEBITMAP " + codeText(code));
            break;
        }
        peak = std::max(peak, platformLocalBytesPeak());
    }
    GlobalFree(file);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(fileSize(path)));
    state.counters["peak_work_bytes"] = double(peak);
}

void benchPeerWrite(benchmark::State& state, const Kind& k, const WritePeer& peer, const std::string& name)
{
    const BenchFile& f = benchFile(k, folder);
    const std::string path = outPath(k, peer.name);
    std::string failure;
    void* picture = peer.prepare(f, &failure);
    if (!picture) {
        state.SkipWithError(("the peer cannot load the picture: " + failure).c_str());
        return;
    }
    const std::string& why = checked(name, [&] {
        if (!peer.write(picture, path)) return std::string("the peer fails to write");
        return checkWritten(f, path);
    });
    if (!why.empty()) {
        peer.release(picture);
        state.SkipWithError(why.c_str());
        return;
    }
    for (auto _ : state) {
        if (!peer.write(picture, path)) {
            state.SkipWithError("the peer fails to write");
            break;
        }
    }
    peer.release(picture);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(fileSize(path)));
}

// How a write limit puts the bytes in place.
enum class WriteWay : uint8_t {
    Unlink,        // unlink(), open(), write(), close(): the module's steps before the safe replace
    Replace,       // open() beside, write(), fsync(), close(), rename(): the module's steps now
    ReplaceNoSync  // the same without fsync(): what the flush adds is the difference
};

// The bytes the module writes for a kind of file: its file, made once.
const PageBytes& modelBytes(const Kind& k)
{
    static std::map<const Kind*, PageBytes> made;
    auto found = made.find(&k);
    if (found != made.end()) return found->second;
    PageBytes& bytes = made[&k];
    const BenchFile& f = benchFile(k, folder);
    HostImage image(k.width, k.height, k.bits);
    const std::string model = outPath(k, "model");
    HGLOBAL file = newFileRecord(model);
    ProgressRecord progress{nullptr, 0, 0};
    if (readWhole(f.path, image) == RESULT_OK && writeBitmap(&image.desc, file, &progress) == RESULT_OK) {
        const std::vector<uint8_t> loaded = loadBytes(model);
        bytes.assign(loaded.begin(), loaded.end());
    }
    GlobalFree(file);
    return bytes;
}

void benchWriteLimit(benchmark::State& state, const Kind& k, WriteWay way, uint32_t chunk, const std::string& into)
{
    const PageBytes& bytes = modelBytes(k);
    if (bytes.empty()) {
        state.SkipWithError("the model file could not be written");
        return;
    }
    if (into.empty()) {
        state.SkipWithError("no folder under /var/tmp");
        return;
    }
    const char* who = way == WriteWay::Unlink    ? (chunk == WHOLE_FILE ? "limit" : "limit_chunked")
                      : way == WriteWay::Replace ? "limit_replace"
                                                 : "limit_replace_no_sync";
    const std::string path = outPath(k, who, into);
    for (auto _ : state) {
        const bool ok = way == WriteWay::Unlink ? writeLimit(bytes, path, chunk)
                                                : replaceLimit(bytes, path, way == WriteWay::Replace);
        if (!ok) {
            state.SkipWithError("write failed");
            break;
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}

// ---- results ----------------------------------------------------------------

struct Result {
    double ms = 0;  // per call; every line here counts in ms
    double peak = -1;
    std::string error;
};
std::map<std::string, Result> results;

// Called once a line's runs are reported (Pillow's lines of a file follow
// its last line).
void afterLine(const std::string& name);

class Reporter : public benchmark::ConsoleReporter {
public:
    // Colours only on a terminal: the lines often go into a log.
    Reporter() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_Defaults : OO_Tabular) {}

    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            // With --benchmark_repetitions the median stands for the runs.
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "median") continue;
            if (run.run_type == Run::RT_Iteration && run.repetitions > 1 && !run.error_occurred) continue;
            Result r;
            if (run.error_occurred) r.error = run.error_message.empty() ? "failed" : run.error_message;
            r.ms = run.GetAdjustedRealTime();
            auto peak = run.counters.find("peak_work_bytes");
            if (peak != run.counters.end()) r.peak = peak->second.value;
            results[run.run_name.function_name] = r;
        }
        for (const Run& run : runs) afterLine(run.run_name.function_name);
    }
};

// ---- Pillow, in Python ----------------------------------------------------

std::string pillowScript()
{
    return BMP_BENCH_PILLOW_SCRIPT;
}

std::vector<std::vector<std::string>> runPython(const std::string& args)
{
    std::vector<std::vector<std::string>> lines;
    const std::string command = std::string(PYTHON) + " '" + pillowScript() + "' " + args;
    FILE* p = popen(command.c_str(), "r");
    if (!p) return lines;
    char buffer[4096];
    while (std::fgets(buffer, sizeof buffer, p)) {
        std::string line(buffer);
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
        std::vector<std::string> fields;
        size_t start = 0;
        for (size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1)
            fields.push_back(line.substr(start, tab - start));
        fields.push_back(line.substr(start));
        lines.push_back(fields);
    }
    pclose(p);
    return lines;
}

// Pillow's lines of one kind of file.
void runPillow(const Kind& kind)
{
    if (access(PYTHON, X_OK) != 0) {
        static bool told = false;
        if (!told) std::printf("Pillow: %s is not there (Debian: python3-pil); left out\n", PYTHON);
        told = true;
        return;
    }
    struct Job {
        std::string line, name;
        const Kind* kind;
        bool write;
    };
    std::vector<Job> jobs;
    for (const Kind& k : KINDS) {
        if (&k != &kind) continue;
        const std::string readName = std::string("read/") + k.name + "/" + PILLOW;
        if (selected(readName)) {
            const BenchFile& f = benchFile(k, folder);
            const char* layout = f.indexed ? "indexed" : k.bits == 16 ? "rgb16" : "rgb";
            jobs.push_back(
                {"read\t" + readName + "\t" + f.path + "\t" + f.expectedPath + "\t" + layout, readName, &k, false});
        }
        const std::string writeName = std::string("write/") + k.name + "/" + PILLOW;
        if (writable(k) && selected(writeName)) {
            const BenchFile& f = benchFile(k, folder);
            jobs.push_back({"write\t" + writeName + "\t" + f.path + "\t" + outPath(k, PILLOW), writeName, &k, true});
        }
    }
    if (jobs.empty()) return;
    auto writeJobs = [&](const std::string& path, bool onlyChecked) {
        std::string text;
        for (const Job& j : jobs)
            if (!onlyChecked || checks[j.name].empty()) text += j.line + "\n";
        return saveBytes(path, std::vector<uint8_t>(text.begin(), text.end()));
    };
    const std::string jobFile = folder + "/pillow.jobs";
    if (!writeJobs(jobFile, false)) return;
    for (const Job& j : jobs) checks[j.name] = "no answer from Python";
    for (const auto& fields : runPython("check '" + jobFile + "'")) {
        if (fields.size() < 3 || fields[0] != "check") continue;
        checks[fields[1]] =
            fields[2] == "ok" ? "" : "wrong picture or failure: " + (fields.size() > 3 ? fields[3] : "");
    }
    // Pillow's written files, read back by the module.
    for (const Job& j : jobs)
        if (j.write && checks[j.name].empty())
            checks[j.name] = checkWritten(benchFile(*j.kind, folder), outPath(*j.kind, PILLOW));
    bool any = false;
    for (const Job& j : jobs) {
        if (!checks[j.name].empty()) results[j.name].error = checks[j.name];
        else any = true;
    }
    if (!any || !writeJobs(jobFile, true)) return;
    char timing[64];
    std::snprintf(timing, sizeof timing, " %d %g", options.repetitions, options.minTime);
    for (const auto& fields : runPython("time '" + jobFile + "'" + timing)) {
        if (fields.size() < 3 || fields[0] != "time") continue;
        results[fields[1]].ms = std::atof(fields[2].c_str());
        std::printf("%-48s %10.3f ms (median of %d, Python)\n", fields[1].c_str(), results[fields[1]].ms,
                    options.repetitions);
    }
}

// ---- the table ----------------------------------------------------------------

struct Peer {
    const char* name;
    bool keepsIndices;  // for writers: unused
};

std::vector<Peer> readersCompared(const Kind& k, bool expanded)
{
    std::vector<Peer> out;
    for (const ReadPeer& p : readPeers())
        if (expanded || k.bits > 8 || p.keepsIndices) out.push_back({p.name, p.keepsIndices});
    out.push_back({PILLOW, true});
    return out;
}

std::vector<Peer> writersCompared(const Kind& k)
{
    std::vector<Peer> out;
    for (const WritePeer& p : writePeers())
        if (p.writes(k.bits)) out.push_back({p.name, true});
    out.push_back({PILLOW, true});
    return out;
}

enum class SecondLimit : uint8_t { None, Direct, Replace };

const char* secondLimitLine(SecondLimit l)
{
    return l == SecondLimit::Direct ? "limit_direct" : "limit_replace";
}

const char* secondLimitName(SecondLimit l)
{
    return l == SecondLimit::Direct ? "direct-read" : l == SecondLimit::Replace ? "replace" : "";
}

struct Work {
    std::string label;  // what is done
    const Kind* kind;
    std::string op;          // read or write
    std::string moduleLine;  // the module's line
    std::vector<Peer> peers;
    bool expanded;          // into a 24-bit host: peers' pixels shown as idx/rgb
    const Kind* limitKind;  // whose whole-file limit the aim is measured against
    double limitAim;        // 0: none
    // The second limit: the direct-read limit for reads of the file's own
    // layout, the safe-replace limit for writes.
    SecondLimit second = SecondLimit::None;
    double secondAim = 0;  // 0: none
    double peerAim = 1;    // the module is short of it at this ratio or above
};

double aimFor(double big, const Kind& k)
{
    return small(k) ? std::max(big, 3.0) : big;
}

std::string rleName(const Kind& k)
{
    return "read RLE" + std::to_string(k.bits);
}

std::vector<Work> works()
{
    std::vector<Work> out;
    for (const Kind& k : KINDS) {
        const bool s = small(k);
        const std::string base = std::string("read/") + k.name + "/";
        // read into the host kind of the file
        Work w{"", &k, "read", base + "module", readersCompared(k, false), false, &k, 0};
        if (k.coding == Coding::Rle) {
            w.label = k.bits == 4 ? "read RLE4 into 8-bit" : rleName(k);
            w.limitAim = s ? 6.0 : 5.0;
        } else if (k.coding == Coding::Huffman) {
            w.label = "read Huffman 1D into 1-bit";
        } else if (k.bits == 24) {
            w.label = "read 24-bit";
            w.limitAim = aimFor(1.25, k);
        } else if (k.bits == 64) {
            w.label = "read 64-bit into 24-bit";
        } else if (k.bits > 8) {
            w.label = "read " + std::to_string(k.bits) + "-bit into 24-bit";
            const Kind* k24 = kindOf(24, Coding::Plain, s);
            // the larger of the file and the 24-bit file of the same picture
            w.limitKind = k.bits == 32 ? &k : k24;
            w.limitAim = aimFor(2.0, k);
        } else if (k.bits == 4) {
            w.label = "read 4-bit into 8-bit";
            w.limitKind = kindOf(8, Coding::Plain, s);
            w.limitAim = aimFor(1.5, k);
        } else {
            w.label = k.bits == 8 ? "read 8-bit" : "read 1-bit from column 0";
            w.limitAim = aimFor(1.5, k);
        }
        if (ownLayout(k)) {
            // At 640 x 480 a call's fixed steps weigh more, and more so the
            // fewer bytes a pixel has.
            w.second = SecondLimit::Direct;
            w.secondAim = !s ? 1.1 : k.bits == 24 ? 1.2 : k.bits == 8 ? 1.5 : 3.0;
            if (!s) w.peerAim = 0.9;
        }
        out.push_back(w);
        if (expandable(k)) {
            const bool rle = k.coding == Coding::Rle;
            Work e{(rle ? rleName(k) : "read " + std::to_string(k.bits) + "-bit") + " into 24-bit",
                   &k,
                   "read",
                   base + "module_into_24bit",
                   readersCompared(k, true),
                   true,
                   kindOf(24, Coding::Plain, s),
                   k.bits == 8 && !rle ? aimFor(2.0, k) : 0};
            out.push_back(e);
        }
        if (writable(k)) {
            // Held to the limit that takes the module's steps: a new file
            // beside the target, its write, fsync(), close(), rename().
            Work wr{"write " + std::to_string(k.bits) + "-bit",
                    &k,
                    "write",
                    std::string("write/") + k.name + "/module",
                    writersCompared(k),
                    false,
                    &k,
                    0};
            wr.second = SecondLimit::Replace;
            wr.secondAim = aimFor(1.5, k);
            out.push_back(wr);
        }
    }
    return out;
}

const Result* found(const std::string& name)
{
    auto r = results.find(name);
    return r == results.end() || !r->second.error.empty() || r->second.ms <= 0 ? nullptr : &r->second;
}

std::string fmt(const char* format, double v)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, v);
    return buffer;
}

// A message without the bench's temporary folder in the paths it names.
std::string withoutFolder(std::string text)
{
    const std::string prefix = folder + "/";
    for (size_t at; (at = text.find(prefix)) != std::string::npos;) text.erase(at, prefix.size());
    return text;
}

// One aim of a kind of work: what the module's time is taken over, the
// ratio, and the aim (the module is short of it above; for a peer aim of 1,
// at or above).
struct Aim {
    std::string against;
    double ratio;  // 0: not measured
    double aim;
    bool strict;  // short at the aim itself
};
std::vector<std::pair<const Work*, Aim>> aims;

void printTable()
{
    FILE* tsv = options.tableOut.empty() ? nullptr : std::fopen(options.tableOut.c_str(), "w");
    if (tsv)
        std::fprintf(tsv, "work\tfile\tmodule_ms\tbest_peer\tbest_peer_ms\tratio_to_peer\taim_to_peer\tlimit_ms\t"
                          "limit_12144_ms\tratio_to_limit\taim_to_limit\tlimit2\tlimit2_ms\tratio_to_limit2\t"
                          "aim_to_limit2\tpeak_work_bytes\tpeers\tnote\n");
    std::printf("\n%-30s %-16s %9s %22s %6s %4s %9s %9s %6s %5s %-11s %9s %6s %4s %9s  %s\n", "work", "file",
                "module ms", "best peer ms", "ratio", "aim", "limit ms", "12144 ms", "ratio", "aim", "2nd limit", "ms",
                "ratio", "aim", "peak work", "peers (idx: keeps indices, rgb: expands)");
    static const std::vector<Work> all = works();
    for (const Work& w : all) {
        const Result* m = found(w.moduleLine);
        const std::string limitBase = w.op + "/" + w.limitKind->name + "/";
        const Result* limit = found(limitBase + "limit");
        const Result* chunked = found(limitBase + "limit_12144");
        const Result* second = w.second != SecondLimit::None ? found(limitBase + secondLimitLine(w.second)) : nullptr;
        if (results.find(w.moduleLine) == results.end() && checks.find(w.moduleLine) == checks.end())
            continue;  // filtered out
        std::string peers, note, bestName;
        double best = 0;
        for (const Peer& p : w.peers) {
            const std::string name = w.op + "/" + w.kind->name + "/" + p.name;
            const Result* r = found(name);
            if (!r) {
                auto c = checks.find(name);
                if (c != checks.end() && !c->second.empty())
                    note += std::string(p.name) + ": " + withoutFolder(c->second) + "; ";
                continue;
            }
            const bool keptIndices = w.op == "read" && p.keepsIndices && w.kind->bits <= 8;
            const char* form = w.op == "write" ? "" : keptIndices ? " idx" : " rgb";
            if (!peers.empty()) peers += ", ";
            peers += std::string(p.name) + form + " " + fmt("%.3g", r->ms);
            // An expanded read is measured against the peers that expand too.
            if (w.expanded && keptIndices) continue;
            if (best == 0 || r->ms < best) {
                best = r->ms;
                bestName = std::string(p.name) + form;
            }
        }
        if (!m) {
            auto c = checks.find(w.moduleLine);
            note = "module: " + (c != checks.end() ? c->second : std::string("not run")) + "; " + note;
        }
        const double ratioLimit = m && limit ? m->ms / limit->ms : 0;
        const double ratioSecond = m && second ? m->ms / second->ms : 0;
        const double ratioPeer = m && best > 0 ? m->ms / best : 0;
        if (best > 0) aims.push_back({&w, {"the best peer (" + bestName + ")", ratioPeer, w.peerAim, w.peerAim >= 1}});
        const std::string whose = w.limitKind == w.kind ? "the file's" : std::string(w.limitKind->name) + "'s";
        if (w.limitAim > 0) aims.push_back({&w, {whose + " whole-file limit", ratioLimit, w.limitAim, false}});
        if (w.secondAim > 0)
            aims.push_back({&w, {std::string(secondLimitName(w.second)) + " limit", ratioSecond, w.secondAim, false}});
        const bool shortLimit = w.limitAim > 0 && ratioLimit > w.limitAim;
        const bool shortSecond = w.secondAim > 0 && ratioSecond > w.secondAim;
        const bool shortPeer = w.peerAim < 1 ? ratioPeer > w.peerAim : ratioPeer >= 1;
        const auto cell = [](bool given, const char* format, double v) { return given ? fmt(format, v) : "-"; };
        std::printf("%-30s %-16s %9s %22s %6s %4s %9s %9s %6s %5s %-11s %9s %6s %4s %9s  %s%s%s\n", w.label.c_str(),
                    w.kind->name, cell(m, "%.3f", m ? m->ms : 0).c_str(),
                    best > 0 ? (bestName + " " + fmt("%.3f", best)).c_str() : "-",
                    cell(ratioPeer > 0, "%.2f", ratioPeer).c_str(), cell(w.peerAim < 1, "%.2f", w.peerAim).c_str(),
                    cell(limit, "%.3f", limit ? limit->ms : 0).c_str(),
                    cell(chunked, "%.3f", chunked ? chunked->ms : 0).c_str(),
                    cell(ratioLimit > 0, "%.2f", ratioLimit).c_str(), cell(w.limitAim > 0, "%.2f", w.limitAim).c_str(),
                    w.second != SecondLimit::None ? secondLimitName(w.second) : "-",
                    cell(second, "%.3f", second ? second->ms : 0).c_str(),
                    cell(ratioSecond > 0, "%.2f", ratioSecond).c_str(),
                    cell(w.secondAim > 0, "%.2f", w.secondAim).c_str(),
                    cell(m && m->peak >= 0, "%.1fK", m ? m->peak / 1024.0 : 0).c_str(), peers.c_str(),
                    shortLimit || shortSecond || shortPeer ? "  (short of the aim)" : "",
                    note.empty() ? "" : ("  [" + note + "]").c_str());
        if (tsv) {
            const auto value = [](bool given, const char* format, double v) { return given ? fmt(format, v) : ""; };
            std::fprintf(tsv, "%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\n",
                         w.label.c_str(), w.kind->name, value(m, "%.4f", m ? m->ms : 0).c_str(), bestName.c_str(),
                         value(best > 0, "%.4f", best).c_str(), value(ratioPeer > 0, "%.3f", ratioPeer).c_str(),
                         fmt("%.2f", w.peerAim).c_str(), value(limit, "%.4f", limit ? limit->ms : 0).c_str(),
                         value(chunked, "%.4f", chunked ? chunked->ms : 0).c_str(),
                         value(ratioLimit > 0, "%.3f", ratioLimit).c_str(),
                         value(w.limitAim > 0, "%.2f", w.limitAim).c_str(), secondLimitName(w.second),
                         value(second, "%.4f", second ? second->ms : 0).c_str(),
                         value(ratioSecond > 0, "%.3f", ratioSecond).c_str(),
                         value(w.secondAim > 0, "%.2f", w.secondAim).c_str(),
                         value(m && m->peak >= 0, "%.0f", m ? m->peak : 0).c_str(), peers.c_str(), note.c_str());
        }
    }
    if (tsv) std::fclose(tsv);
    const std::string missing = missingPeers();
    if (!missing.empty()) std::printf("\npeers this build left out:%s\n", missing.c_str());
    for (const std::string& fault : moduleFaults) std::printf("module fault: %s\n", fault.c_str());
}

// Every aim of the lines that ran, with the limit or peer it is taken over.
void printAims()
{
    if (aims.empty()) return;
    std::printf("\n%-30s %-16s %-40s %6s %5s  %s\n", "aim of", "file", "the module's time over", "ratio", "aim",
                "met?");
    int met = 0, missed = 0;
    for (const auto& [w, a] : aims) {
        const bool measured = a.ratio > 0;
        const bool isShort = a.strict ? a.ratio >= a.aim : a.ratio > a.aim;
        if (measured) ++(isShort ? missed : met);
        std::printf("%-30s %-16s %-40s %6s %5.2f  %s\n", w->label.c_str(), w->kind->name, a.against.c_str(),
                    measured ? fmt("%.2f", a.ratio).c_str() : "-", a.aim,
                    !measured ? "not measured"
                    : isShort ? "MISSED"
                              : "met");
    }
    std::printf("aims met: %d, missed: %d\n", met, missed);
}

// What the flush costs: the safe replace with fsync() and without it, on
// the bench's folder (tmpfs when there is one) and on the machine's disk.
void printFlush()
{
    bool header = false;
    for (const Kind& k : KINDS) {
        if (!writable(k)) continue;
        const std::string base = std::string("write/") + k.name + "/";
        for (const char* where : {"", "_var_tmp"}) {
            const Result* synced = found(base + "limit_replace" + where);
            const Result* unsynced = found(base + "limit_replace_no_sync" + where);
            const Result* module = found(base + "module" + where);
            if (!synced && !unsynced && !module) continue;
            if (!header)
                std::printf("\n%-16s %-10s %10s %12s %12s %10s %10s\n", "write of", "on", "module ms", "replace ms",
                            "no fsync ms", "fsync ms", "module/rep");
            header = true;
            const auto ms = [](const Result* r) { return r ? fmt("%.3f", r->ms) : std::string("-"); };
            std::printf("%-16s %-10s %10s %12s %12s %10s %10s\n", k.name,
                        *where                             ? "/var/tmp"
                        : folder.rfind("/dev/shm", 0) == 0 ? "/dev/shm"
                                                           : "/tmp",
                        ms(module).c_str(), ms(synced).c_str(), ms(unsynced).c_str(),
                        synced && unsynced ? fmt("%.3f", synced->ms - unsynced->ms).c_str() : "-",
                        module && synced ? fmt("%.2f", module->ms / synced->ms).c_str() : "-");
        }
    }
}

void removeFolder(const std::string& path)
{
    if (path.empty()) return;
    const std::string command = "rm -rf '" + path + "'";
    if (std::system(command.c_str()) != 0) std::fprintf(stderr, "bmp_bench: could not remove %s\n", path.c_str());
}

// The last line registered of each kind of file, after whose runs Pillow's
// lines of that file run; and the kinds whose Pillow lines have run.
std::map<std::string, const Kind*> lastLineOf;
std::vector<const Kind*> pillowDone;

void pillowOnce(const Kind& k)
{
    if (std::find(pillowDone.begin(), pillowDone.end(), &k) != pillowDone.end()) return;
    pillowDone.push_back(&k);
    runPillow(k);
}

void afterLine(const std::string& name)
{
    auto last = lastLineOf.find(name);
    if (last != lastLineOf.end()) pillowOnce(*last->second);
}

void registerAll()
{
    // Only the lines the filter selects, in the order of KINDS, which is the
    // order they run in.
    const Kind* kind = nullptr;
    std::map<const Kind*, std::string> last;
    auto add = [&](const std::string& name, auto fn) {
        if (!selected(name)) return;
        benchmark::RegisterBenchmark(name.c_str(), fn)->UseRealTime()->Unit(benchmark::kMillisecond);
        last[kind] = name;
    };
    for (const Kind& k : KINDS) {
        kind = &k;
        const std::string r = std::string("read/") + k.name + "/";
        add(r + "module", [&k, n = r + "module"](benchmark::State& s) { benchModuleRead(s, k, hostBitsFor(k), n); });
        if (expandable(k))
            add(r + "module_into_24bit",
                [&k, n = r + "module_into_24bit"](benchmark::State& s) { benchModuleRead(s, k, 24, n); });
        for (const ReadPeer& p : readPeers())
            add(r + p.name, [&k, &p, n = r + p.name](benchmark::State& s) { benchPeerRead(s, k, p, n); });
        add(r + "limit", [&k](benchmark::State& s) { benchReadLimit(s, k, WHOLE_FILE); });
        add(r + "limit_12144", [&k](benchmark::State& s) { benchReadLimit(s, k, OLD_CHUNK_BYTES); });
        if (ownLayout(k)) add(r + "limit_direct", [&k](benchmark::State& s) { benchDirectReadLimit(s, k); });
        if (!writable(k)) continue;
        const std::string w = std::string("write/") + k.name + "/";
        add(w + "module", [&k, n = w + "module"](benchmark::State& s) { benchModuleWrite(s, k, n, folder); });
        for (const WritePeer& p : writePeers())
            if (p.writes(k.bits))
                add(w + p.name, [&k, &p, n = w + p.name](benchmark::State& s) { benchPeerWrite(s, k, p, n); });
        const auto limit = [&k](WriteWay way, uint32_t chunk, bool disk) {
            return [&k, way, chunk, disk](benchmark::State& s) {
                benchWriteLimit(s, k, way, chunk, disk ? onDisk() : folder);
            };
        };
        add(w + "limit", limit(WriteWay::Unlink, WHOLE_FILE, false));
        add(w + "limit_12144", limit(WriteWay::Unlink, OLD_CHUNK_BYTES, false));
        add(w + "limit_replace", limit(WriteWay::Replace, WHOLE_FILE, false));
        add(w + "limit_replace_no_sync", limit(WriteWay::ReplaceNoSync, WHOLE_FILE, false));
        // The same module and limits on the machine's disk, where fsync()
        // waits for it.
        add(w + "module_var_tmp",
            [&k, n = w + "module_var_tmp"](benchmark::State& s) { benchModuleWrite(s, k, n, onDisk()); });
        add(w + "limit_replace_var_tmp", limit(WriteWay::Replace, WHOLE_FILE, true));
        add(w + "limit_replace_no_sync_var_tmp", limit(WriteWay::ReplaceNoSync, WHOLE_FILE, true));
    }
    for (const auto& [k, name] : last) lastLineOf[name] = k;
}

}  // namespace

int main(int argc, char** argv)
{
    takeTableOut(argc, argv);
    readOptions(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
    if (!loadModule()) return 1;
    // On tmpfs when there is one: on a disk, the write-back of one write
    // measurement's dirty pages would fall on whichever measurement runs next.
    char shmFolder[] = "/dev/shm/bmp-bench-XXXXXX";
    char tmpFolder[] = "/tmp/bmp-bench-XXXXXX";
    const char* made = mkdtemp(shmFolder);
    if (!made) made = mkdtemp(tmpFolder);
    if (!made) {
        std::fprintf(stderr, "bmp_bench: no temporary folder\n");
        return 1;
    }
    folder = made;

    registerAll();
    Reporter reporter;
    // One run of all the lines, so that --benchmark_out keeps every one: one
    // kind of file after the other, Pillow's lines right after the others
    // of the same file, so that a change in the machine's load falls on all
    // the lines of a file alike. Kinds none of whose own lines were
    // selected run their Pillow lines after the rest.
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const Kind& k : KINDS) pillowOnce(k);
    printTable();
    printAims();
    printFlush();
    benchmark::Shutdown();
    removeFolder(folder);
    removeFolder(diskFolder);
    return moduleFaults.empty() ? 0 : 1;
}
