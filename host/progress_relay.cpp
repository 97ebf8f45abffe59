// SPDX-License-Identifier: MIT
// progress_relay.cpp - the relay between the row loops and the host callback.
// progressRelay is what internalProgress points to once READBITMAP or
// WRITEBITMAP has started: it hands hostContext and the percentage, widened
// with its sign, to the host's callback and gives back the low 16 bits of the
// answer. progressCancelled is the row loops' report and cancel test; the
// loops choose the percentages. No callback means no report and no cancel.
#include "host/progress_relay.h"

#include "bmp.h"
#include "host/module_state.h"
#include "common/narrowing.h"

int16_t progressRelay(uint32_t, int16_t percent)
{
    if (moduleState.hostCallback == nullptr) return RESULT_OK;
    int32_t answer = moduleState.hostCallback(moduleState.hostContext, int32_t(percent));
    return lowSigned16(answer);
}

bool progressCancelled(int16_t percent)
{
    if (moduleState.internalProgress == nullptr) return false;
    return moduleState.internalProgress(0, percent) == ERR_CANCELLED;
}
