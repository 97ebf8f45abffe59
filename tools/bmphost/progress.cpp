// SPDX-License-Identifier: MIT
// progress.cpp - the host's progress callback. The module calls it between
// rows with a percentage 0..99; it redraws a bar on standard error (only
// when that is a terminal, unless asked to) and answers -128 once a cancel
// has been asked for, which the module turns into ERR_CANCELLED: Ctrl-C,
// SIGTERM or SIGHUP under POSIX; Ctrl-C, Ctrl-Break or the console's close
// under Windows. The signal handler only sets a flag: everything else
// happens in the callback and in the command that the cancel ends.
#include "progress.h"

#include <cstdio>

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <csignal>
#include <initializer_list>
#include <unistd.h>
#endif

namespace {

#ifdef _WIN32
volatile LONG cancelFlag = 0;
// Set once the command is over, its cancel (if any) done: what the close
// handler waits for.
HANDLE commandOver = nullptr;

// The system ends the process as soon as the close handler returns, and
// after 5 seconds in any case: the handler waits for the cancelled read or
// write to return (the module has removed its new file by then), but not
// past the system's limit.
constexpr DWORD CLOSE_WAIT_MS = 4000;

BOOL WINAPI onConsoleControl(DWORD event)
{
    switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
        // A second one falls through to the default handler and ends us.
        return InterlockedExchange(&cancelFlag, 1) == 0 ? TRUE : FALSE;
    case CTRL_CLOSE_EVENT:
        InterlockedExchange(&cancelFlag, 1);
        if (commandOver != nullptr) WaitForSingleObject(commandOver, CLOSE_WAIT_MS);
        return TRUE;
    default: return FALSE;
    }
}

bool stderrIsTerminal()
{
    return _isatty(_fileno(stderr)) != 0;
}
#else
volatile sig_atomic_t cancelFlag = 0;

void onCancelSignal(int)
{
    cancelFlag = 1;
}

bool stderrIsTerminal()
{
    return isatty(STDERR_FILENO) != 0;
}
#endif

constexpr int BAR_CELLS = 40;   // the bar's width in characters

}  // namespace

void installCancelHandler()
{
#ifdef _WIN32
    commandOver = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    SetConsoleCtrlHandler(onConsoleControl, TRUE);
#else
    struct sigaction action = {};
    action.sa_handler = onCancelSignal;
    sigemptyset(&action.sa_mask);
    // SA_RESETHAND: the first signal of a kind asks for a cancel, a second
    // one of that kind ends the program should the module never report
    // again.
    action.sa_flags = SA_RESTART | SA_RESETHAND;
    for (const int kind : {SIGINT, SIGTERM, SIGHUP}) {
        // A signal the caller ignores stays ignored: nohup's SIGHUP, a
        // background job's SIGINT.
        struct sigaction before = {};
        if (sigaction(kind, nullptr, &before) == 0 && before.sa_handler == SIG_IGN) continue;
        sigaction(kind, &action, nullptr);
    }
#endif
}

void commandFinished()
{
#ifdef _WIN32
    if (commandOver != nullptr) SetEvent(commandOver);
#endif
}

bool cancelRequested()
{
    return cancelFlag != 0;
}

ProgressBar::ProgressBar(const char* label, ProgressMode mode)
    : label_(label),
      drawing_(mode == ProgressMode::Always || (mode == ProgressMode::Auto && stderrIsTerminal()))
{
}

ProgressRecord ProgressBar::record()
{
    ProgressRecord r{};
    r.callback = &ProgressBar::report;
    // The module is 32-bit: the context carries our address whole.
    r.context = uint32_t(reinterpret_cast<uintptr_t>(this));
    r.compress = 0;
    return r;
}

int32_t BMP_CDECL ProgressBar::report(uint32_t context, int32_t percent)
{
    ProgressBar* self = reinterpret_cast<ProgressBar*>(uintptr_t(context));
    ++self->reports_;
    if (self->drawing_ && percent != self->lastDrawn_) {
        self->lastDrawn_ = percent;
        self->draw(percent);
    }
    return cancelRequested() ? ERR_CANCELLED : 0;
}

void ProgressBar::draw(int32_t percent)
{
    if (percent < 0) percent = 0;
    if (percent > 100) percent = 100;
    char cells[BAR_CELLS + 1];
    const int filled = percent * BAR_CELLS / 100;
    for (int k = 0; k < BAR_CELLS; ++k) cells[k] = k < filled ? '#' : '.';
    cells[BAR_CELLS] = '\0';
    std::fprintf(stderr, "\r%-6s [%s] %3d%%", label_, cells, int(percent));
    std::fflush(stderr);
    drawn_ = true;
}

void ProgressBar::finish(int32_t code)
{
    if (!drawn_) return;
    if (code == RESULT_OK) {
        draw(100);
        std::fputs(" done\n", stderr);
    } else {
        std::fputs(code == ERR_CANCELLED ? " cancelled\n" : " failed\n", stderr);
    }
    std::fflush(stderr);
}
