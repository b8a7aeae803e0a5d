#pragma once
// The file work of korvel-cli on a thread of its own, one piece at a time, so that the program
// can give up on a share that does not answer (a send, the session's end) and can still take a
// signal while a read waits. The piece's end is told through a descriptor that poll() watches.
//
// What it does not do: touch what the work works on. The caller hands the work its own values
// and reads them only after Collect, which orders memory after the work (a std::mutex).
#include <chrono>
#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace cli {

class Worker {
public:
    Worker();
    // Joins the thread unless it was abandoned.
    ~Worker();
    Worker(const Worker&) = delete;
    Worker& operator=(const Worker&) = delete;

    // Runs `work` on the thread. One at a time: the last one must have been collected.
    void Post(std::function<void()> work);
    bool Busy() const { return busy_; }
    // Readable once the posted work has ended.
    int DoneFd() const;
    // Waits at most `bound` for the posted work to end; true when it has.
    bool WaitFor(std::chrono::milliseconds bound) const;
    // After the work has ended: raises its failure, if it failed.
    void Collect();
    // Leaves the thread to a work that does not end (a share that hangs); the program must then
    // end without waiting for it (std::_Exit).
    void Abandon();

private:
    struct Shared;
    std::shared_ptr<Shared> shared_;
    std::thread thread_;
    bool busy_ = false;
};

} // namespace cli
