// SPDX-License-Identifier: MIT
// progress_relay.h - the host's progress callback for one READBITMAP or
// WRITEBITMAP call, handed by the export to the row loops.
#pragma once
#include <cstdint>
#include "bmp.h"

// Built by the export on its stack from the host's progress record and
// passed down by reference; it lives for that one call, so a callback that
// calls the module again gets a relay of its own.
struct ProgressRelay {
    ProgressCallback callback = nullptr;  // null: no reports, never a cancel
    uint32_t context = 0;                 // any 32-bit value, handed back as it came

    // 0 (go on) without a callback; otherwise the low 16 bits of the host's
    // answer to (context, percent widened with its sign).
    int16_t report(int16_t percent) const;

    // The row loops' report: whether the host asked to stop (the low 16
    // bits of its answer are -128).
    bool cancelled(int16_t percent) const { return report(percent) == ERR_CANCELLED; }
};

// The relay for a progress record; a null record gives no reports.
ProgressRelay relayFor(const ProgressRecord* progress);
