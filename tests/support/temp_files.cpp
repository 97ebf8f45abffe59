// SPDX-License-Identifier: MIT
// temp_files.cpp - a fresh folder per test under the system's temporary
// folder (or /dev/shm when a test asks for one in memory), removed with
// everything in it when the test ends (files the module or a test left
// read-only are made writable first), and whole-file reads
// and writes through C stdio in binary mode. A folder that cannot be made
// ends the test program; a file that cannot be written fails the test.
#include "support/temp_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

#ifdef _WIN32
// Gives tests a scratch folder and small file helpers, with a Windows and a POSIX body behind the
// same functions. The TempDir constructor settles dir_, path() and names() work from it, and the
// destructor hands it to removeTree, which empties subfolders before removing their parent.
// Clean-up ignores errors, while helpers that create or change files report them as test failures.
constexpr char SEPARATOR = '\\';

void removeTree(const std::string& dir)
{
    WIN32_FIND_DATAA found;
    HANDLE h = FindFirstFileA((dir + "\\*").c_str(), &found);
    if (h != INVALID_HANDLE_VALUE) {
        do {
            const std::string name = found.cFileName;
            // Skipping these two keeps the recursion from re-entering this folder or climbing to
            // its parent; continue still runs FindNextFileA.
            if (name == "." || name == "..") continue;
            const std::string full = dir + "\\" + name;
            // DeleteFileA refuses a read-only file, so the attribute goes first. The folder test
            // below uses the attributes the search had already returned.
            SetFileAttributesA(full.c_str(), FILE_ATTRIBUTE_NORMAL);
            if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) removeTree(full);
            else DeleteFileA(full.c_str());
        } while (FindNextFileA(h, &found));
        // The search handle is closed before RemoveDirectoryA, since an open one would keep the
        // folder from going away.
        FindClose(h);
    }
    RemoveDirectoryA(dir.c_str());
}
#else
constexpr char SEPARATOR = '/';

void removeTree(const std::string& dir)
{
    if (DIR* d = opendir(dir.c_str())) {
        // Names are gathered first because readdir need not give a steady listing while entries
        // are being deleted. It also means no directory stream stays open during the recursion.
        std::vector<std::string> names;
        while (dirent* e = readdir(d)) {
            const std::string name = e->d_name;
            if (name != "." && name != "..") names.push_back(name);
        }
        closedir(d);
        for (const std::string& name : names) {
            const std::string full = dir + "/" + name;
            struct stat st;
            // lstat describes a symbolic link itself, so a link to a folder is unlinked, not
            // descended into.
            if (lstat(full.c_str(), &st) != 0) continue;
            if (S_ISDIR(st.st_mode)) {
                // Listing a folder and deleting its entries needs read, write and search
                // permission on it.
                chmod(full.c_str(), 0700);
                removeTree(full);
            } else {
                chmod(full.c_str(), 0600);
                unlink(full.c_str());
            }
        }
    }
    rmdir(dir.c_str());
}
#endif

}  // namespace

std::vector<std::string> folderNames(const std::string& dir)
{
    std::vector<std::string> names;
#ifdef _WIN32
    WIN32_FIND_DATAA found;
    HANDLE h = FindFirstFileA((dir + "\\*").c_str(), &found);
    if (h != INVALID_HANDLE_VALUE) {
        do {
            const std::string name = found.cFileName;
            if (name != "." && name != "..") names.push_back(name);
        } while (FindNextFileA(h, &found));
        FindClose(h);
    }
#else
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d)) {
            const std::string name = e->d_name;
            if (name != "." && name != "..") names.push_back(name);
        }
        closedir(d);
    }
#endif
    // The system promises no useful listing order; sorting lets tests compare against a fixed
    // list.
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> TempDir::names() const
{
    return folderNames(dir_);
}

TempDir::TempDir(TempPlace place)
{
#ifdef _WIN32
    (void)place;
    static unsigned counter = 0;
    char base[MAX_PATH + 1] = {};
    const DWORD n = GetTempPathA(MAX_PATH, base);
    // GetTempPathA returns 0 on failure and the needed size when the buffer is too small, so both
    // cases stop here.
    if (n == 0 || n > MAX_PATH) {
        std::fprintf(stderr, "TempDir: no temporary folder\n");
        std::abort();
    }
    // The process id separates test programs running together, and the static counter separates
    // folders within one. CreateDirectoryA fails on an existing name, so success means the folder
    // is new; otherwise the next count is tried.
    for (int attempt = 0; attempt < 100; ++attempt) {
        char name[96];
        std::snprintf(name, sizeof name, "bmptest-%lu-%u-%lu", static_cast<unsigned long>(GetCurrentProcessId()),
                      ++counter, static_cast<unsigned long>(GetTickCount()));
        const std::string candidate = std::string(base) + name;
        if (CreateDirectoryA(candidate.c_str(), nullptr)) {
            dir_ = candidate;
            return;
        }
    }
    std::fprintf(stderr, "TempDir: cannot create a folder under %s\n", base);
    std::abort();
#else
    struct stat shm;
    // A MEMORY request falls back to /tmp when /dev/shm is missing or not a folder.
    const bool inMemory = place == TempPlace::MEMORY && stat("/dev/shm", &shm) == 0 && S_ISDIR(shm.st_mode);
    char templ[] = "/tmp/bmptest.XXXXXX";
    char memoryTempl[] = "/dev/shm/bmptest.XXXXXX";
    // mkdtemp writes the chosen name over the X's, hence the writable arrays and reading the same
    // one back below.
    if (mkdtemp(inMemory ? memoryTempl : templ) == nullptr) {
        std::perror("TempDir: mkdtemp");
        std::abort();
    }
    dir_ = inMemory ? memoryTempl : templ;
#endif
}

TempDir::~TempDir()
{
    // An empty name would make the Windows search pattern \*, the root of the current drive.
    if (!dir_.empty()) removeTree(dir_);
}

std::string TempDir::path(const std::string& name) const { return dir_ + SEPARATOR + name; }

void writeFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) {
        ADD_FAILURE() << "writeFile: cannot create " << path;
        return;
    }
    const size_t written = bytes.empty() ? 0 : std::fwrite(bytes.data(), 1, bytes.size(), f);
    // fclose flushes buffered bytes, so a full disk may show only here. It stands first in the
    // test so that the file is closed even after a short write.
    if (std::fclose(f) != 0 || written != bytes.size())
        ADD_FAILURE() << "writeFile: wrote " << written << " of " << bytes.size() << " bytes to " << path;
}

std::vector<uint8_t> readFile(const std::string& path)
{
    std::vector<uint8_t> out;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return out;
    uint8_t chunk[4096];
    size_t n = 0;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) out.insert(out.end(), chunk, chunk + n);
    std::fclose(f);
    return out;
}

bool fileExists(const std::string& path)
{
#ifdef _WIN32
    const DWORD attributes = GetFileAttributesA(path.c_str());
    // A folder counts as no file here, as in the POSIX branch.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
#else
    struct stat st;
    return stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
#endif
}

void makeReadOnly(const std::string& path)
{
#ifdef _WIN32
    if (!SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_READONLY)) ADD_FAILURE() << "makeReadOnly: " << path;
#else
    if (chmod(path.c_str(), 0444) != 0) ADD_FAILURE() << "makeReadOnly: " << path;
#endif
}

void removeFile(const std::string& path)
{
#ifdef _WIN32
    SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    DeleteFileA(path.c_str());
#else
    chmod(path.c_str(), 0600);
    unlink(path.c_str());
#endif
}

void makeFolder(const std::string& path)
{
#ifdef _WIN32
    if (!CreateDirectoryA(path.c_str(), nullptr)) ADD_FAILURE() << "makeFolder: " << path;
#else
    // Creates one level only: a missing parent or an existing path fails the test.
    if (mkdir(path.c_str(), 0700) != 0) ADD_FAILURE() << "makeFolder: " << path;
#endif
}
