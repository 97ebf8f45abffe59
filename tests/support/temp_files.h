// SPDX-License-Identifier: MIT
// temp_files.h - a fresh folder per test, and whole-file read and write.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Where a TempDir goes: the system's temporary folder, or (Linux) a folder
// in memory, /dev/shm where it exists, for tests that create and delete
// files by the thousand and would otherwise time the disk.
enum class TempPlace { DISK, MEMORY };

class TempDir {
public:
    // A new, empty folder under the system's temporary folder (or in memory).
    explicit TempDir(TempPlace place = TempPlace::DISK);
    ~TempDir();   // removes it and what is in it
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    // Full path of a file in the folder.
    std::string path(const std::string& name) const;
    const std::string& dir() const { return dir_; }
    // The names in the folder, sorted ("." and ".." left out).
    std::vector<std::string> names() const;

private:
    std::string dir_;
};

// The names in a folder, sorted ("." and ".." left out); none when it
// cannot be read.
std::vector<std::string> folderNames(const std::string& dir);

void writeFile(const std::string& path, const std::vector<uint8_t>& bytes);
std::vector<uint8_t> readFile(const std::string& path);   // empty when missing
bool fileExists(const std::string& path);
void makeReadOnly(const std::string& path);
// Removes a file, read-only or not; nothing when it is missing.
void removeFile(const std::string& path);
// A new, empty folder at the path.
void makeFolder(const std::string& path);
