// SPDX-License-Identifier: MIT
// file_holder.cpp - the other process of the shared-read tests: it holds a
// file open through the platform's _lopen (or _lcreat) while the test
// program works on the same file.
//
//   file_holder PATH FLAGS
//
// FLAGS: the _lopen flags (decimal, or hexadecimal with 0x), or "lcreat".
// It answers "held" or "refused" on a line of its own, then waits for its
// standard input to end, closes what it holds and exits: 0 held, 1 refused,
// 2 for a bad command line.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "bmpplatform.h"

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: file_holder PATH FLAGS|lcreat\n");
        return 2;
    }
    const char* path = argv[1];
    const bool create = std::strcmp(argv[2], "lcreat") == 0;
    const HFILE held = create ? _lcreat(path, 0) : _lopen(path, int(std::strtol(argv[2], nullptr, 0)));
    std::puts(held != HFILE_ERROR ? "held" : "refused");
    std::fflush(stdout);
    while (std::getchar() != EOF) {
    }
    if (held == HFILE_ERROR) return 1;
    _lclose(held);
    return 0;
}
