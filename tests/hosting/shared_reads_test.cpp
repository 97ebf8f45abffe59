// SPDX-License-Identifier: MIT
// shared_reads_test.cpp - reads of a file that another handle holds, in
// this process and in another one (file_holder): beside readers, whatever
// their share mode but deny-read, GETBITMAPVALID, GETBITMAPINFO and
// READBITMAP get what they get alone; while any handle holds the file for
// writing (_lopen with write access in any share mode, or _lcreat) or
// exclusively, each answers ERR_OPEN_FAILED and touches nothing. A reader
// that denies writing keeps every writer out, here and across processes.
// And the other way round: while a READBITMAP holds its file, a second
// process (bmphost) probes and copies that file.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "bmp.h"
#include "support/bmp_fixture.h"
#include "support/child_process.h"
#include "support/codes.h"
#include "support/file_record.h"
#include "support/host_image.h"
#include "support/module_loader.h"
#include "support/temp_files.h"

namespace {

using fixture::Bytes;

// The file every case reads: 8-bit, with a palette, rows enough for reports.
constexpr int32_t WIDTH = 19;
constexpr int32_t HEIGHT = 13;

Bytes sharedFile()
{
    return fixture::simpleBmp(fixture::patternPicture(WIDTH, HEIGHT, 8, 6), 8);
}

// What the three reading exports give a host on a closed record of the file.
struct Answers {
    int32_t valid = 0, info = 0, read = 0;
    BitmapInfoRecord infoRecord{};
    std::vector<uint8_t> pixels, palette;
    int16_t paletteEntries = 0;
    bool recordsClosed = true;
    bool operator==(const Answers& o) const
    {
        return valid == o.valid && info == o.info && read == o.read && infoRecord.width == o.infoRecord.width &&
               infoRecord.height == o.infoRecord.height && infoRecord.bitCount == o.infoRecord.bitCount &&
               pixels == o.pixels && palette == o.palette && paletteEntries == o.paletteEntries &&
               recordsClosed == o.recordsClosed;
    }
};

Answers readAll(const ModuleExports& m, const std::string& path, ProgressRecord* progress = nullptr)
{
    Answers a;
    FileRecordBlock record(path);
    a.valid = m.GETBITMAPVALID(record.handle());
    a.info = m.GETBITMAPINFO(record.handle(), &a.infoRecord);
    HostImage image(WIDTH, HEIGHT, 8);
    image.setFullRect();
    image.desc.paletteEntries = 77;
    a.read = m.READBITMAP(record.handle(), &image.desc, progress);
    a.pixels = image.snapshot();
    a.palette = image.paletteSnapshot();
    a.paletteEntries = image.desc.paletteEntries;
    a.recordsClosed = !record.isOpen();
    return a;
}

// What a host gets while the file cannot be opened: the open's code from
// each export, zeros in the info record, its image and palette untouched.
Answers refused()
{
    Answers a;
    a.valid = a.info = a.read = ERR_OPEN_FAILED;
    HostImage image(WIDTH, HEIGHT, 8);
    a.pixels = image.snapshot();
    a.palette = image.paletteSnapshot();
    a.paletteEntries = 77;
    return a;
}

constexpr int VIA_LCREAT = -1;

std::string holdText(int how)
{
    if (how == VIA_LCREAT) return "_lcreat";
    char text[24];
    std::snprintf(text, sizeof text, "_lopen 0x%02X", unsigned(how));
    return text;
}

// A handle on the file, held by this process or by a file_holder process
// until the object goes.
class Holder {
public:
    Holder(const std::string& path, int how, bool otherProcess)
    {
        if (otherProcess) {
            const std::string flags = how == VIA_LCREAT ? std::string("lcreat") : std::to_string(how);
            child_ = std::make_unique<ChildProcess>(siblingProgram("file_holder"), std::vector<std::string>{path, flags});
            held_ = child_->started() && child_->readLine() == "held";
            return;
        }
        handle_ = how == VIA_LCREAT ? _lcreat(path.c_str(), 0) : _lopen(path.c_str(), how);
        held_ = handle_ != HFILE_ERROR;
    }
    ~Holder()
    {
        if (handle_ != HFILE_ERROR) _lclose(handle_);
        if (child_ != nullptr) {
            EXPECT_EQ(child_->wait(), held_ ? 0 : 1) << "file_holder's exit";
        }
    }
    Holder(const Holder&) = delete;
    Holder& operator=(const Holder&) = delete;
    bool held() const { return held_; }

private:
    HFILE handle_ = HFILE_ERROR;
    std::unique_ptr<ChildProcess> child_;
    bool held_ = false;
};

// Whether this process may open the file for writing now (closed again at
// once).
bool writeOpenWorks(const std::string& path, int how)
{
    const HFILE h = how == VIA_LCREAT ? _lcreat(path.c_str(), 0) : _lopen(path.c_str(), how);
    if (h == HFILE_ERROR) return false;
    _lclose(h);
    return true;
}

enum class Writes { REFUSED, ALLOWED, NOT_TRIED };

struct HoldCase {
    const char* name;
    int how;            // _lopen flags, or VIA_LCREAT
    bool readsWork;     // the exports read as alone, else ERR_OPEN_FAILED
    Writes writes;      // this process's write opens meanwhile
};

const HoldCase HOLD_CASES[] = {
    {"a reader that denies writing, as the module's reads", OF_READ | OF_SHARE_DENY_WRITE, true, Writes::REFUSED},
    {"a reader that denies nothing", OF_READ | OF_SHARE_DENY_NONE, true, Writes::ALLOWED},
    {"a compatibility-mode reader", OF_READ, true, Writes::ALLOWED},
    {"an exclusive reader", OF_READ | OF_SHARE_EXCLUSIVE, false, Writes::REFUSED},
    {"a writer that denies nothing", OF_WRITE | OF_SHARE_DENY_NONE, false, Writes::NOT_TRIED},
    {"a compatibility-mode writer", OF_WRITE, false, Writes::NOT_TRIED},
    {"a writer that denies writing", OF_WRITE | OF_SHARE_DENY_WRITE, false, Writes::NOT_TRIED},
    {"a reader-writer that denies nothing", OF_READWRITE | OF_SHARE_DENY_NONE, false, Writes::NOT_TRIED},
    {"an exclusive reader-writer", OF_READWRITE | OF_SHARE_EXCLUSIVE, false, Writes::NOT_TRIED},
    {"a file just made by _lcreat", VIA_LCREAT, false, Writes::NOT_TRIED},
};

TEST(SharedReads, BesideReadersAndRefusedByWritersInThisProcessAndAnother)
{
    const ModuleExports& m = loadedModule();
    ASSERT_TRUE(resolvedEveryExport(m));
    TempDir dir;
    const std::string path = dir.path("held.bmp");
    const Bytes file = sharedFile();
    writeFile(path, file);
    const Answers alone = readAll(m, path);
    ASSERT_EQ(alone.read, RESULT_OK) << codeText(alone.read);
    ASSERT_EQ(alone.info, RESULT_OK) << codeText(alone.info);
    ASSERT_EQ(alone.valid, RESULT_OK) << codeText(alone.valid);
    const Answers none = refused();

    for (bool otherProcess : {false, true}) {
        for (const HoldCase& c : HOLD_CASES) {
            SCOPED_TRACE(std::string(c.name) + " (" + holdText(c.how) + ") in " +
                         (otherProcess ? "another process" : "this process"));
            writeFile(path, file);
            bool triedLcreat = false;
            {
                Holder holder(path, c.how, otherProcess);
                ASSERT_TRUE(holder.held());
                const Answers have = readAll(m, path);
                const Answers& want = c.readsWork ? alone : none;
                EXPECT_TRUE(have == want) << "probe " << codeText(have.valid) << ", query " << codeText(have.info)
                                          << ", read " << codeText(have.read) << "; want " << codeText(want.read);
                if (c.writes == Writes::NOT_TRIED) continue;
                const bool allowed = c.writes == Writes::ALLOWED;
                EXPECT_EQ(writeOpenWorks(path, OF_WRITE | OF_SHARE_DENY_NONE), allowed) << "a write open";
                EXPECT_EQ(writeOpenWorks(path, OF_READWRITE | OF_SHARE_DENY_NONE), allowed) << "a read-write open";
                if (!allowed) {
                    EXPECT_FALSE(writeOpenWorks(path, VIA_LCREAT)) << "_lcreat";
                    triedLcreat = true;
                }
            }
            // Looked at once the holder is gone: an exclusive holder keeps
            // even this look out under Windows.
            if (triedLcreat) {
                EXPECT_EQ(readFile(path), file) << "a refused write open changed the file";
            }
        }
    }
}

// A progress callback that runs bmphost on the file being read, as a
// second process, and records what it said.
struct SecondProcess {
    std::string path, copyPath;
    std::vector<std::string> probes;
    std::vector<int> copies;
};

int32_t BMP_CDECL runBmphost(uint32_t context, int32_t percent)
{
    SecondProcess* second = reinterpret_cast<SecondProcess*>(uintptr_t(context));
    if (percent != 0) return 0;   // once, at the first report
    ChildProcess probe(siblingProgram("bmphost"), {"probe", second->path});
    second->probes.push_back(probe.readAll());
    probe.wait();
    ChildProcess copy(siblingProgram("bmphost"), {"copy", second->path, second->copyPath});
    copy.readAll();
    second->copies.push_back(copy.wait());
    return 0;
}

// While a READBITMAP holds its file (deny-write, at its first report) a
// second process probes and copies it, and the read goes on as alone. While
// a handle holds the file exclusively, the same probe is refused: the
// second process does see holds.
TEST(SharedReads, ASecondProcessReadsTheFileWhileAReadHoldsIt)
{
    const ModuleExports& m = loadedModule();
    ASSERT_NE(m.READBITMAP, nullptr);
    TempDir dir;
    const std::string path = dir.path("held.bmp");
    writeFile(path, sharedFile());
    const Answers alone = readAll(m, path);
    ASSERT_EQ(alone.read, RESULT_OK) << codeText(alone.read);
    const std::string wantProbe = path + ": valid, width 19, height 13, bits 8, RESULT_OK\n";

    SecondProcess second{path, dir.path("copy.bmp"), {}, {}};
    ProgressRecord progress{};
    progress.callback = &runBmphost;
    progress.context = uint32_t(reinterpret_cast<uintptr_t>(&second));
    const Answers have = readAll(m, path, &progress);
    EXPECT_TRUE(have == alone) << "read " << codeText(have.read);
    ASSERT_EQ(second.probes.size(), 1u) << "the callback ran once";
    EXPECT_EQ(second.probes[0], wantProbe);
    EXPECT_EQ(second.copies, std::vector<int>{0}) << "bmphost copy's exit";
    EXPECT_TRUE(readAll(m, second.copyPath) == alone) << "the copy reads otherwise than the file";

    const HFILE exclusive = _lopen(path.c_str(), OF_READ | OF_SHARE_EXCLUSIVE);
    ASSERT_NE(exclusive, HFILE_ERROR);
    ChildProcess probe(siblingProgram("bmphost"), {"probe", path});
    EXPECT_EQ(probe.readAll(), path + ": ERR_OPEN_FAILED, width 0, height 0, bits 0, ERR_OPEN_FAILED\n");
    EXPECT_EQ(probe.wait(), 1);
    _lclose(exclusive);
}

}  // namespace
