// SPDX-License-Identifier: MIT
// xorshift.h - a small deterministic generator for tests that draw random
// codes or bits: the same seed gives the same stream on every build.
#pragma once
#include <cstdint>

class Xorshift32 {
public:
    explicit Xorshift32(uint32_t seed) : state_(seed != 0 ? seed : 1u) {}
    uint32_t operator()()
    {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        return state_;
    }

private:
    uint32_t state_;
};
