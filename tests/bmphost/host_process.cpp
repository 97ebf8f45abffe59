// SPDX-License-Identifier: MIT
// host_process.cpp - the child-process runner of the bmphost tests: POSIX
// fork/exec with standard output and error sent to files, or CreateProcessA
// with inherited file handles under Windows (and Wine). The files live in a
// fresh temporary folder per run. HostChild: fork/exec with the output on a
// pipe that the test reads while the child runs.
#include "host_process.h"

#include <gtest/gtest.h>

#include "support/module_loader.h"
#include "support/temp_files.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace {

// Lets one expected text serve both platforms. The k + 1 test keeps the look-ahead inside the
// buffer, so a '\r' as the last byte is kept: "a\r\nb\r" gives "a\nb\r".
std::string asText(const std::vector<uint8_t>& bytes)
{
    // "\r\n" becomes "\n"; a lone '\r' (the progress bar's) stays.
    std::string s;
    for (size_t k = 0; k < bytes.size(); ++k)
        if (!(bytes[k] == '\r' && k + 1 < bytes.size() && bytes[k + 1] == '\n')) s.push_back(char(bytes[k]));
    return s;
}

}  // namespace

// The name is appended with no separator, so programDirectory() has to end in one.
std::string hostProgram()
{
#ifdef _WIN32
    return programDirectory() + "bmphost.exe";
#else
    return programDirectory() + "bmphost";
#endif
}

// For failure messages only: arguments are joined unquoted, so one that holds a space looks like
// two.
std::string commandText(const std::vector<std::string>& args)
{
    std::string s = "bmphost";
    for (const std::string& a : args) s += " " + a;
    return s;
}

#ifdef _WIN32
HostRun runHost(const std::vector<std::string>& args)
{
    HostRun run;
    TempDir dir;
    const std::string outPath = dir.path("stdout.txt"), errPath = dir.path("stderr.txt");
    // TRUE marks the handles inheritable; CreateProcessA's own inherit argument must be TRUE as
    // well, or the child would not get them.
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE out = CreateFileA(outPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    HANDLE err = CreateFileA(errPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    HANDLE in = CreateFileA("NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
    if (out == INVALID_HANDLE_VALUE || err == INVALID_HANDLE_VALUE) {
        ADD_FAILURE() << "cannot create the output files in " << dir.dir();
        return run;
    }
    // Each argument quoted; none of the tests' arguments holds a quote.
    std::string line = "\"";
    line += hostProgram();
    line += "\"";
    for (const std::string& a : args) line += " \"" + a + "\"";
    STARTUPINFOA start{};
    start.cb = sizeof start;
    start.dwFlags = STARTF_USESTDHANDLES;
    start.hStdInput = in;
    start.hStdOutput = out;
    start.hStdError = err;
    PROCESS_INFORMATION child{};
    // CreateProcessA takes a non-const command line, so it gets a writable copy; the iterator
    // range leaves out the terminating zero, which is added by hand.
    std::vector<char> mutableLine(line.begin(), line.end());
    mutableLine.push_back('\0');
    const BOOL started = CreateProcessA(nullptr, mutableLine.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                        nullptr, &start, &child);
    if (started) {
        // Without the wait, GetExitCodeProcess could report STILL_ACTIVE (259) instead of the exit
        // code.
        WaitForSingleObject(child.hProcess, INFINITE);
        DWORD code = 0;
        GetExitCodeProcess(child.hProcess, &code);
        run.exitCode = int(code);
        CloseHandle(child.hThread);
        CloseHandle(child.hProcess);
    } else {
        ADD_FAILURE() << "CreateProcessA(" << line << ") failed with " << GetLastError();
    }
    // Closed before the files are read: an open write handle would turn away a reader that does
    // not share writing.
    CloseHandle(out);
    CloseHandle(err);
    if (in != INVALID_HANDLE_VALUE) CloseHandle(in);
    run.out = asText(readFile(outPath));
    run.err = asText(readFile(errPath));
    return run;
}
#else
HostRun runHost(const std::vector<std::string>& args)
{
    HostRun run;
    TempDir dir;
    const std::string outPath = dir.path("stdout.txt"), errPath = dir.path("stderr.txt");
    const std::string program = hostProgram();
    // The pointers lead into program and args, which must stay unchanged until execv; the list has
    // to end in a null pointer.
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid < 0) {
        ADD_FAILURE() << "fork failed";
        return run;
    }
    // The child leaves through execv or _exit, never by returning into the test run, and _exit
    // does not flush stdio buffers copied from the parent. Exit code 126 means a file could not be
    // opened, 127 that execv failed.
    if (pid == 0) {
        const int in = open("/dev/null", O_RDONLY);
        const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (in < 0 || out < 0 || err < 0) _exit(126);
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A child ended by a signal gets 128 plus its number, as in shells: SIGKILL (9) gives 137.
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    run.out = asText(readFile(outPath));
    run.err = asText(readFile(errPath));
    return run;
}

// A failed pipe or fork returns before pid_ is set; signal(), finish() and the destructor take a
// pid_ of 0 or less as no child.
HostChild::HostChild(const std::vector<std::string>& args, int ignored)
{
    const std::string program = hostProgram();
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    int ends[2];
    // O_CLOEXEC closes both original ends at execv, while the dup2 copies on 1 and 2 stay open.
    if (pipe2(ends, O_CLOEXEC) != 0) {
        ADD_FAILURE() << "pipe failed";
        return;
    }
    const pid_t pid = fork();
    if (pid < 0) {
        ADD_FAILURE() << "fork failed";
        close(ends[0]);
        close(ends[1]);
        return;
    }
    if (pid == 0) {
        const int in = open("/dev/null", O_RDONLY);
        if (in < 0) _exit(126);
        dup2(in, 0);
        dup2(ends[1], 1);
        dup2(ends[1], 2);
        // An ignored signal stays ignored across execv, whereas a handler would be reset. The ::
        // is needed because the member signal() hides the system function.
        if (ignored != 0) ::signal(ignored, SIG_IGN);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    // While the parent held a write end, read would never report end of file and finish() would
    // hang.
    close(ends[1]);
    pid_ = pid;
    pipe_ = ends[0];
}

// SIGKILL cannot be ignored, so the child's end of the pipe closes; finish() then reaps it and
// leaves no zombie.
HostChild::~HostChild()
{
    if (pid_ <= 0 || reaped_) return;
    kill(pid_, SIGKILL);
    finish();
}

// Searches everything collected so far, so a text split over two reads is found, and one that came
// earlier returns true without reading. Blocks with no time limit; false means the output ended or
// read failed first.
bool HostChild::waitFor(const std::string& part)
{
    char buffer[512];
    while (output_.find(part) == std::string::npos) {
        const ssize_t n = read(pipe_, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        output_.append(buffer, size_t(n));
    }
    return true;
}

bool HostChild::signal(int number)
{
    // Once reaped, the process number may belong to another process, hence the reaped_ test.
    return pid_ > 0 && !reaped_ && kill(pid_, number) == 0;
}

int HostChild::finish()
{
    if (pid_ <= 0 || reaped_) return -1;
    char buffer[4096];
    // Drained before waitpid: a child blocked on a full pipe would never exit.
    for (;;) {
        const ssize_t n = read(pipe_, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        output_.append(buffer, size_t(n));
    }
    close(pipe_);
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    reaped_ = true;
    // Tells a real exit code 137 from death by signal 9, which return the same number.
    exited_ = WIFEXITED(status);
    return exited_ ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
#endif
