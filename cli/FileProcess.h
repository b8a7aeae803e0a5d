#pragma once
// The file work of a korvel-cli command, in a child process of its own, one request at a time.
//
// A share that stops answering can hold a process in the kernel, whatever signal it gets, until
// the share answers: a thread of ours waiting there would keep the whole program from ending.
// So the work is a process apart, and giving it up (Abandon) kills it and leaves it: a write it
// had not begun is then never begun, and it ends when the share lets it go. The parent stays free
// to take input and signals and to end when it must.
//
// What it does not do: share memory. The child has what the parent had when it was made (the
// fields, the terminal); requests and replies are texts.
#include <chrono>
#include <functional>
#include <optional>
#include <string>

namespace cli {

class FileProcess {
public:
    // The child's side: answers each request. It may print to the standard output it shares, and
    // calls `stillWorking` to tell the parent that a long work goes on (a file waited for).
    using Handler = std::function<std::string(const std::string& request,
                                              const std::function<void()>& stillWorking)>;

    // Starts the child; `handler` then runs there only.
    explicit FileProcess(Handler handler);
    // Ends the child (its input closed) and waits for it, unless it was abandoned.
    ~FileProcess();
    FileProcess(const FileProcess&) = delete;
    FileProcess& operator=(const FileProcess&) = delete;

    // Hands the child a request. One at a time: the last one's reply must have been taken.
    void Post(const std::string& request);
    bool Busy() const { return busy_; }
    // Readable once the reply is there (or the child is gone).
    int Fd() const { return fd_; }
    // Waits at most `bound` for the reply or a word that the work goes on; true when one is there.
    bool WaitFor(std::chrono::milliseconds bound) const;
    // Once Fd() is readable: the reply, or nothing when the child only said that the work goes on
    // (it is then still busy). Raises platform::Failure when the child is gone.
    std::optional<std::string> Reply();
    // Gives the child up: it is killed and not waited for.
    void Abandon();

private:
    pid_t pid_ = -1;
    int fd_ = -1;
    bool busy_ = false;
};

}  // namespace cli
