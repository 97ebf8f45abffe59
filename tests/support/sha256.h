// SPDX-License-Identifier: MIT
// sha256.h - SHA-256 (FIPS 180-4) of bytes, as lower-case hex text: the
// digests of pictures that tests compare with tables made by scripts. Plain
// C++, so that it runs wherever the tests do (under Wine too).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class Sha256 {
public:
    Sha256();
    void add(const uint8_t* data, size_t size);
    void add(const std::vector<uint8_t>& bytes) { add(bytes.data(), bytes.size()); }
    // The digest of everything added; the object is spent afterwards.
    std::string hex();

private:
    void block(const uint8_t* p);
    uint32_t state_[8];
    uint8_t pending_[64];
    size_t pendingSize_ = 0;
    uint64_t total_ = 0;  // bytes added
};

std::string sha256Hex(const std::vector<uint8_t>& bytes);
