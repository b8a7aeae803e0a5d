#pragma once
// Makes the system refuse the opens of one file with an error of the test's choosing, as a network
// file system does for a file that another computer holds (EBUSY, ETXTBSY). The kernel itself
// refuses them: a fanotify permission listener answers each open of the file, the first
// `refusals` with the error and every later one with an allowance. Needs root and Linux 6.14 or
// later (FAN_DENY_ERRNO); Works() tells whether the refusals are in force here.
#include <fcntl.h>
#include <poll.h>
#include <sys/fanotify.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>

#ifndef FAN_DENY_ERRNO
#define FAN_DENY_ERRNO(error) (FAN_DENY | ((static_cast<unsigned>(error) & 0xff) << 24))
#endif

class RefusedOpens {
public:
    static constexpr int kAlways = -1;

    RefusedOpens(const std::string& path, int error, int refusals) : error_(error), left_(refusals)
    {
        group_ = fanotify_init(FAN_CLASS_PRE_CONTENT | FAN_CLOEXEC, O_RDONLY);
        if (group_ < 0 || pipe(stop_) != 0) return;
        if (fanotify_mark(group_, FAN_MARK_ADD, FAN_OPEN_PERM, AT_FDCWD, path.c_str()) != 0) return;
        listener_ = std::thread([this] { Listen(); });
    }
    ~RefusedOpens()
    {
        if (listener_.joinable()) {
            (void)!write(stop_[1], "x", 1);
            listener_.join();
        }
        for (int fd : {group_, stop_[0], stop_[1]})
            if (fd >= 0) close(fd);
    }
    RefusedOpens(const RefusedOpens&) = delete;
    RefusedOpens& operator=(const RefusedOpens&) = delete;

    bool Works() const { return listener_.joinable(); }
    // How many opens were refused so far.
    int Refused() const { return refused_; }

private:
    void Listen()
    {
        alignas(fanotify_event_metadata) char buffer[4096];
        for (;;) {
            pollfd fds[] = {{group_, POLLIN, 0}, {stop_[0], POLLIN, 0}};
            if (poll(fds, 2, -1) < 0) continue;
            if (fds[1].revents != 0) return;
            const ssize_t length = read(group_, buffer, sizeof buffer);
            if (length <= 0) continue;
            auto* event = reinterpret_cast<fanotify_event_metadata*>(buffer);
            for (ssize_t left = length; FAN_EVENT_OK(event, left);
                 event = FAN_EVENT_NEXT(event, left)) {
                const bool refuse = left_ != 0;
                if (refuse && left_ > 0) --left_;
                const fanotify_response answer{event->fd,
                                               refuse ? FAN_DENY_ERRNO(error_) : FAN_ALLOW};
                (void)!write(group_, &answer, sizeof answer);
                if (event->fd >= 0) close(event->fd);
                if (refuse) ++refused_;
            }
        }
    }

    int error_;
    int left_;
    std::atomic<int> refused_{0};
    int group_ = -1;
    int stop_[2] = {-1, -1};
    std::thread listener_;
};
