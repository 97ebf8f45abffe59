// SPDX-License-Identifier: MIT
// codes.h - result codes as text in test failures: "ERR_BAD_REGION (-501)".
#pragma once
#include <cstdint>
#include <string>

std::string codeText(int32_t code);
