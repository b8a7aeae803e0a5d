#pragma once
// A helper program started as a separate process, its stdout into a file, so that a test can read
// afterwards what it reported, line by line. A process left behind by a failed test is killed.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

class Spawned {
public:
    Spawned(const std::vector<std::string>& args, const std::string& outFile) : outFile_(outFile)
    {
        std::vector<char*> argv;
        for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        posix_spawn_file_actions_t files;
        posix_spawn_file_actions_init(&files);
        posix_spawn_file_actions_addopen(&files, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int error = posix_spawn(&pid_, argv[0], &files, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&files);
        if (error != 0) throw std::runtime_error("cannot start " + args[0]);
    }
    Spawned(const Spawned&) = delete;
    Spawned& operator=(const Spawned&) = delete;
    ~Spawned()
    {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            while (waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
            }
        }
    }

    // True once the process has ended; its exit code (-1: ended by a signal) is then ExitCode().
    bool Ended()
    {
        if (pid_ <= 0) return true;
        int status = 0;
        const pid_t got = waitpid(pid_, &status, WNOHANG);
        if (got == 0 || (got < 0 && errno == EINTR)) return false;
        pid_ = -1;
        exitCode_ = got > 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return true;
    }
    int ExitCode() const { return exitCode_; }

    // What the process printed, a line each.
    std::vector<std::string> Output() const
    {
        std::ifstream in(outFile_);
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }

private:
    std::string outFile_;
    pid_t pid_ = -1;
    int exitCode_ = -1;
};
