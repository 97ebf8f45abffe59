// SPDX-License-Identifier: MIT
// progress.h - bmphost's progress callback: a bar on standard error while a
// read or a write runs, and Ctrl-C turned into the module's cancel answer.
#pragma once
#include <cstdint>
#include "bmp.h"

enum class ProgressMode { Auto, Always, Never };

// Installs the Ctrl-C handler (SIGINT / the console control handler). From
// then on a Ctrl-C makes the next progress report answer -128; a second one
// ends the program the usual way.
void installCancelHandler();
bool cancelRequested();

// One read or write: the ProgressRecord to hand to the module, and the bar.
class ProgressBar {
public:
    ProgressBar(const char* label, ProgressMode mode);
    ProgressRecord record();
    // Ends the bar's line: "done", or the outcome's name.
    void finish(int32_t code);
    int32_t reports() const { return reports_; }

private:
    static int32_t BMP_CDECL report(uint32_t context, int32_t percent);
    void draw(int32_t percent);

    const char* label_;
    bool drawing_;
    bool drawn_ = false;
    int32_t lastDrawn_ = -1;     // the writer reports every row: redraw on change only
    int32_t reports_ = 0;
};
