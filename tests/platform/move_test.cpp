// SPDX-License-Identifier: MIT
// move_test.cpp - MoveFileExA, as the module replaces a file with one it
// has written: a target replaced whole or not at all, a folder renamed, and
// what is refused (a source or target that a handle holds, here or in
// another process, a read-only or folder target, an existing target without
// MOVEFILE_REPLACE_EXISTING, a missing source or folder), with both files
// left as they were.
#include <gtest/gtest.h>

#include <memory>

#include "platform_helpers.h"

namespace {

const DWORD REPLACE = MOVEFILE_REPLACE_EXISTING;
const DWORD SHARE_RW = FILE_SHARE_READ | FILE_SHARE_WRITE;
// No handle holds the file.
constexpr int NOBODY = -2;

enum class Source { FILE, READ_ONLY, FOLDER, MISSING };
enum class Target { ABSENT, FILE, READ_ONLY, FOLDER, IN_MISSING_FOLDER };

struct MoveCase {
    const char* name;
    Source source;
    Target target;
    int sourceHolder;  // NOBODY, or how a handle holds the source
    int targetHolder;  // the same for the target
    DWORD flags;
    bool moves;
};

const MoveCase MOVE_CASES[] = {
    {"onto a new name", Source::FILE, Target::ABSENT, NOBODY, NOBODY, 0, true},
    {"onto a new name, replacing", Source::FILE, Target::ABSENT, NOBODY, NOBODY, REPLACE, true},
    {"replacing a longer file", Source::FILE, Target::FILE, NOBODY, NOBODY, REPLACE, true},
    {"a read-only file onto a new name", Source::READ_ONLY, Target::ABSENT, NOBODY, NOBODY, 0, true},
    {"a folder onto a new name", Source::FOLDER, Target::ABSENT, NOBODY, NOBODY, REPLACE, true},
    {"onto a file without the flag", Source::FILE, Target::FILE, NOBODY, NOBODY, 0, false},
    {"onto a folder", Source::FILE, Target::FOLDER, NOBODY, NOBODY, REPLACE, false},
    {"into a missing folder", Source::FILE, Target::IN_MISSING_FOLDER, NOBODY, NOBODY, REPLACE, false},
    {"a missing file onto a file", Source::MISSING, Target::FILE, NOBODY, NOBODY, REPLACE, false},
    {"a missing file onto a new name", Source::MISSING, Target::ABSENT, NOBODY, NOBODY, 0, false},
    {"onto a file a compat reader holds", Source::FILE, Target::FILE, NOBODY, OF_READ, REPLACE, false},
    {"onto a file a deny-none reader holds", Source::FILE, Target::FILE, NOBODY, OF_READ | OF_SHARE_DENY_NONE,
     REPLACE, false},
    {"onto a file a deny-write reader holds", Source::FILE, Target::FILE, NOBODY, OF_READ | OF_SHARE_DENY_WRITE,
     REPLACE, false},
    {"onto a file a compat writer holds", Source::FILE, Target::FILE, NOBODY, OF_WRITE, REPLACE, false},
    {"onto a file an exclusive read-writer holds", Source::FILE, Target::FILE, NOBODY,
     OF_READWRITE | OF_SHARE_EXCLUSIVE, REPLACE, false},
    {"onto a file _lcreat holds", Source::FILE, Target::FILE, NOBODY, VIA_LCREAT, REPLACE, false},
    {"onto a file a CreateFileA reader holds", Source::FILE, Target::FILE, NOBODY,
     viaCreateFile(GENERIC_READ, SHARE_RW, OPEN_EXISTING), REPLACE, false},
    {"a file a compat reader holds", Source::FILE, Target::FILE, OF_READ, NOBODY, REPLACE, false},
    {"a file a deny-write reader holds", Source::FILE, Target::FILE, OF_READ | OF_SHARE_DENY_WRITE, NOBODY,
     REPLACE, false},
    {"a file a CreateFileA writer holds", Source::FILE, Target::ABSENT,
     viaCreateFile(GENERIC_WRITE, SHARE_RW, OPEN_EXISTING), NOBODY, 0, false},
};

const std::vector<uint8_t> SOURCE_BYTES = patternBytes(20, 1);
const std::vector<uint8_t> TARGET_BYTES = patternBytes(50, 2);

bool isFolder(const std::string& path) {
    const DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// What holds one of the files: a handle of this process, or (Linux) of a
// child that uses the stand-in.
class Holder {
public:
    Holder(const std::string& path, int how, bool elsewhere) {
        if (how == NOBODY) return;
        if (elsewhere) {
#ifndef _WIN32
            child_ = std::make_unique<ChildHolder>(path, how);
            held_ = child_->opened();
#endif
        } else {
            handle_.adopt(openVia(path, how));
            held_ = handle_.ok();
        }
    }
    bool held() const { return held_; }
    // Gives the file up; true when the close succeeded.
    bool release() {
        held_ = false;
#ifndef _WIN32
        if (child_ != nullptr) return child_->release();
#endif
        return handle_.close() == 0;
    }

private:
    Held handle_;
#ifndef _WIN32
    std::unique_ptr<ChildHolder> child_;
#endif
    bool held_ = false;
};

// One row: the files made, held, moved; both checked; and, where a holder
// made the refusal, the same move once the holders are gone.
void checkMove(const MoveCase& c, bool holdersElsewhere) {
    TempDir dir;
    const std::string source = dir.path("new.bin");
    const std::string target =
        c.target == Target::IN_MISSING_FOLDER ? dir.path("nofolder") + "/old.bin" : dir.path("old.bin");
    if (c.source == Source::FILE || c.source == Source::READ_ONLY) writeFile(source, SOURCE_BYTES);
    if (c.source == Source::FOLDER) makeFolder(source);
    if (c.source == Source::READ_ONLY) makeReadOnly(source);
    if (c.target == Target::FILE || c.target == Target::READ_ONLY) writeFile(target, TARGET_BYTES);
    if (c.target == Target::READ_ONLY) makeReadOnly(target);
    if (c.target == Target::FOLDER) makeFolder(target);
    // _lcreat empties the file it holds.
    const std::vector<uint8_t> sourceBefore = c.sourceHolder == VIA_LCREAT ? std::vector<uint8_t>{} : SOURCE_BYTES;
    const std::vector<uint8_t> targetBefore = c.targetHolder == VIA_LCREAT ? std::vector<uint8_t>{} : TARGET_BYTES;

    Holder sourceHolder(source, c.sourceHolder, holdersElsewhere);
    Holder targetHolder(target, c.targetHolder, holdersElsewhere);
    ASSERT_EQ(sourceHolder.held(), c.sourceHolder != NOBODY);
    ASSERT_EQ(targetHolder.held(), c.targetHolder != NOBODY);
    EXPECT_EQ(MoveFileExA(source.c_str(), target.c_str(), c.flags) != 0, c.moves);
    const bool wasHeld = sourceHolder.held() || targetHolder.held();
    if (targetHolder.held()) {
        EXPECT_TRUE(targetHolder.release()) << "the target's holder lost its file";
    }
    if (sourceHolder.held()) {
        EXPECT_TRUE(sourceHolder.release()) << "the source's holder lost its file";
    }

    if (c.moves) {
        EXPECT_FALSE(fileExists(source) || isFolder(source)) << "the source is still there";
        if (c.source == Source::FOLDER) {
            EXPECT_TRUE(isFolder(target)) << "the folder is not at the target";
        } else {
            EXPECT_EQ(readFile(target), SOURCE_BYTES) << "the target is not the source's bytes";
        }
        return;
    }
    if (c.source == Source::MISSING) {
        EXPECT_FALSE(fileExists(source));
    } else if (c.source == Source::FOLDER) {
        EXPECT_TRUE(isFolder(source)) << "the folder went";
    } else {
        EXPECT_EQ(readFile(source), sourceBefore) << "a refused move changed the source";
    }
    switch (c.target) {
    case Target::FILE:
    case Target::READ_ONLY: EXPECT_EQ(readFile(target), targetBefore) << "a refused move changed the target"; break;
    case Target::FOLDER: EXPECT_TRUE(isFolder(target)) << "the folder went"; break;
    case Target::ABSENT:
    case Target::IN_MISSING_FOLDER: EXPECT_FALSE(fileExists(target)) << "a refused move made the target"; break;
    }
    if (wasHeld) {
        EXPECT_TRUE(MoveFileExA(source.c_str(), target.c_str(), c.flags))
            << "the move is still refused after the holders closed";
        EXPECT_EQ(readFile(target), sourceBefore);
    }
}

TEST(FileMoves, ReplacesWholeOrRefusesAndKeepsBoth) {
    for (const MoveCase& c : MOVE_CASES) {
        SCOPED_TRACE(std::string(c.name) + (c.sourceHolder != NOBODY ? ", source held as " + openText(c.sourceHolder)
                                                                      : std::string()) +
                     (c.targetHolder != NOBODY ? ", target held as " + openText(c.targetHolder) : std::string()) +
                     ", flags " + std::to_string(c.flags));
        checkMove(c, false);
    }
}

// A read-only file is not replaced, as on Windows, also for root. (Wine
// run as root replaces it.)
TEST(FileMoves, StandInKeepsAReadOnlyTarget) {
    STAND_IN_ONLY("Wine run as root replaces a read-only file");
    checkMove({"onto a read-only file", Source::FILE, Target::READ_ONLY, NOBODY, NOBODY, REPLACE, false}, false);
}

// The rows with a holder, the holder in another process that uses the
// stand-in.
TEST(FileMoves, StandInRefusesWhatAnotherProcessHolds) {
    STAND_IN_ONLY("a forked child of the test program, using the stand-in");
    for (const MoveCase& c : MOVE_CASES) {
        if (c.sourceHolder == NOBODY && c.targetHolder == NOBODY) continue;
        SCOPED_TRACE(std::string(c.name) + ", in another process");
        checkMove(c, true);
    }
}

}  // namespace
