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

// Marks a test that checks a property of the stand-in alone.
#ifdef _WIN32
#define STAND_IN_ONLY(reason) GTEST_SKIP() << reason
#else
#define STAND_IN_ONLY(reason) static_cast<void>(0)
#endif

// How a test opens a file: _lopen with these flags, or _lcreat(path, 0).
constexpr int VIA_LCREAT = -1;

inline HFILE openVia(const std::string& path, int how) {
    return how == VIA_LCREAT ? _lcreat(path.c_str(), 0) : _lopen(path.c_str(), how);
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

inline std::string openText(int how) {
    if (how == VIA_LCREAT) return "_lcreat";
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
