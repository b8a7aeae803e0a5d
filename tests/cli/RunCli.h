#pragma once
// korvel-cli run as the user runs it: a process of its own, given its arguments and standard
// input, its output and its exit status read back. The locale is C.UTF-8, as a terminal's.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "support/Files.h"
#include "support/TempDir.h"

extern char** environ;

struct CliResult {
    int status = -1;  // the exit status, -1 when a signal ended it
    std::string out;
    std::string err;
};

// The program's own environment: the test's, with the locale of a UTF-8 terminal.
inline std::vector<std::string> CliEnvironment()
{
    std::vector<std::string> env;
    for (char** entry = environ; *entry; ++entry) {
        const std::string variable = *entry;
        if (variable.starts_with("LC_") || variable.starts_with("LANG")) continue;
        env.push_back(variable);
    }
    env.push_back("LC_ALL=C.UTF-8");
    return env;
}

inline std::vector<char*> Pointers(std::vector<std::string>& texts)
{
    std::vector<char*> pointers;
    for (std::string& text : texts) pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

// Starts korvel-cli with `args`, standard input from `inFile` (none: /dev/null), output into
// `outFile` and `errFile`; returns its process id.
inline pid_t StartCli(std::vector<std::string> args, const std::string& outFile,
                      const std::string& errFile, const std::string& inFile = "/dev/null")
{
    args.insert(args.begin(), KORVEL_CLI);
    std::vector<std::string> env = CliEnvironment();
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 0, inFile.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&files, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    posix_spawn_file_actions_addopen(&files, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    pid_t pid = -1;
    const int error =
        posix_spawn(&pid, KORVEL_CLI, &files, nullptr, Pointers(args).data(), Pointers(env).data());
    posix_spawn_file_actions_destroy(&files);
    if (error != 0) throw std::runtime_error("cannot start korvel-cli");
    return pid;
}

inline int ExitStatus(pid_t pid)
{
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Runs korvel-cli to its end with `input` on its standard input.
inline CliResult RunCli(const std::vector<std::string>& args, const std::string& input = "")
{
    TempDir io;
    io.Write("in", input);
    const pid_t pid = StartCli(args, io.File("out"), io.File("err"), io.File("in"));
    CliResult result;
    result.status = ExitStatus(pid);
    result.out = io.Read("out");
    result.err = io.Read("err");
    return result;
}

// Waits for `state` to hold, looking again every few milliseconds, for 20 s at most (a machine
// busy elsewhere may be slow; the state is what counts).
inline bool WaitUntil(const std::function<bool()>& state)
{
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!state()) {
        if (std::chrono::steady_clock::now() > giveUp) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}
