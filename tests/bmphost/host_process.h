// SPDX-License-Identifier: MIT
// host_process.h - runs the built bmphost as a child process, as a user's
// shell would, and collects its exit status, standard output and standard
// error (with Windows line ends turned into plain '\n'; a lone '\r' stays).
// Under POSIX also a child that the test signals while it runs.
#pragma once
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/types.h>
#endif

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

#ifndef _WIN32
// A bmphost child with its standard output and error on one pipe, for
// tests that signal it while it runs. The constructor starts it (check
// started()); finish() reaps it, or else the destructor kills and reaps it.
class HostChild {
public:
    // ignored: a signal the child starts with ignored, as nohup leaves
    // SIGHUP; 0 for none.
    explicit HostChild(const std::vector<std::string>& args, int ignored = 0);
    ~HostChild();
    HostChild(const HostChild&) = delete;
    HostChild& operator=(const HostChild&) = delete;

    bool started() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }   // also once it is reaped
    // Reads the child's output until it holds `part` (true) or ends (false).
    bool waitFor(const std::string& part);
    bool signal(int number);
    // Reads the output to its end and reaps the child: its exit status, or
    // 128 + the number of the signal that ended it.
    int finish();
    // After finish(): whether the child exited rather than died of a signal.
    bool exited() const { return exited_; }
    const std::string& output() const { return output_; }

private:
    pid_t pid_ = -1;
    int pipe_ = -1;
    bool reaped_ = false;
    bool exited_ = false;
    std::string output_;
};
#endif
