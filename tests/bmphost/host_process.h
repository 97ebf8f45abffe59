// SPDX-License-Identifier: MIT
// host_process.h - runs the built bmphost as a child process, as a user's
// shell would, and collects its exit status, standard output and standard
// error (with Windows line ends turned into plain '\n'; a lone '\r' stays).
#pragma once
#include <string>
#include <vector>

struct HostRun {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// bmphost (bmphost.exe) beside the test program.
std::string hostProgram();
HostRun runHost(const std::vector<std::string>& args);
// For failure messages: "bmphost copy a.bmp b.bmp".
std::string commandText(const std::vector<std::string>& args);
