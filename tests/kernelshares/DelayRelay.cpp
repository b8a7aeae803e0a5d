// A slow server for the kernel clients' rig: a TCP relay on the guest's loopback that holds every
// chunk it carries for a while, each way, before it passes it on. A client mounted through it
// waits that long for every request to reach the server and as long again for every answer.
// Chunks are not held up behind each other: each one leaves its delay after it came in, in the
// order it came, so the link is slow, not narrow.
//
//   delay_relay LISTEN_PORT TARGET_PORT DELAY_MS
//
// Both ports are on 127.0.0.1. Prints "listening" once it takes connections; runs until killed.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <list>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Chunk {
    Clock::time_point due;
    std::string bytes;
};

// One way of a connection: what came in from `from` and waits to go out to `to`.
struct Way {
    int from = -1;
    int to = -1;
    std::deque<Chunk> held;
    bool ended = false;  // `from` has closed its side: pass that on once `held` is out
    bool shut = false;
};

struct Connection {
    Way up;    // client to server
    Way down;  // server to client
    bool broken = false;
};

sockaddr_in Loopback(int port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

sockaddr* AsAddress(sockaddr_in& address) { return reinterpret_cast<sockaddr*>(&address); }

void NoDelay(int fd)
{
    const int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
}

// Takes in what `way.from` has; false when the connection is broken.
bool Take(Way& way, std::chrono::milliseconds delay)
{
    char buffer[65536];
    const ssize_t got = read(way.from, buffer, sizeof buffer);
    if (got > 0) {
        way.held.push_back({Clock::now() + delay, std::string(buffer, std::size_t(got))});
        return true;
    }
    if (got == 0) {
        way.ended = true;
        return true;
    }
    return errno == EAGAIN || errno == EINTR;
}

// Passes on what is due; false when the connection is broken.
bool Pass(Way& way)
{
    while (!way.held.empty() && way.held.front().due <= Clock::now()) {
        std::string& bytes = way.held.front().bytes;
        const ssize_t put = write(way.to, bytes.data(), bytes.size());
        if (put < 0) return errno == EAGAIN || errno == EINTR;
        bytes.erase(0, std::size_t(put));
        if (!bytes.empty()) return true;  // the rest when the socket takes more
        way.held.pop_front();
    }
    if (way.ended && way.held.empty() && !way.shut) {
        shutdown(way.to, SHUT_WR);
        way.shut = true;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: delay_relay LISTEN_PORT TARGET_PORT DELAY_MS\n");
        return 2;
    }
    const int listenPort = std::atoi(argv[1]);
    const int targetPort = std::atoi(argv[2]);
    const std::chrono::milliseconds delay(std::atoi(argv[3]));
    // A side that has gone is seen in the write's error, not in a signal.
    std::signal(SIGPIPE, SIG_IGN);

    const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int one = 1;
    setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in address = Loopback(listenPort);
    if (listener < 0 || bind(listener, AsAddress(address), sizeof address) != 0 ||
        listen(listener, 64) != 0) {
        std::perror("delay_relay: cannot listen");
        return 1;
    }
    std::printf("listening\n");
    std::fflush(stdout);

    std::list<Connection> connections;
    for (;;) {
        // Wait for what comes in, or for the next chunk that is due.
        std::vector<pollfd> watched{{listener, POLLIN, 0}};
        auto next = Clock::time_point::max();
        for (Connection& connection : connections) {
            for (Way* way : {&connection.up, &connection.down}) {
                const bool due = !way->held.empty() && way->held.front().due <= Clock::now();
                if (!way->held.empty()) next = std::min(next, way->held.front().due);
                // A socket not watched is left out (-1): poll would report its hang-up at once.
                watched.push_back({way->ended ? -1 : way->from, POLLIN, 0});
                watched.push_back({due ? way->to : -1, POLLOUT, 0});
            }
        }
        int timeout = -1;
        if (next != Clock::time_point::max()) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(next - Clock::now());
            timeout = static_cast<int>(std::max<long long>(0, left.count()));
        }
        if (poll(watched.data(), watched.size(), timeout) < 0 && errno != EINTR) {
            std::perror("delay_relay: poll");
            return 1;
        }

        std::size_t at = 1;
        for (Connection& connection : connections) {
            for (Way* way : {&connection.up, &connection.down}) {
                const short in = watched[at].revents;
                at += 2;
                if ((in & (POLLIN | POLLHUP | POLLERR)) && !way->ended && !Take(*way, delay))
                    connection.broken = true;
                if (!Pass(*way)) connection.broken = true;
            }
        }
        // A new connection, after the ones `watched` was made for.
        if (watched[0].revents & POLLIN) {
            const int client = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
            const int server = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_in target = Loopback(targetPort);
            if (client >= 0 && server >= 0 &&
                connect(server, AsAddress(target), sizeof target) == 0) {
                NoDelay(client);
                NoDelay(server);
                Connection& connection = connections.emplace_back();
                connection.up.from = connection.down.to = client;
                connection.up.to = connection.down.from = server;
            } else {
                if (client >= 0) close(client);
                if (server >= 0) close(server);
            }
        }
        // A connection ends when either side breaks it or both have closed theirs.
        for (auto it = connections.begin(); it != connections.end();) {
            const bool done = it->up.shut && it->down.shut;
            if (it->broken || done) {
                close(it->up.from);
                close(it->up.to);
                it = connections.erase(it);
            } else {
                ++it;
            }
        }
    }
}
