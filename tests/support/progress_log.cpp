// SPDX-License-Identifier: MIT
// progress_log.cpp - the host progress callback of the tests. The context is
// the ProgressLog's own address (addresses are 32-bit in both builds); each
// report is appended, and report number cancelAt is answered cancelAnswer.
#include "support/progress_log.h"

namespace {

int32_t BMP_CDECL logProgress(uint32_t context, int32_t percent)
{
    ProgressLog* log = reinterpret_cast<ProgressLog*>(uintptr_t(context));
    log->percents.push_back(percent);
    if (log->onReport) log->onReport(percent);
    if (log->cancelAt >= 0 && log->percents.size() - 1 == size_t(log->cancelAt)) return log->cancelAnswer;
    return 0;
}

}  // namespace

ProgressRecord ProgressLog::record()
{
    ProgressRecord r{};
    r.callback = &logProgress;
    r.context = uint32_t(reinterpret_cast<uintptr_t>(this));
    r.compress = 0;
    return r;
}
