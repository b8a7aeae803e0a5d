#pragma once
// Runs a piece of a test in a forked child process: for what must not touch the test process
// (resource limits, other user ids) and for a second process that holds a lock. The child answers
// with its exit status (RunInChild) or with a text (InChild).
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <functional>
#include <stdexcept>
#include <string>

class ChildProcess {
public:
    // The child runs `body` and exits with what it returned, or 125 when it threw.
    template <class Body>
    explicit ChildProcess(Body body) : pid_(fork())
    {
        if (pid_ < 0) throw std::runtime_error("fork failed");
        if (pid_ == 0) {
            int status = 125;
            try {
                status = body();
            } catch (...) {
            }
            _exit(status);
        }
    }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    // A child left behind by a failed test is stopped rather than left holding its locks.
    ~ChildProcess()
    {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            Join();
        }
    }

    // Waits for the child: its exit status, or 126 when a signal ended it or it was no child to
    // wait for.
    int Join()
    {
        int status = 0;
        pid_t got;
        while ((got = waitpid(pid_, &status, 0)) < 0 && errno == EINTR) {
        }
        pid_ = -1;
        if (got < 0) return 126;  // not our child any more (ECHILD): nothing to wait for
        return WIFEXITED(status) ? WEXITSTATUS(status) : 126;
    }

private:
    pid_t pid_;
};

template <class Body>
int RunInChild(Body body)
{
    return ChildProcess(body).Join();
}

// The child's answer comes back as text: what `body` returned, or "unexpected exception".
inline std::string InChild(const std::function<std::string()>& body)
{
    int fds[2];
    if (pipe(fds) != 0) return "pipe failed";
    ChildProcess child([&] {
        close(fds[0]);
        std::string answer;
        try {
            answer = body();
        } catch (...) {
            answer = "unexpected exception";
        }
        (void)!write(fds[1], answer.data(), answer.size());
        return 0;
    });
    close(fds[1]);
    std::string answer;
    char buffer[4096];
    for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;) answer.append(buffer, n);
    close(fds[0]);
    child.Join();
    return answer;
}

// In the child: every write past `bytes` in any file fails with EFBIG, as on a full disk.
inline bool LimitFileSize(rlim_t bytes)
{
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{bytes, bytes};
    return setrlimit(RLIMIT_FSIZE, &limit) == 0;
}

// In the child: become an ordinary user, so permission bits apply.
inline bool BecomeNobody()
{
    return setresgid(65534, 65534, 65534) == 0 && setresuid(65534, 65534, 65534) == 0;
}

// A one-way signal between two processes: one side posts a byte, the other waits for it.
class Pipe {
public:
    Pipe()
    {
        if (pipe(ends_) != 0) throw std::runtime_error("pipe failed");
    }
    ~Pipe()
    {
        for (int end : ends_)
            if (end >= 0) close(end);
    }
    Pipe(const Pipe&) = delete;
    Pipe& operator=(const Pipe&) = delete;

    void Post(char byte = 1) const
    {
        if (write(ends_[1], &byte, 1) != 1) throw std::runtime_error("pipe write failed");
    }
    // The byte posted, or 0 when the other side went away without posting. The waiting side
    // gives up its own writing end so that the death of the other side ends the wait.
    char Wait()
    {
        if (ends_[1] >= 0) close(ends_[1]);
        ends_[1] = -1;
        char byte = 0;
        return read(ends_[0], &byte, 1) == 1 ? byte : 0;
    }

private:
    int ends_[2];
};
