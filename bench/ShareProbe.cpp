// What a refresh tick costs a file server, and how soon it shows a line the server's file got:
// run by scripts/share-bench.sh on the loopback share, and on a local folder for comparison.
//
//   korvel_share_probe FOLDER/ SERVER_FOLDER/ [MARKER]
//
// FOLDER is where the chat reads the history (the mount); SERVER_FOLDER is the same folder as the
// server sees it, where the probe writes the histories and appends lines, as another computer's
// write lands there. The processes whose command line holds MARKER (the share's base folder) are
// the server (smbd) and its client (smbnetfs): their CPU time and bytes written are read from
// /proc before and after the ticks. MARKER "net:DEVICE" counts the bytes the network device
// carried instead (the kernel's SMB client in tests/kernelshares: the loopback, both ways). For
// each history size (1, 15 and 60 MiB) it prints, medians of wall-clock times:
//   - an unchanged tick (the chat's real Refresh) and a bare open + shared lock + read of the last
//     bytes to the end, and their ratio;
//   - one participant ticking at 250 ms for 20 s on the unchanged history, and again on the same
//     history with one lone LF early in it: bytes the server wrote per second (what it sent,
//     mostly), and how many such participants would fill 1 Gbit/s; its CPU time and the client's
//     per tick;
//   - a send (the core's AppendLine) and a bare open + exclusive lock + read of the last bytes +
//     append + flush, and their ratio;
//   - a line appended in SERVER_FOLDER at a random moment between two ticks of a 250 ms timer:
//     how many such lines the very next tick showed, and the time from the append to the end of
//     the tick that showed it.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "BenchFiles.h"
#include "support/RunNow.h"
#include "chat/Chat.h"
#include "chat/HistoryFile.h"
#include "platform/Failure.h"

namespace {

using Clock = std::chrono::steady_clock;
using Ms = std::chrono::duration<double, std::milli>;

constexpr int kTicks = 200;
constexpr int kPacedTicks = 80;  // 20 s at the period
constexpr int kSends = 40;
constexpr int kAppends = 20;
constexpr auto kPeriod = std::chrono::milliseconds(250);

struct Usage {
    double cpuMs = 0;
    double bytesWritten = 0;
};

// CPU time and write count of every process whose command line holds both `name` and `marker`.
Usage UsageOf(const std::string& name, const std::string& marker)
{
    Usage usage;
    if (marker.empty()) return usage;
    DIR* proc = ::opendir("/proc");
    if (proc == nullptr) return usage;
    const double msPerTick = 1000.0 / static_cast<double>(::sysconf(_SC_CLK_TCK));
    while (const dirent* entry = ::readdir(proc)) {
        const std::string pid = entry->d_name;
        if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream cmdlineFile("/proc/" + pid + "/cmdline", std::ios::binary);
        const std::string cmdline((std::istreambuf_iterator<char>(cmdlineFile)), {});
        if (cmdline.find(name) == std::string::npos || cmdline.find(marker) == std::string::npos)
            continue;
        std::ifstream statFile("/proc/" + pid + "/stat");
        std::string stat((std::istreambuf_iterator<char>(statFile)), {});
        // The fields after the command name, which may hold blanks: state is field 3,
        // utime and stime fields 14 and 15.
        std::istringstream fields(stat.substr(stat.rfind(')') + 2));
        std::string field;
        for (int i = 3; i <= 15 && fields >> field; ++i)
            if (i == 14 || i == 15) usage.cpuMs += std::stod(field) * msPerTick;
        std::ifstream io("/proc/" + pid + "/io");
        std::string key;
        double value = 0;
        while (io >> key >> value)
            if (key == "wchar:") usage.bytesWritten += value;
    }
    ::closedir(proc);
    return usage;
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// Reads `fd` from `from` into `buffer` until a read returns nothing or the buffer is full.
std::size_t ReadToEnd(int fd, std::string& buffer, off_t from)
{
    std::size_t got = 0;
    while (got < buffer.size()) {
        const ssize_t n = ::pread(fd, buffer.data() + got, buffer.size() - got, from + got);
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    return got;
}

// Open, which file, shared lock, read from the overlap's start until a read returns nothing,
// compare, close: the least a tick that sees the file as it is can do.
double BareTickMs(const std::string& path, const std::string& text)
{
    static std::string buffer(4 * chat::kSampleBlock, '\0');
    const auto start = Clock::now();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw std::runtime_error("cannot open " + path);
    struct stat info = {};
    ::fstat(fd, &info);
    bench::LockWholeFile(fd, F_RDLCK, true);
    const off_t from = static_cast<off_t>(chat::TickReadStart(text.size()));
    const std::size_t got = ReadToEnd(fd, buffer, from);
    volatile bool same =
        got == text.size() - from && std::memcmp(buffer.data(), text.data() + from, got) == 0;
    (void)same;
    ::close(fd);
    return Ms(Clock::now() - start).count();
}

// The least a send that keeps others' lines can do on the share: open for appending, take the
// exclusive lock, read from the overlap's start until a read returns nothing, write the line,
// flush, close.
double BareSendMs(const std::string& path, const std::string& line)
{
    static std::string buffer(4 * chat::kSampleBlock, '\0');
    const auto start = Clock::now();
    const int fd = ::open(path.c_str(), O_RDWR | O_APPEND | O_CLOEXEC);
    if (fd < 0) throw std::runtime_error("cannot open " + path);
    struct stat info = {};
    ::fstat(fd, &info);
    bench::LockWholeFile(fd, F_WRLCK, true);
    const off_t from =
        static_cast<off_t>(chat::TickReadStart(static_cast<std::size_t>(info.st_size)));
    ReadToEnd(fd, buffer, from);  // what the send compares with the bytes it holds
    if (::write(fd, line.data(), line.size()) != static_cast<ssize_t>(line.size()))
        throw std::runtime_error("cannot append to " + path);
    ::fdatasync(fd);
    ::close(fd);
    return Ms(Clock::now() - start).count();
}

// One participant's refresh at the period for kPacedTicks ticks: the server's bytes written per
// second, and its CPU time and the client's per tick.
struct Paced {
    double serverBytesPerSecond = 0;
    double serverCpuMsPerTick = 0;
    double clientCpuMsPerTick = 0;
};

// Bytes a network device carried, for a MARKER "net:DEVICE": a server that sends through
// sendmsg (Samba's SMB 2 and 3 do) counts none of it in /proc's wchar. On a loopback device that
// is both ways, what the client asks as well as what the server sends.
double DeviceBytes(const std::string& marker)
{
    if (!marker.starts_with("net:")) return 0;
    std::ifstream counter("/sys/class/net/" + marker.substr(4) + "/statistics/tx_bytes");
    double bytes = 0;
    counter >> bytes;
    return bytes;
}

Paced PacedTicks(chat::Chat& chat, const std::string& marker)
{
    const double device0 = DeviceBytes(marker);
    const Usage server0 = UsageOf("smbd", marker);
    const Usage client0 = UsageOf("smbnetfs", marker);
    const auto start = Clock::now();
    for (int i = 0; i < kPacedTicks; ++i) {
        std::this_thread::sleep_until(start + i * kPeriod);
        RunNow(chat.RefreshSteps());
    }
    std::this_thread::sleep_until(start + kPacedTicks * kPeriod);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    const Usage server1 = UsageOf("smbd", marker);
    const Usage client1 = UsageOf("smbnetfs", marker);
    const double device = DeviceBytes(marker) - device0;
    return {(device > 0 ? device : server1.bytesWritten - server0.bytesWritten) / seconds,
            (server1.cpuMs - server0.cpuMs) / kPacedTicks,
            (client1.cpuMs - client0.cpuMs) / kPacedTicks};
}

void PrintPaced(const char* what, const Paced& paced)
{
    // 1 Gbit/s is 125 000 000 bytes a second.
    std::printf("          %s, one participant at 250 ms: server wrote %.0f bytes/s (%.1f KiB/s), "
                "%.0f such participants fill 1 Gbit/s; server CPU %.3f ms, client CPU %.3f ms "
                "per tick\n",
                what, paced.serverBytesPerSecond, paced.serverBytesPerSecond / 1024,
                paced.serverBytesPerSecond > 0 ? 125e6 / paced.serverBytesPerSecond : 0.0,
                paced.serverCpuMsPerTick, paced.clientCpuMsPerTick);
}

// The history with one lone LF early on, in the server's folder.
void PutOneLoneLf(const std::string& serverFile)
{
    std::fstream file(serverFile, std::ios::binary | std::ios::in | std::ios::out);
    std::string start(4096, '\0');
    file.read(start.data(), static_cast<std::streamsize>(start.size()));
    const std::size_t crlf = start.find("\r\n");
    file.clear();
    file.seekp(static_cast<std::streamoff>(crlf));
    file.write(" \n", 2);  // the CR becomes a blank: the same size, one lone LF
}

void AppendLine(const std::string& path, const std::string& line)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fd < 0 || ::write(fd, line.data(), line.size()) != static_cast<ssize_t>(line.size()))
        throw std::runtime_error("cannot append to " + path);
    ::close(fd);
}

void Probe(const std::string& folder, const std::string& serverFolder, const std::string& marker,
           std::size_t size)
{
    const std::string serverFile = serverFolder + "QLX_file.txt";
    bench::WriteChatLines(serverFile, size);
    std::ifstream in(serverFile, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), {});

    chat::MainFields fields;
    fields.Path = folder;
    settings::Settings settings("/nonexistent/", "/nonexistent/");
    chat::Chat chat(fields, settings, [] { return chat::Stamp{"0:00:00", "01.01.2000"}; });
    RunNow(chat.RefreshSteps());  // the session's first, whole read

    std::vector<double> ticks;
    std::vector<double> bare;
    for (int i = 0; i < kTicks; ++i) {
        const auto start = Clock::now();
        RunNow(chat.RefreshSteps());
        ticks.push_back(Ms(Clock::now() - start).count());
        bare.push_back(BareTickMs(folder + "QLX_file.txt", text));
    }
    const Paced paced = PacedTicks(chat, marker);

    // Sends, each against the bare send, in turns.
    std::vector<double> sends;
    std::vector<double> bareSends;
    chat::HistoryFile history;
    history.ReadHistory(fields);
    for (int i = 0; i < kSends; ++i) {
        const std::string line = "Probe:  send " + std::to_string(i);
        const auto start = Clock::now();
        history.AppendLine(fields, line);
        sends.push_back(Ms(Clock::now() - start).count());
        bareSends.push_back(
            BareSendMs(folder + "QLX_file.txt", "Bare:  send " + std::to_string(i) + "\r\n"));
    }

    std::mt19937 random(static_cast<unsigned>(size));
    int shownAtOnce = 0;
    std::vector<double> delays;
    for (int i = 0; i < kAppends; ++i) {
        const auto tickEnded = Clock::now();
        std::this_thread::sleep_for(std::chrono::milliseconds(random() % 200));
        const std::string line = "Server:  line " + std::to_string(i) + "\r\n";
        const auto appended = Clock::now();
        AppendLine(serverFile, line);
        std::this_thread::sleep_until(tickEnded + kPeriod);
        for (int tick = 1;; ++tick) {
            RunNow(chat.RefreshSteps());
            if (chat.History().ends_with(line)) {
                shownAtOnce += tick == 1;
                delays.push_back(Ms(Clock::now() - appended).count());
                break;
            }
            if (tick == 40) throw std::runtime_error("a line appended on the server never showed");
            std::this_thread::sleep_for(kPeriod);
        }
    }

    const double tick = Median(ticks);
    const double bareTick = Median(bare);
    std::printf("%5zu MiB: unchanged tick %.3f ms, bare open+lock+read of the last bytes "
                "%.3f ms, ratio %.2f\n",
                size >> 20, tick, bareTick, tick / bareTick);
    std::printf("          send %.3f ms, bare open+lock+overlap read+append+flush %.3f ms, "
                "ratio %.2f\n",
                Median(sends), Median(bareSends), Median(sends) / Median(bareSends));
    if (!marker.empty()) {
        PrintPaced("unchanged", paced);
        // The same history with one lone LF: the ticks take the same path.
        PutOneLoneLf(serverFile);
        // Once the client's cached times have run out, a tick sees the rewrite and reads it all.
        std::this_thread::sleep_for(std::chrono::seconds(2));
        RunNow(chat.RefreshSteps());
        if (chat.History().find(" \r\n") == std::string::npos)
            throw std::runtime_error("the lone LF was not seen");
        PrintPaced("one lone LF", PacedTicks(chat, marker));
    }
    std::printf("          a line appended on the server: %d of %d shown by the next tick, "
                "append to shown: median %.0f ms, longest %.0f ms\n",
                shownAtOnce, kAppends, Median(delays),
                delays.empty() ? 0 : *std::max_element(delays.begin(), delays.end()));
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: korvel_share_probe FOLDER/ SERVER_FOLDER/ [MARKER]\n");
        return 2;
    }
    try {
        // KORVEL_PROBE_MIB, when set, names one size to probe instead.
        std::vector<std::size_t> sizes = {1, 15, 60};
        if (const char* only = std::getenv("KORVEL_PROBE_MIB")) sizes = {std::stoul(only)};
        for (std::size_t mib : sizes) Probe(argv[1], argv[2], argc == 4 ? argv[3] : "", mib << 20);
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "korvel_share_probe: %s\n", failure.what());
        return 1;
    }
    return 0;
}
