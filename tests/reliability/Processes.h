#pragma once
// Instances of the history_writer helper, started as separate processes with their output in
// files, so that what a process printed before it was killed is still there to read.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

extern char** environ;

class Writer {
public:
    // history_writer FOLDER NAME COUNT send|refresh, its stdout and stderr into the given files.
    Writer(const std::string& folder, const std::string& name, int count, const char* mode,
           const std::string& outFile, const std::string& errFile)
    {
        const std::vector<std::string> args = {HISTORY_WRITER, folder, name, std::to_string(count),
                                               mode};
        std::vector<char*> argv;
        for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        posix_spawn_file_actions_t files;
        posix_spawn_file_actions_init(&files);
        posix_spawn_file_actions_addopen(&files, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&files, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int error = posix_spawn(&pid_, argv[0], &files, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&files);
        if (error != 0) throw std::runtime_error("cannot start " + args[0]);
    }
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;
    Writer(Writer&& other) noexcept : pid_(std::exchange(other.pid_, -1)) {}
    Writer& operator=(Writer&& other) noexcept
    {
        if (this != &other) {
            if (pid_ > 0) Kill();
            pid_ = std::exchange(other.pid_, -1);
        }
        return *this;
    }
    // A process left behind by a failed test must not go on writing.
    ~Writer()
    {
        if (pid_ > 0) Kill();
    }

    void Kill()
    {
        ::kill(pid_, SIGKILL);
        Wait();
    }
    // The exit code, or -1 when a signal ended the process.
    int Wait()
    {
        int status = 0;
        while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    pid_t pid_ = -1;
};
