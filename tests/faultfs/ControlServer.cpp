/*
 * Accepts connections on a Unix socket and runs each received line through Faults::Execute, one
 * reply line per command. ServeControl sets the listener up on the caller's thread, so errors come
 * back as text, then leaves accepting to a detached thread, which starts a detached Serve thread
 * for each connection. These threads keep a reference to `faults`, which must therefore outlive
 * them.
 */
#include "ControlServer.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

namespace faultfs {
namespace {

void Serve(int connection, Faults& faults)
{
    // Bytes after the last line break wait here: "sta" and then "ll a\n" make one command.
    std::string pending;
    char chunk[512];
    for (;;) {
        const ssize_t got = recv(connection, chunk, sizeof chunk, 0);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        pending.append(chunk, static_cast<std::size_t>(got));
        std::size_t end;
        while ((end = pending.find('\n')) != std::string::npos) {
            const std::string reply =
                faults.Execute(std::string_view(pending).substr(0, end)) + "\n";
            // Only after Execute, which was given a view into `pending`.
            pending.erase(0, end + 1);
            if (send(connection, reply.data(), reply.size(), MSG_NOSIGNAL) !=
                static_cast<ssize_t>(reply.size())) {
                close(connection);
                return;
            }
        }
    }
    close(connection);
}

}  // namespace

std::string ServeControl(const std::string& path, Faults& faults)
{
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) return "control socket path too long: " + path;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);

    const int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener < 0) return std::string("socket: ") + std::strerror(errno);
    unlink(path.c_str());  // left behind by an earlier run
    // bind creates the socket file under the umask: 077 leaves group and others no access. The
    // umask is process-wide, so it is put back at once.
    const mode_t umaskBefore = umask(077);
    const bool bound = bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    const int bindError = errno;
    umask(umaskBefore);
    if (!bound) {
        close(listener);
        return "bind " + path + ": " + std::strerror(bindError);
    }
    if (listen(listener, 16) != 0) {
        close(listener);
        return std::string("listen: ") + std::strerror(errno);
    }
    std::thread([listener, &faults] {
        for (;;) {
            const int connection = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (connection >= 0) std::thread(Serve, connection, std::ref(faults)).detach();
        }
    }).detach();
    return "";
}

}  // namespace faultfs
