// SPDX-License-Identifier: MIT
// progress.h - bmphost's progress callback: a bar on standard error while a
// read or a write runs, and a cancel (Ctrl-C and the like) turned into the
// module's cancel answer.
#pragma once
#include <cstdint>
#include "bmp.h"

enum class ProgressMode { Auto, Always, Never };

// Installs the cancel handler: SIGINT, SIGTERM and SIGHUP under POSIX (each
// left alone when it is ignored already), the console control handler under
// Windows. From then on such a signal, or Ctrl-C, Ctrl-Break or the console's
// close, makes the next progress report answer -128; a second signal of the
// same kind, or a second Ctrl-C or Ctrl-Break, ends the program the usual
// way. On the console's close the handler waits, a few seconds at most, for
// commandFinished() before it lets the system end the process.
void installCancelHandler();
bool cancelRequested();
// The command is over: a cancel it was given has taken effect.
void commandFinished();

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
