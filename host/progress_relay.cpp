// SPDX-License-Identifier: MIT
// progress_relay.cpp - the relay between the row loops and the host callback:
// it hands the context and the percentage, widened with its sign, to the
// host's callback and gives back the low 16 bits of the answer. The loops
// choose the percentages. No callback means no report and no cancel.
#include "host/progress_relay.h"

#include "common/narrowing.h"

int16_t ProgressRelay::report(int16_t percent) const
{
    if (callback == nullptr) return RESULT_OK;
    const int32_t answer = callback(context, int32_t(percent));
    return lowSigned16(answer);
}

ProgressRelay relayFor(const ProgressRecord* progress)
{
    if (progress == nullptr) return ProgressRelay{};
    return ProgressRelay{progress->callback, progress->context};
}
