/*
 * One command to the control socket and back: SendControl opens a fresh connection, sends the
 * command as one line and collects bytes until the reply's line break. Failures on the way go
 * through Fail, which turns errno into an exception, and Socket closes the descriptor on every way
 * out.
 */
#include "ControlClient.h"

#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace faultfs {
namespace {

class Socket {
public:
    Socket() : fd_(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)) {}
    ~Socket()
    {
        if (fd_ >= 0) close(fd_);
    }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    int Fd() const { return fd_; }

private:
    int fd_;
};

// Reads errno, so it must be called before another call can change it; where no system call set
// it, the caller sets it first.
[[noreturn]] void Fail(const std::string& what)
{
    throw std::runtime_error("fault file system control: " + what + ": " + std::strerror(errno));
}

}  // namespace

std::string SendControl(const std::string& socketPath, std::string_view command)
{
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    if (socketPath.size() >= sizeof address.sun_path) {
        errno = ENAMETOOLONG;
        Fail(socketPath);
    }
    std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
    Socket socket;
    if (socket.Fd() < 0) Fail("socket");
    // Commands are answered at once; a file system that does not answer is broken, and a test
    // must not hang on it.
    const timeval limit = {30, 0};
    setsockopt(socket.Fd(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    setsockopt(socket.Fd(), SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    if (connect(socket.Fd(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
        Fail("connect " + socketPath);

    const std::string line = std::string(command) + "\n";
    // MSG_NOSIGNAL makes a closed peer an error here rather than a SIGPIPE that ends the test
    // process.
    if (send(socket.Fd(), line.data(), line.size(), MSG_NOSIGNAL) !=
        static_cast<ssize_t>(line.size()))
        Fail("send");
    std::string reply;
    char chunk[256];
    while (reply.find('\n') == std::string::npos) {
        const ssize_t got = recv(socket.Fd(), chunk, sizeof chunk, 0);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) Fail("no answer to \"" + std::string(command) + "\"");
        if (got == 0) {
            // End of stream is no error to recv and leaves errno unset, so a fitting one is put
            // there for Fail.
            errno = ECONNRESET;
            Fail("no answer to \"" + std::string(command) + "\"");
        }
        reply.append(chunk, static_cast<std::size_t>(got));
    }
    reply.erase(reply.find('\n'));
    return reply;
}

}  // namespace faultfs
