// SPDX-License-Identifier: MIT
// file_checks.cpp - bmphost's own look at a path: stat (GetFileAttributesA
// and GetFileType under Windows) for what is there, and trial opens, each
// closed again at once, for why the module could not open it. A trial open
// never creates or changes a file: reads open for reading, a file to be
// replaced is opened for reading and writing without being cut, and under
// Windows a folder's room for a new file is tried with a file that goes
// again when its handle closes. The module's own share rules are tried
// through the platform's _lopen on Linux, where another process's hold is
// one of the stand-in's locks, and through CreateFileA's sharing under
// Windows.
#include "file_checks.h"

#include "bmp.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

#ifdef _WIN32
bool isSeparator(char c)
{
    return c == '/' || c == '\\';
}
#else
bool isSeparator(char c)
{
    return c == '/';
}
#endif

// The folder a path names its file in: "." for a bare name.
std::string folderOf(const std::string& path)
{
    size_t end = path.size();
    while (end > 0 && !isSeparator(path[end - 1])) --end;
    if (end == 0) {
#ifdef _WIN32
        if (path.size() >= 2 && path[1] == ':') return path.substr(0, 2);
#endif
        return ".";
    }
    // "/x" keeps its "/", "a/b" becomes "a" (and "a//b" too).
    size_t last = end;
    while (last > 1 && isSeparator(path[last - 1])) --last;
#ifdef _WIN32
    if (last == 3 && path[1] == ':') return path.substr(0, 3);
#endif
    return path.substr(0, last);
}

std::string folderWords(const std::string& folder)
{
    return folder == "." ? std::string("the current folder") : "the folder " + folder;
}

#ifdef _WIN32

std::string errorWords(DWORD error)
{
    return "the system answers error " + std::to_string(error);
}

// Nothing could be found at the path: why, by the system's error.
std::string missingWords(const std::string& path, DWORD error)
{
    switch (error) {
    case ERROR_FILE_NOT_FOUND: return "there is no file by that name";
    case ERROR_PATH_NOT_FOUND: {
        const std::string folder = folderOf(path);
        if (GetFileAttributesA(folder.c_str()) == INVALID_FILE_ATTRIBUTES)
            return folderWords(folder) + " does not exist";
        return "a name on its path is not a folder";
    }
    case ERROR_ACCESS_DENIED: return "a folder on its path may not be read";
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME: return "its name is not a valid file name";
    case ERROR_FILENAME_EXCED_RANGE: return "its name is too long";
    default: return errorWords(error);
    }
}

// Whether a save can make its new file in the folder.
std::string folderWontTakeFiles(const std::string& path)
{
    const std::string folder = folderOf(path);
    const DWORD attributes = GetFileAttributesA(folder.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return folderWords(folder) + " does not exist";
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return folder + " is not a folder";
    // A file of our own that goes again when its handle closes.
    const std::string trial = path + "." + std::to_string(GetCurrentProcessId()) + "-bmphost.trial";
    HANDLE h = CreateFileA(trial.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
        CloseHandle(h);
        return std::string();
    }
    const DWORD error = GetLastError();
    if (error == ERROR_ACCESS_DENIED) return folderWords(folder) + " does not take new files";
    if (error == ERROR_FILE_EXISTS) return std::string();
    return "no new file can be made in " + folderWords(folder) + ": " + errorWords(error);
}

#else

std::string errorWords(int error)
{
    return std::string("the system answers \"") + std::strerror(error) + "\"";
}

std::string missingWords(const std::string& path, int error)
{
    switch (error) {
    case ENOENT: {
        const std::string folder = folderOf(path);
        struct stat64 st;
        if (stat64(folder.c_str(), &st) != 0) return folderWords(folder) + " does not exist";
        return "there is no file by that name";
    }
    case ENOTDIR: return "a name on its path is not a folder";
    case EACCES: return "a folder on its path may not be searched (its permissions)";
    case ELOOP: return "its symbolic links go round in a loop";
    case ENAMETOOLONG: return "its name is too long";
    default: return errorWords(error);
    }
}

std::string folderWontTakeFiles(const std::string& path)
{
    const std::string folder = folderOf(path);
    struct stat64 st;
    if (stat64(folder.c_str(), &st) != 0)
        return errno == ENOENT ? folderWords(folder) + " does not exist" : missingWords(folder, errno);
    if (!S_ISDIR(st.st_mode)) return folder + " is not a folder";
    if (access(folder.c_str(), W_OK | X_OK) != 0)
        return folderWords(folder) + " does not take new files (its permissions)";
    return std::string();
}

#endif

}  // namespace

const char* kindWords(PathKind kind)
{
    switch (kind) {
    case PathKind::Nothing: return "nothing";
    case PathKind::RegularFile: return "a file";
    case PathKind::Folder: return "a folder";
#ifdef _WIN32
    case PathKind::Pipe: return "a pipe";
#else
    case PathKind::Pipe: return "a FIFO (a named pipe)";
#endif
    case PathKind::Device: return "a device";
    case PathKind::Socket: return "a socket";
    case PathKind::Other: break;
    }
    return "not a regular file";
}

#ifdef _WIN32

PathKind pathKind(const std::string& path)
{
    const DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return PathKind::Folder;
    // The handle's type tells a device (NUL, CON, COM1) or a pipe from a
    // file. No access is asked for, and every kind of sharing is granted.
    HANDLE h = CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return attributes == INVALID_FILE_ATTRIBUTES ? PathKind::Nothing : PathKind::RegularFile;
    const DWORD type = GetFileType(h);
    CloseHandle(h);
    switch (type) {
    case FILE_TYPE_DISK: return PathKind::RegularFile;
    case FILE_TYPE_CHAR: return PathKind::Device;
    case FILE_TYPE_PIPE: return PathKind::Pipe;
    default: return PathKind::Other;
    }
}

std::string whyNotOpened(const std::string& path)
{
    const DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return missingWords(path, GetLastError());
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return "it is a folder";
    HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        if (error == ERROR_ACCESS_DENIED) return "you may not read it (its permissions)";
        if (error == ERROR_SHARING_VIOLATION) return "it is in use by another program, which lets no one read it";
        return errorWords(error);
    }
    CloseHandle(h);
    // The module's own open: shared with readers, closed to writers.
    h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                    nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        if (error == ERROR_SHARING_VIOLATION) return "it is in use by another program, which has it open for writing";
        return errorWords(error);
    }
    CloseHandle(h);
    return std::string();
}

std::string whyNotSaved(const std::string& path)
{
    const DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return folderWontTakeFiles(path);
        return missingWords(path, error);
    }
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return "it is a folder";
    if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) return "the file there is read-only";
    // As the save tries it: the file opened for reading and writing, shared
    // with no one. It is not cut.
    HANDLE h = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                           nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        if (error == ERROR_SHARING_VIOLATION) return "the file there is in use by another program";
        if (error == ERROR_ACCESS_DENIED) return "you may not write to the file there (its permissions)";
        return errorWords(error);
    }
    CloseHandle(h);
    return folderWontTakeFiles(path);
}

#else

PathKind pathKind(const std::string& path)
{
    struct stat64 st;
    if (stat64(path.c_str(), &st) != 0) return PathKind::Nothing;
    if (S_ISREG(st.st_mode)) return PathKind::RegularFile;
    if (S_ISDIR(st.st_mode)) return PathKind::Folder;
    if (S_ISFIFO(st.st_mode)) return PathKind::Pipe;
    if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) return PathKind::Device;
    if (S_ISSOCK(st.st_mode)) return PathKind::Socket;
    return PathKind::Other;
}

std::string whyNotOpened(const std::string& path)
{
    struct stat64 st;
    if (stat64(path.c_str(), &st) != 0) return missingWords(path, errno);
    if (S_ISDIR(st.st_mode)) return "it is a folder";
    if (!S_ISREG(st.st_mode)) return std::string("it is ") + kindWords(pathKind(path));
    // O_NONBLOCK: a FIFO put there since the look above does not hold us.
    const int fd = open64(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == EACCES || errno == EPERM) return "you may not read it (its permissions)";
        return errorWords(errno);
    }
    close(fd);
    // The module's own open: shared with readers, closed to writers.
    const HFILE h = _lopen(path.c_str(), OF_READ | OF_SHARE_DENY_WRITE);
    if (h == HFILE_ERROR) return "it is in use by another program, which has it open for writing";
    _lclose(h);
    return std::string();
}

std::string whyNotSaved(const std::string& path)
{
    struct stat64 st;
    if (stat64(path.c_str(), &st) != 0) return errno == ENOENT ? folderWontTakeFiles(path) : missingWords(path, errno);
    if (S_ISDIR(st.st_mode)) return "it is a folder";
    if (!S_ISREG(st.st_mode)) return std::string("it is ") + kindWords(pathKind(path));
    // The stand-in, as Windows does, takes a file with no write bit as
    // read-only, whoever asks.
    if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return "the file there is read-only";
    const int fd = open64(path.c_str(), O_RDWR | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == EACCES || errno == EPERM) return "you may not write to the file there (its permissions)";
        return errorWords(errno);
    }
    close(fd);
    // As the save tries it: opened for reading and writing, shared with no
    // one. It is not cut.
    const HFILE h = _lopen(path.c_str(), OF_READWRITE | OF_SHARE_EXCLUSIVE);
    if (h == HFILE_ERROR) return "the file there is in use by another program";
    _lclose(h);
    return folderWontTakeFiles(path);
}

#endif
