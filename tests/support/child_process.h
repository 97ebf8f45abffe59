// SPDX-License-Identifier: MIT
// child_process.h - a program run as a child process with pipes on its
// standard input and output, for tests in which another process holds or
// reads a file while the test program goes on: POSIX fork/exec, or
// CreateProcessA under Windows (and Wine). Its standard error is the test
// program's. The conversation is by lines: the child says what it did, and
// goes on when its input ends, so no test waits for a time.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

class ChildProcess {
public:
    // Starts program with args (none of them holding a quote).
    ChildProcess(const std::string& program, const std::vector<std::string>& args);
    ~ChildProcess();  // ends its input and waits for it
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool started() const { return started_; }
    // The next line of its output, without the line end ("\r\n" or "\n");
    // "" once it ended.
    std::string readLine();
    // The rest of its output, until it ends, with "\r\n" as "\n".
    std::string readAll();
    // Ends its standard input (a child waiting for that goes on).
    void endInput();
    // Ends its input and waits for it: its exit status, -1 when it never
    // started, 128 + the signal when one ended it.
    int wait();

private:
    // Up to `count` bytes of its output: how many came, 0 at its end.
    size_t readSome(char* buffer, size_t count);

    bool started_ = false;
    bool waited_ = false;
    int status_ = -1;
#ifdef _WIN32
    void* process_ = nullptr;
    void* input_ = nullptr;
    void* output_ = nullptr;
#else
    int pid_ = -1;
    int input_ = -1;
    int output_ = -1;
#endif
};

// A program built beside the test program ("name", or "name.exe" on
// Windows).
std::string siblingProgram(const std::string& name);
