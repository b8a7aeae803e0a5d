#pragma once
// A helper program (history_writer, unlocked_peer) started as a separate process, its stdout and,
// when a file is given, its stderr into files, so that what it printed before it ended or was
// killed is still there to read. A process left behind by a failed test is killed.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

extern char** environ;

class Spawned {
public:
    Spawned(const std::vector<std::string>& args, const std::string& outFile,
            const std::string& errFile = "")
        : outFile_(outFile)
    {
        std::vector<char*> argv;
        for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        posix_spawn_file_actions_t files;
        posix_spawn_file_actions_init(&files);
        constexpr int kNewFile = O_WRONLY | O_CREAT | O_TRUNC;
        posix_spawn_file_actions_addopen(&files, 1, outFile.c_str(), kNewFile, 0644);
        if (!errFile.empty())
            posix_spawn_file_actions_addopen(&files, 2, errFile.c_str(), kNewFile, 0644);
        const int error = posix_spawn(&pid_, argv[0], &files, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&files);
        if (error != 0) throw std::runtime_error("cannot start " + args[0]);
    }
    Spawned(const Spawned&) = delete;
    Spawned& operator=(const Spawned&) = delete;
    Spawned(Spawned&& other) noexcept
        : outFile_(std::move(other.outFile_)), pid_(std::exchange(other.pid_, -1)),
          exitCode_(other.exitCode_)
    {
    }
    Spawned& operator=(Spawned&& other) noexcept
    {
        if (this != &other) {
            if (pid_ > 0) Kill();
            outFile_ = std::move(other.outFile_);
            pid_ = std::exchange(other.pid_, -1);
            exitCode_ = other.exitCode_;
        }
        return *this;
    }
    ~Spawned()
    {
        if (pid_ > 0) Kill();
    }

    void Kill()
    {
        if (pid_ > 0) ::kill(pid_, SIGKILL);
        Wait();
    }
    // Waits for the process to end: its exit code, or -1 when a signal ended it.
    int Wait()
    {
        Reap(0);
        return exitCode_;
    }
    // True once the process has ended, without waiting; its exit code is then ExitCode().
    bool Ended() { return Reap(WNOHANG); }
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
    // Takes the process's end when there is one; false while it runs (`options` WNOHANG).
    bool Reap(int options)
    {
        if (pid_ <= 0) return true;
        int status = 0;
        pid_t got;
        while ((got = waitpid(pid_, &status, options)) < 0 && errno == EINTR) {
        }
        if (got == 0) return false;
        pid_ = -1;
        exitCode_ = got > 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return true;
    }

    std::string outFile_;
    pid_t pid_ = -1;
    int exitCode_ = -1;
};
