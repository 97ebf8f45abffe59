// SPDX-License-Identifier: MIT
// close_faults_test.cpp - every close an export makes of a file it opened
// itself, failed in turn (and every close after it) through the stand-in's
// hooks: the platform gives the handle up even then, so the record must end
// closed, with no number in it that a later export would take for the
// host's open file and close again. Linux builds only.
#include <gtest/gtest.h>

#include <functional>

#include "tests/faults/faults_harness.h"

using namespace faults;

namespace {

#ifndef _WIN32
// Whether nobody holds the file: an exclusive open by a host succeeds.
bool fileIsFree(const std::string& path)
{
    const HFILE h = _lopen(path.c_str(), OF_READ | OF_SHARE_EXCLUSIVE);
    if (h == HFILE_ERROR) return false;
    _lclose(h);
    return true;
}

#endif

struct ExportCall {
    const char* name;
    std::function<int32_t(const ModuleExports&, HGLOBAL)> call;
    // WRITEBITMAP takes a failed close of its new file for a failed write:
    // the file it was to replace must stay as it was.
    bool replaces = false;
};

TEST(CloseFaults, AFailedCloseLeavesTheRecordClosedInEveryExport)
{
    FAULTS_NEED_HOOKS();
#ifndef _WIN32
    const Bytes file = fileOf(7, 3, 8);
    const ExportCall calls[] = {
        {"GETBITMAPVALID", [](const ModuleExports& m, HGLOBAL f) { return m.GETBITMAPVALID(f); }},
        {"GETBITMAPINFO",
         [](const ModuleExports& m, HGLOBAL f) {
             BitmapInfoRecord info{};
             return m.GETBITMAPINFO(f, &info);
         }},
        {"READBITMAP",
         [](const ModuleExports& m, HGLOBAL f) {
             HostImage image = makeHost(HostShape{7, 3, 8, 0, 0, 6, 2});
             return m.READBITMAP(f, &image.desc, nullptr);
         }},
        {"WRITEBITMAP",
         [](const ModuleExports& m, HGLOBAL f) {
             HostImage image(7, 3, 8);
             return m.WRITEBITMAP(&image.desc, f, nullptr);
         },
         true},
    };
    const ModuleExports& m = loadedModule();
    for (const ExportCall& c : calls) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string path = dir.path("in.bmp");
        writeFile(path, file);
        uint32_t closes = 0;
        {
            FileRecordBlock record(path);
            armFault(Fault{});
            c.call(m, record.handle());
            closes = platformCallCount(FAULT_LCLOSE);
        }
        ASSERT_GE(closes, 1u);
        for (uint32_t k = 1; k <= closes; ++k) {
            SCOPED_TRACE("close " + std::to_string(k) + " of " + std::to_string(closes) + " fails, and every later one");
            writeFile(path, file);
            FileRecordBlock record(path);
            armFault(Fault{FAULT_LCLOSE, k});
            c.call(m, record.handle());
            armFault(Fault{});
            EXPECT_EQ(record.hFile(), HFILE_ERROR) << "a released handle stayed in the record";
            // The last close failed: the record tells so.
            EXPECT_EQ(record.lastResult(), ERR_FILE_IO) << codeText(record.lastResult());
            EXPECT_TRUE(fileIsFree(path)) << "a handle on the file is still held";
            if (c.replaces) {
                EXPECT_EQ(readFile(path), file) << "a save whose close failed changed its target";
                EXPECT_EQ(dir.names(), std::vector<std::string>{"in.bmp"}) << "a file was left beside the target";
            }
            EXPECT_EQ(platformOpenHandleCount(), 0u);
        }
    }
#endif
}

}  // namespace
