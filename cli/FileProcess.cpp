/*
 * Forks a child that loops over requests and runs the handler on each, with a socket pair between
 * the two sides. Every text travels as a 32-bit length followed by its bytes. Post sets the busy
 * state, and Reply clears it on a real reply or a lost child, but not on a word that work goes on.
 */
#include "cli/FileProcess.h"

#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>

#include "platform/Failure.h"

namespace cli {
namespace {

// Reads or writes all of `size` bytes; false at the end of the stream or on an error.
bool Transfer(int fd, void* data, std::size_t size, bool writing)
{
    auto* bytes = static_cast<char*>(data);
    while (size > 0) {
        // A stream socket may move fewer bytes than asked, hence the loop. MSG_NOSIGNAL turns a
        // vanished peer into a false result instead of a SIGPIPE that would end the process.
        const ssize_t done = writing ? send(fd, bytes, size, MSG_NOSIGNAL) : read(fd, bytes, size);
        if (done < 0 && errno == EINTR) continue;
        if (done <= 0) return false;
        bytes += done;
        size -= static_cast<std::size_t>(done);
    }
    return true;
}

bool SendText(int fd, const std::string& text)
{
    std::uint32_t size = static_cast<std::uint32_t>(text.size());
    return Transfer(fd, &size, sizeof size, true) &&
           Transfer(fd, const_cast<char*>(text.data()), size, true);
}

bool ReceiveText(int fd, std::string& text)
{
    std::uint32_t size = 0;
    if (!Transfer(fd, &size, sizeof size, false)) return false;
    text.resize(size);
    return Transfer(fd, text.data(), size, false);
}

const platform::Failure kGone("the file work ended unexpectedly");

// Each message from the child begins with what it is.
constexpr char kReply = 'R';
// Replies carry kReply in front, so a handler's answer "W" arrives as "RW" and is not mistaken for
// this.
const std::string kStillWorking = "W";

}  // namespace

FileProcess::FileProcess(Handler handler)
{
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
        throw platform::OsError(errno);
    pid_ = fork();
    if (pid_ < 0) throw platform::OsError(errno);
    if (pid_ == 0) {
        // If the child kept the parent's end open, it would never see the stream end and would
        // wait for requests forever.
        close(ends[0]);
        // The parent decides when the work ends: the terminal's signals are its.
        for (int signal : {SIGINT, SIGHUP, SIGTERM}) ::signal(signal, SIG_IGN);
        const auto stillWorking = [fd = ends[1]] { SendText(fd, kStillWorking); };
        std::string request;
        while (ReceiveText(ends[1], request))
            if (!SendText(ends[1], kReply + handler(request, stillWorking))) break;
        // _exit skips the cleanup inherited from the parent and does not flush stdio, so buffered
        // output is flushed first.
        std::fflush(stdout);
        _exit(0);
    }
    close(ends[1]);
    fd_ = ends[0];
}

FileProcess::~FileProcess()
{
    // Closing comes first: it ends the child's read loop, without which waitpid would not return.
    close(fd_);
    if (pid_ > 0) waitpid(pid_, nullptr, 0);
}

void FileProcess::Post(const std::string& request)
{
    busy_ = true;
    // A child gone shows as a reply missing.
    SendText(fd_, request);
}

bool FileProcess::WaitFor(std::chrono::milliseconds bound) const
{
    pollfd reply{fd_, POLLIN, 0};
    int ready;
    do {
        ready = poll(&reply, 1, static_cast<int>(bound.count()));
    } while (ready < 0 && errno == EINTR);
    return ready != 0;
}

std::optional<std::string> FileProcess::Reply()
{
    std::string message;
    if (!ReceiveText(fd_, message) || message.empty()) {
        busy_ = false;
        throw kGone;
    }
    if (message == kStillWorking) return std::nullopt;
    busy_ = false;
    return message.substr(1);
}

void FileProcess::Abandon()
{
    if (pid_ > 0) kill(pid_, SIGKILL);
    // Keeps the destructor from waiting for a child that may be stuck in the kernel.
    pid_ = -1;
}

}  // namespace cli
