// SPDX-License-Identifier: MIT
// progress_relay.h - passes the row loops' percentages on to the host.
#pragma once
#include <cstdint>

// 0 (go on) when the host gave no callback; otherwise the host callback's
// answer, called with hostContext and the percentage widened with its sign.
int16_t progressRelay(uint32_t ignored, int16_t percent);

// The row loops' report: calls internalProgress when set and tells whether the
// host asked to stop (low 16 bits of the answer are -128).
bool progressCancelled(int16_t percent);
