// SPDX-License-Identifier: MIT
// commands.h - bmphost's commands, each a complete host session over the
// loaded module: probe, copy and blank. Each returns the process exit code.
#pragma once
#include <cstdint>
#include <string>
#include <vector>
#include "host_module.h"
#include "progress.h"

enum ExitCode : int {
    EXIT_DONE = 0,        // everything asked for was done
    EXIT_FAILED = 1,      // the module (or the host) reported an error, or refused a file
    EXIT_USAGE = 2,       // the command line was not understood
    EXIT_CANCELLED = 130  // Ctrl-C or the like: the running read or write was cancelled
};

struct Rect {
    uint16_t left, top, right, bottom;
};

// Each command hands the module regular files only: a folder, a FIFO, a
// device or a socket at a path it is to read, or at OUT, is refused before
// the module sees it.
int probeCommand(const HostModule& module, const std::vector<std::string>& files);
// depth 0: the image depth that holds the file's (1 for 1-bit files, 8 for
// 2-, 4- and 8-bit ones, 24 for 16-, 24-, 32- and 64-bit ones); else that
// depth.
int copyCommand(const HostModule& module, ProgressMode progress, const std::string& in,
                const std::string& out, const Rect* rect, uint16_t depth);
// valueText: the value as the command line gave it, for the report.
int blankCommand(const HostModule& module, ProgressMode progress, const std::string& out, uint32_t width,
                 uint32_t height, uint16_t depth, uint32_t value, const std::string& valueText);
