// SPDX-License-Identifier: MIT
// progress_log.h - a host progress callback that records what it is told
// and can answer -128 at a chosen report.
#pragma once
#include <cstdint>
#include <functional>
#include <vector>
#include "bmp.h"

struct ProgressLog {
    std::vector<int32_t> percents;
    int cancelAt = -1;               // index of the report answered with -128
    int32_t cancelAnswer = ERR_CANCELLED;
    std::function<void(int32_t percent)> onReport;   // called at each report, when set
    ProgressRecord record();         // callback + context pointing at this log
};
