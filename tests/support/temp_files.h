// temp_files.h - a fresh folder per test, and whole-file read and write.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

class TempDir {
public:
    TempDir();    // a new, empty folder under the system's temporary folder
    ~TempDir();   // removes it and what is in it
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    // Full path of a file in the folder.
    std::string path(const std::string& name) const;
    const std::string& dir() const { return dir_; }

private:
    std::string dir_;
};

void writeFile(const std::string& path, const std::vector<uint8_t>& bytes);
std::vector<uint8_t> readFile(const std::string& path);   // empty when missing
bool fileExists(const std::string& path);
void makeReadOnly(const std::string& path);
