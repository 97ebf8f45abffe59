// SPDX-License-Identifier: MIT
// removal_test.cpp - removing a file as the module does (the C library's
// remove() over DeleteFileA on Windows, platformRemove on Linux): success,
// and errno ENOENT or EACCES for each refusal; DeleteFileA's own answer.
#include <gtest/gtest.h>

#include "platform_helpers.h"

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace {

// Takes a table of file states through two removal calls and checks both the answer and what is
// left on disk. For each row and each call the test builds the state in a new temporary folder,
// notes whether the file exists, removes it and compares. A handle that holds the file stays open
// across the removal and must still close normally afterwards.
enum class Setup {
    PLAIN,           // a closed, writable file
    MISSING,         // nothing by that name
    MISSING_FOLDER,  // a folder on the path is missing
    FOLDER,          // the name is a folder
    HELD,            // the file is held open through the platform
    READ_ONLY,       // the file is read-only
    // Opened with the row's holder mode and closed again before the removal.
    HELD_THEN_CLOSED,
};

struct RemovalCase {
    const char* name;
    Setup setup;
    // HELD_THEN_CLOSED reads it too; the other setups ignore it.
    int holder;  // how a HELD file is open
    int wantErrno;  // 0: removed
};

// Every HELD row wants EACCES, even with deny-none: sharing reads and writes does not share
// deletion, and viaCreateFile keeps only those two share bits.
const RemovalCase REMOVAL_CASES[] = {
    {"plain file", Setup::PLAIN, 0, 0},
    {"missing file", Setup::MISSING, 0, ENOENT},
    {"missing folder on the path", Setup::MISSING_FOLDER, 0, ENOENT},
    {"folder", Setup::FOLDER, 0, EACCES},
    {"held by a compat reader", Setup::HELD, OF_READ, EACCES},
    {"held by a deny-none reader", Setup::HELD, OF_READ | OF_SHARE_DENY_NONE, EACCES},
    {"held by a compat writer", Setup::HELD, OF_WRITE, EACCES},
    {"held by the module's read mode", Setup::HELD, OF_READ | OF_SHARE_EXCLUSIVE, EACCES},
    {"held by the module's read-write mode", Setup::HELD, OF_READWRITE | OF_SHARE_EXCLUSIVE,
     EACCES},
    {"held by _lcreat", Setup::HELD, VIA_LCREAT, EACCES},
    {"held by a deny-write reader", Setup::HELD, OF_READ | OF_SHARE_DENY_WRITE, EACCES},
    {"held by a CreateFileA writer", Setup::HELD,
     viaCreateFile(GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING), EACCES},
    {"read-only file", Setup::READ_ONLY, 0, EACCES},
    {"closed again after being held", Setup::HELD_THEN_CLOSED, OF_READ | OF_SHARE_EXCLUSIVE, 0},
};

TEST(Removal, ResultAndErrnoLikeTheCLibraryOnWindows) {
    for (const RemovalCase& c : REMOVAL_CASES) {
        for (const bool viaDeleteFile : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (viaDeleteFile ? ", DeleteFileA" : ", remove") +
                         ", want " + errnoText(c.wantErrno));
            TempDir dir;
            std::string path = dir.path("victim.bin");
            // Declared after dir, so it is destroyed first and the handle closes before the folder
            // goes, even when an ASSERT returns early.
            Held holder;
            switch (c.setup) {
            case Setup::PLAIN: writeFile(path, patternBytes(4)); break;
            case Setup::MISSING: break;
            case Setup::MISSING_FOLDER: path = dir.path("nofolder") + "/victim.bin"; break;
            case Setup::FOLDER:
#ifdef _WIN32
                ASSERT_TRUE(CreateDirectoryA(path.c_str(), nullptr));
#else
                ASSERT_EQ(mkdir(path.c_str(), 0700), 0);
#endif
                break;
            case Setup::HELD:
                writeFile(path, patternBytes(4));
                holder.adopt(openVia(path, c.holder));
                ASSERT_TRUE(holder.ok()) << openText(c.holder);
                break;
            // The braces end the scope of opened, whose destructor closes the file before the
            // removal below.
            case Setup::HELD_THEN_CLOSED: {
                writeFile(path, patternBytes(4));
                Held opened(path, c.holder);
                ASSERT_TRUE(opened.ok()) << openText(c.holder);
                break;
            }
            case Setup::READ_ONLY:
                writeFile(path, patternBytes(4));
                makeReadOnly(path);
                break;
            }
            // Sampled before the removal, so a missing file is not expected to appear: for
            // MISSING, false && true gives false; for HELD, true && true gives true.
            const bool existed = fileExists(path);

            if (viaDeleteFile) {
                // DeleteFileA answers nonzero on success; only success or refusal is compared
                // here, not the error code.
                EXPECT_EQ(DeleteFileA(path.c_str()) != 0, c.wantErrno == 0);
            } else {
                const Removal r = removeAsModule(path);
                EXPECT_EQ(r.result, c.wantErrno == 0 ? 0 : -1);
                EXPECT_EQ(r.error, c.wantErrno)
                    << "have " << errnoText(r.error) << ", want " << errnoText(c.wantErrno);
            }
            EXPECT_EQ(fileExists(path), existed && c.wantErrno != 0)
                << "the file is still there after success, or gone after a refusal";
            // Only HELD fills holder; closing an empty Held returns HFILE_ERROR, which would fail
            // the check.
            if (holder.ok()) {
                EXPECT_EQ(holder.close(), 0) << "the holder lost its file";
            }
        }
    }
}

}  // namespace
