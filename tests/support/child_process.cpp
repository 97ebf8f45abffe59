// SPDX-License-Identifier: MIT
// child_process.cpp - the child process with pipes of child_process.h: on
// POSIX two pipes (their test program's ends close on exec) and fork/exec;
// on Windows two anonymous pipes whose child ends alone are inherited, and
// CreateProcessA.
#include "support/child_process.h"

#include <gtest/gtest.h>

#include "support/module_loader.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

// Runs a program with its standard input and output on two pipes, through one set of members for
// Windows and one for POSIX. The constructor starts the child and keeps the parent's pipe ends;
// readLine and readAll, common to both, fetch output through the platform's readSome. wait ends
// the input, collects the exit status and closes the output, so output has to be read before it.
std::string siblingProgram(const std::string& name)
{
#ifdef _WIN32
    return programDirectory() + name + ".exe";
#else
    return programDirectory() + name;
#endif
}

#ifdef _WIN32
ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& args)
{
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE childIn = nullptr, parentIn = nullptr, parentOut = nullptr, childOut = nullptr;
    // Both ends of each pipe start out inheritable, as the child needs its own two.
    if (!CreatePipe(&childIn, &parentIn, &inherit, 0) || !CreatePipe(&parentOut, &childOut, &inherit, 0)) {
        ADD_FAILURE() << "CreatePipe failed with " << GetLastError();
        return;
    }
    // The test program's ends stay here: the child sees its input end when
    // this process closes its end.
    SetHandleInformation(parentIn, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(parentOut, HANDLE_FLAG_INHERIT, 0);
    std::string line = "\"" + program + "\"";
    for (const std::string& a : args) line += " \"" + a + "\"";
    // CreateProcessA takes a non-const command line, so it gets a writable copy with its own NUL.
    // With no application name given, the quoted first word names the program.
    std::vector<char> mutableLine(line.begin(), line.end());
    mutableLine.push_back('\0');
    STARTUPINFOA start{};
    start.cb = sizeof start;
    start.dwFlags = STARTF_USESTDHANDLES;
    start.hStdInput = childIn;
    start.hStdOutput = childOut;
    start.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION child{};
    started_ = CreateProcessA(nullptr, mutableLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &start,
                              &child) != 0;
    // While this process held a copy of childOut, reading the output would never reach its end.
    CloseHandle(childIn);
    CloseHandle(childOut);
    if (!started_) {
        ADD_FAILURE() << "CreateProcessA(" << line << ") failed with " << GetLastError();
        CloseHandle(parentIn);
        CloseHandle(parentOut);
        return;
    }
    CloseHandle(child.hThread);
    process_ = child.hProcess;
    input_ = parentIn;
    output_ = parentOut;
}

size_t ChildProcess::readSome(char* buffer, size_t count)
{
    DWORD got = 0;
    if (output_ == nullptr || !ReadFile(output_, buffer, DWORD(count), &got, nullptr)) return 0;
    return size_t(got);
}

void ChildProcess::endInput()
{
    if (input_ != nullptr) CloseHandle(input_);
    input_ = nullptr;
}

int ChildProcess::wait()
{
    endInput();
    if (!started_ || waited_) return status_;
    WaitForSingleObject(process_, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(process_, &code);
    status_ = int(code);
    waited_ = true;
    CloseHandle(process_);
    if (output_ != nullptr) CloseHandle(output_);
    output_ = nullptr;
    return status_;
}
#else
ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& args)
{
    // Index 0 is the read end and 1 the write end: the child reads in[0] and writes out[1].
    int in[2], out[2];
    if (pipe2(in, O_CLOEXEC) != 0) {
        ADD_FAILURE() << "pipe2 failed";
        return;
    }
    if (pipe2(out, O_CLOEXEC) != 0) {
        ADD_FAILURE() << "pipe2 failed";
        close(in[0]);
        close(in[1]);
        return;
    }
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        // dup2 leaves the copies open across the exec.
        if (dup2(in[0], 0) < 0 || dup2(out[1], 1) < 0) _exit(126);
        execv(program.c_str(), argv.data());
        // _exit skips the exit handlers and stdio buffers copied from the test program. A failed
        // exec thus shows as status 127 from wait, with started() true.
        _exit(127);
    }
    close(in[0]);
    close(out[1]);
    if (pid < 0) {
        ADD_FAILURE() << "fork failed";
        close(in[1]);
        close(out[0]);
        return;
    }
    started_ = true;
    pid_ = pid;
    input_ = in[1];
    output_ = out[0];
}

size_t ChildProcess::readSome(char* buffer, size_t count)
{
    if (output_ < 0) return 0;
    for (;;) {
        const ssize_t got = read(output_, buffer, count);
        // A signal can interrupt the read before data comes; that is not the end of the output.
        if (got < 0 && errno == EINTR) continue;
        return got > 0 ? size_t(got) : 0;
    }
}

void ChildProcess::endInput()
{
    if (input_ >= 0) close(input_);
    // Forgetting the descriptor makes a second call, such as the one from wait, harmless.
    input_ = -1;
}

int ChildProcess::wait()
{
    endInput();
    // Later calls return the stored status, since a child can be reaped only once.
    if (!started_ || waited_) return status_;
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    // Exit code 3 gives 3; death by signal 9 gives 137.
    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    waited_ = true;
    if (output_ >= 0) close(output_);
    output_ = -1;
    return status_;
}
#endif

ChildProcess::~ChildProcess()
{
    wait();
}

std::string ChildProcess::readLine()
{
    std::string line;
    char c = 0;
    // Reading single bytes leaves whatever follows the newline in the pipe for the next call. An
    // empty line and the end of output both give "".
    while (readSome(&c, 1) == 1 && c != '\n') {
        if (c != '\r') line.push_back(c);
    }
    return line;
}

std::string ChildProcess::readAll()
{
    std::string all;
    char buffer[512];
    for (size_t got = readSome(buffer, sizeof buffer); got > 0; got = readSome(buffer, sizeof buffer)) {
        all.append(buffer, got);
    }
    // Windows line ends become plain '\n'.
    std::string text;
    // Converting after all chunks are joined catches a "\r\n" split across two reads. A lone '\r'
    // stays: "a\r\nb\rc" becomes "a\nb\rc".
    for (size_t k = 0; k < all.size(); ++k) {
        if (!(all[k] == '\r' && k + 1 < all.size() && all[k + 1] == '\n')) text.push_back(all[k]);
    }
    return text;
}
