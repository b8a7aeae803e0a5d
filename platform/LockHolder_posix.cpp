#include "platform/LockHolder.h"

#include "platform/RetryInterrupted.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/random.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <optional>

namespace platform {
namespace {

std::string ReadSmallFile(const std::string& path)
{
    const int fd = RetryInterrupted([&] { return ::open(path.c_str(), O_RDONLY | O_CLOEXEC); });
    if (fd < 0) return {};
    std::string text(1024, '\0');
    std::size_t got = 0;
    const auto readMore = [&] {
        return RetryInterrupted([&] { return ::read(fd, text.data() + got, text.size() - got); });
    };
    for (ssize_t n; got < text.size() && (n = readMore()) > 0;) got += static_cast<std::size_t>(n);
    ::close(fd);
    text.resize(got);
    return text;
}

std::string Trimmed(std::string text)
{
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    return text;
}

// When the process `pid` started, in clock ticks since boot: the 22nd field of its stat line,
// counted after the command name, which may hold blanks and parentheses of its own.
std::optional<unsigned long long> StartOf(long long pid)
{
    const std::string stat = ReadSmallFile("/proc/" + std::to_string(pid) + "/stat");
    const std::size_t close = stat.rfind(')');
    if (close == std::string::npos) return std::nullopt;
    std::size_t at = close + 1;
    // Fields 3 to 21 come before it.
    for (int field = 3; field <= 22; ++field) {
        while (at < stat.size() && stat[at] == ' ') ++at;
        const std::size_t end = stat.find(' ', at);
        if (field == 22) {
            unsigned long long started = 0;
            if (std::sscanf(stat.substr(at, end - at).c_str(), "%llu", &started) != 1)
                return std::nullopt;
            return started;
        }
        if (end == std::string::npos) return std::nullopt;
        at = end;
    }
    return std::nullopt;
}

std::string BootId() { return Trimmed(ReadSmallFile("/proc/sys/kernel/random/boot_id")); }

std::string PidNamespace()
{
    char target[128] = {};
    const ssize_t n = ::readlink("/proc/self/ns/pid", target, sizeof target - 1);
    return n > 0 ? std::string(target, static_cast<std::size_t>(n)) : std::string();
}

}  // namespace

std::string NewLockToken()
{
    unsigned char bytes[12] = {};
    std::size_t got = 0;
    while (got < sizeof bytes) {
        const ssize_t n = ::getrandom(bytes + got, sizeof bytes - got, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    static const char digits[] = "0123456789abcdef";
    std::string token;
    for (const unsigned char b : bytes) {
        token += digits[b >> 4];
        token += digits[b & 15];
    }
    return token;
}

LockHolder ThisProcessHolder()
{
    // What names this process is asked once per process (a child that fork made has its own).
    struct Known {
        long long process = 0;
        LockHolder holder;
    };
    static thread_local Known known;
    if (known.process != ::getpid()) {
        LockHolder& holder = known.holder;
        char host[HOST_NAME_MAX + 1] = {};
        if (::gethostname(host, sizeof host - 1) == 0) holder.computer = host;
        holder.boot = BootId();
        holder.pidNamespace = PidNamespace();
        holder.process = ::getpid();
        holder.started = StartOf(holder.process).value_or(0);
        known.process = holder.process;
    }
    LockHolder holder = known.holder;
    holder.token = NewLockToken();
    return holder;
}

namespace {

// A process that has ended but was not yet waited for by its parent (a zombie) still has its id.
bool Ended(long long pid)
{
    const std::string stat = ReadSmallFile("/proc/" + std::to_string(pid) + "/stat");
    const std::size_t close = stat.rfind(')');
    return close != std::string::npos && close + 2 < stat.size() &&
           (stat[close + 2] == 'Z' || stat[close + 2] == 'X');
}

}  // namespace

bool GoneFromThisComputer(const LockHolder& holder)
{
    // A computer that cannot name its boot cannot tell its own locks from another's.
    const std::string boot = BootId();
    if (boot.empty() || holder.boot != boot || holder.pidNamespace != PidNamespace()) return false;
    if (holder.process <= 0 || holder.process > INT_MAX) return true;  // no such process can be
    if (::kill(static_cast<pid_t>(holder.process), 0) != 0 && errno == ESRCH) return true;
    // A process of that id is there: the holder, unless it started at another moment or ended.
    const std::optional<unsigned long long> started = StartOf(holder.process);
    if (started && holder.started != 0 && *started != holder.started) return true;
    return Ended(holder.process);
}

}  // namespace platform
