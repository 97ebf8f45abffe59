// SPDX-License-Identifier: MIT
// platform_helpers.h - what the platform suite's files share: a handle that
// closes itself, removal as the module reaches it in each build, and text
// for flags and errno values in failure messages.
//
// The suite runs against the stand-in (Linux) and against kernel32 (Wine);
// every expectation in it holds for both unless a test says otherwise.
#pragma once
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "bmpplatform.h"
#include "support/temp_files.h"

#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#endif

// Marks a test that checks a property of the stand-in alone.
#ifdef _WIN32
#define STAND_IN_ONLY(reason) GTEST_SKIP() << reason
#else
#define STAND_IN_ONLY(reason) static_cast<void>(0)
#endif

// How a test opens a file: _lopen with these flags, _lcreat(path, 0), or
// CreateFileA with the access, share mode and disposition that
// viaCreateFile packs (its handle cast to an HFILE, as the module holds it).
constexpr int VIA_LCREAT = -1;
constexpr int VIA_CREATEFILE = 0x10000;

constexpr int viaCreateFile(DWORD access, DWORD share, DWORD creation) {
    return VIA_CREATEFILE | int(creation << 8) | ((access & GENERIC_READ) != 0 ? 0x20 : 0) |
           ((access & GENERIC_WRITE) != 0 ? 0x10 : 0) | int(share & (FILE_SHARE_READ | FILE_SHARE_WRITE));
}

constexpr bool isCreateFile(int how) { return how != VIA_LCREAT && (how & VIA_CREATEFILE) != 0; }

inline HFILE createFileVia(const std::string& path, int how) {
    const DWORD access = ((how & 0x20) != 0 ? GENERIC_READ : 0) | ((how & 0x10) != 0 ? GENERIC_WRITE : 0);
    const DWORD share = DWORD(how & 0x3);
    const DWORD creation = DWORD(how >> 8) & 0xFF;
    const HANDLE h = CreateFileA(path.c_str(), access, share, nullptr, creation, FILE_ATTRIBUTE_NORMAL, nullptr);
    return h == INVALID_HANDLE_VALUE ? HFILE_ERROR : HFILE(INT_PTR(h));
}

inline HFILE openVia(const std::string& path, int how) {
    if (how == VIA_LCREAT) return _lcreat(path.c_str(), 0);
    if (isCreateFile(how)) return createFileVia(path, how);
    return _lopen(path.c_str(), how);
}

// A handle closed when the test leaves its scope.
class Held {
public:
    Held() = default;
    explicit Held(HFILE h) : h_(h) {}
    Held(const std::string& path, int how) : h_(openVia(path, how)) {}
    ~Held() { close(); }
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    HFILE get() const { return h_; }
    void adopt(HFILE h) {
        close();
        h_ = h;
    }
    bool ok() const { return h_ != HFILE_ERROR; }
    HFILE close() {
        const HFILE r = h_ == HFILE_ERROR ? HFILE_ERROR : _lclose(h_);
        h_ = HFILE_ERROR;
        return r;
    }

private:
    HFILE h_ = HFILE_ERROR;
};

inline std::string createFileText(int how) {
    std::string s = "CreateFileA(";
    s += (how & 0x30) == 0x30 ? "GENERIC_READ|GENERIC_WRITE" : (how & 0x20) != 0 ? "GENERIC_READ"
                                                            : (how & 0x10) != 0 ? "GENERIC_WRITE"
                                                                                : "access 0";
    switch (how & 0x3) {
    case 0: s += ", share 0"; break;
    case FILE_SHARE_READ: s += ", FILE_SHARE_READ"; break;
    case FILE_SHARE_WRITE: s += ", FILE_SHARE_WRITE"; break;
    default: s += ", FILE_SHARE_READ|FILE_SHARE_WRITE"; break;
    }
    switch ((how >> 8) & 0xFF) {
    case CREATE_NEW: s += ", CREATE_NEW)"; break;
    case CREATE_ALWAYS: s += ", CREATE_ALWAYS)"; break;
    case OPEN_EXISTING: s += ", OPEN_EXISTING)"; break;
    case OPEN_ALWAYS: s += ", OPEN_ALWAYS)"; break;
    case TRUNCATE_EXISTING: s += ", TRUNCATE_EXISTING)"; break;
    default: s += ", disposition " + std::to_string((how >> 8) & 0xFF) + ")"; break;
    }
    return s;
}

inline std::string openText(int how) {
    if (how == VIA_LCREAT) return "_lcreat";
    if (isCreateFile(how)) return createFileText(how);
    std::string s;
    switch (how & 3) {
    case OF_READ: s = "OF_READ"; break;
    case OF_WRITE: s = "OF_WRITE"; break;
    case OF_READWRITE: s = "OF_READWRITE"; break;
    default: s = "access 3"; break;
    }
    switch (how & 0x70) {
    case OF_SHARE_COMPAT: break;
    case OF_SHARE_EXCLUSIVE: s += "|OF_SHARE_EXCLUSIVE"; break;
    case OF_SHARE_DENY_WRITE: s += "|OF_SHARE_DENY_WRITE"; break;
    case OF_SHARE_DENY_READ: s += "|OF_SHARE_DENY_READ"; break;
    case OF_SHARE_DENY_NONE: s += "|OF_SHARE_DENY_NONE"; break;
    default: s += "|share " + std::to_string(how & 0x70); break;
    }
    return s;
}

inline std::string errnoText(int e) {
    switch (e) {
    case 0: return "0";
    case ENOENT: return "ENOENT";
    case EACCES: return "EACCES";
    default: return "errno " + std::to_string(e);
    }
}

// File removal as the module calls it: the C library's remove() on
// Windows (over DeleteFileA), the stand-in's platformRemove() on Linux.
struct Removal {
    int result;
    int error;  // errno after a failure, 0 after success
};

inline Removal removeAsModule(const std::string& path) {
    errno = 0;
#ifdef _WIN32
    const int r = std::remove(path.c_str());
#else
    const int r = platformRemove(path.c_str());
#endif
    const int e = errno;
    return Removal{r, r == 0 ? 0 : e};
}

// Bytes 0, 1, 2, ... (mod 251) of the given length: no two nearby positions
// hold the same byte, so a misplaced read shows.
inline std::vector<uint8_t> patternBytes(size_t n, uint8_t seed = 0) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = uint8_t((i + seed) % 251);
    return v;
}

inline LONG positionOf(HFILE h) { return _llseek(h, 0, FILE_CURRENT); }

#ifndef _WIN32
// Another process using the stand-in: a forked child opens the file as told
// and holds it until release() or the end of the holder. The child makes no
// test assertion; it answers through a pipe, one byte a step. Holders that
// overlap must end in the reverse order of their making (each child keeps
// the pipes of the holders made before it).
class ChildHolder {
public:
    ChildHolder(const std::string& path, int how) {
        int toChild[2];
        int fromChild[2];
        if (pipe(toChild) != 0) return;
        if (pipe(fromChild) != 0) {
            ::close(toChild[0]);
            ::close(toChild[1]);
            return;
        }
        child_ = fork();
        if (child_ == 0) {
            ::close(toChild[1]);
            ::close(fromChild[0]);
            serve(toChild[0], fromChild[1], path, how);
        }
        ::close(toChild[0]);
        ::close(fromChild[1]);
        toChild_ = toChild[1];
        fromChild_ = fromChild[0];
        if (child_ < 0) return;
        opened_ = receive() == '1';
    }
    ~ChildHolder() {
        if (toChild_ >= 0) ::close(toChild_);
        if (fromChild_ >= 0) ::close(fromChild_);
        if (child_ > 0) {
            int status = 0;
            while (waitpid(child_, &status, 0) < 0 && errno == EINTR) {
            }
        }
    }
    ChildHolder(const ChildHolder&) = delete;
    ChildHolder& operator=(const ChildHolder&) = delete;

    bool started() const { return child_ > 0; }
    // Whether the child's open succeeded.
    bool opened() const { return opened_; }
    // Has the child close its handle; true when _lclose answered 0 there.
    bool release() {
        const char go = 'c';
        if (!opened_ || write(toChild_, &go, 1) != 1) return false;
        opened_ = false;
        return receive() == '1';
    }

private:
    [[noreturn]] static void serve(int in, int out, const std::string& path, int how) {
        const HFILE h = openVia(path, how);
        const char opened = h != HFILE_ERROR ? '1' : '0';
        if (write(out, &opened, 1) != 1) _exit(1);
        char byte = 0;
        ssize_t got = 0;
        while ((got = read(in, &byte, 1)) < 0 && errno == EINTR) {
        }
        if (got == 1) {
            const char closed = h == HFILE_ERROR || _lclose(h) == 0 ? '1' : '0';
            if (write(out, &closed, 1) != 1) _exit(1);
            while ((got = read(in, &byte, 1)) != 0 && (got > 0 || errno == EINTR)) {
            }
        }
        _exit(0);
    }
    char receive() {
        char byte = 0;
        ssize_t got = 0;
        while ((got = read(fromChild_, &byte, 1)) < 0 && errno == EINTR) {
        }
        return got == 1 ? byte : 0;
    }

    pid_t child_ = -1;
    int toChild_ = -1;
    int fromChild_ = -1;
    bool opened_ = false;
};
#endif
