// An office on one share: a refresher on each of several computers (a mount of its own each, with
// a connection of its own to the server) ticking at 250 ms over a long history, while one or more
// of them send a line every 0.5 s. Every line must arrive once and in order, no send may fail, and
// every refresher's last tick, begun after the last line was written, must show the file as the
// server has it. A send refused as busy is tried again as the window does, for 10 s.
//
// How long things took is printed beside what the program aims for, not judged: on a shared
// machine the figures follow its load as much as the program. A send is timed alone first, on
// the same computer, so that the sends among the refreshers are compared within one run.
//
// Runs on shares only. KORVEL_SCALE_COMPUTERS names the computers' folders (the one shared
// folder through each computer's mount), separated by commas; KORVEL_SCALE_SENDERS how many of
// them send (1), KORVEL_SCALE_LINES how many lines each (100), KORVEL_SCALE_HISTORY_MIB the
// history's length to begin with (15); KORVEL_SERVER_FOLDER, when given, is the folder on the
// server, where the history is put in place and read back; KORVEL_SCALE_DEVICE, when given, the
// network device that carries the computers' traffic and nothing else (the guest's loopback),
// whose bytes are counted with nothing sent and while lines are sent.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string_view>
#include <thread>
#include <vector>

#include "support/Files.h"
#include "support/Spawned.h"
#include "support/TempDir.h"

namespace {

int FromEnvironment(const char* name, int fallback)
{
    const char* value = std::getenv(name);
    return value ? std::atoi(value) : fallback;
}

std::vector<std::string> Split(const std::string& text)
{
    std::vector<std::string> parts;
    std::istringstream in(text);
    for (std::string part; std::getline(in, part, ',');)
        if (!part.empty()) parts.push_back(part + "/");
    return parts;
}

// The figures of one history_writer's report line ("NAME: steps N, ..."), by their names.
std::map<std::string, double> Figures(const std::string& report, const std::string& name)
{
    std::map<std::string, double> figures;
    std::istringstream lines(report);
    for (std::string line; std::getline(lines, line);) {
        if (!line.starts_with(name + ": steps ")) continue;
        std::istringstream fields(line.substr(name.size() + 2));
        for (std::string field; std::getline(fields, field, ',');) {
            std::istringstream words(field);
            std::string key, word;
            double value = 0;
            words >> key;
            while (words >> word) {
                if (std::isdigit(static_cast<unsigned char>(word[0]))) {
                    value = std::atof(word.c_str());
                    break;
                }
                key += " " + word;
            }
            figures[key] = value;
        }
    }
    return figures;
}

double Median(std::vector<double> values)
{
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// How many steps a process has printed on its stdout.
int Printed(const std::string& outFile)
{
    const std::string printed = ReadFile(outFile);
    return static_cast<int>(std::count(printed.begin(), printed.end(), '\n'));
}

// Waits until every process has printed `more` steps past `from` (its own count); false after a
// minute and a half without.
bool AllPrinted(const std::vector<std::string>& outFiles, const std::vector<int>& from, int more)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(90);
    for (std::size_t i = 0; i < outFiles.size(); ++i) {
        while (Printed(outFiles[i]) < from[i] + more) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    return true;
}

// Bytes the network device has sent so far (on a loopback device that is both ways: what the
// clients ask and what the server answers), with the time they were counted.
struct DeviceCount {
    double bytes = 0;
    std::chrono::steady_clock::time_point at;
};

DeviceCount CountDevice(const char* device)
{
    DeviceCount count{0, std::chrono::steady_clock::now()};
    if (device == nullptr) return count;
    std::ifstream(std::string("/sys/class/net/") + device + "/statistics/tx_bytes") >> count.bytes;
    return count;
}

// KiB a second between two counts, for each of `computers`.
double KibPerComputer(const DeviceCount& from, const DeviceCount& to, std::size_t computers)
{
    const double seconds = std::chrono::duration<double>(to.at - from.at).count();
    return seconds > 0 ? (to.bytes - from.bytes) / 1024 / seconds / double(computers) : 0;
}

void Print(const char* what, double figure, const char* unit, const char* target, bool met)
{
    std::printf("[ figures ] %s: %.1f %s (target %s%s)\n", what, figure, unit, target,
                met ? "" : ", not met");
}

}  // namespace

TEST(ScaleOnComputers, RefreshersOnEveryComputerWhileSomeSend)
{
    const char* listed = std::getenv("KORVEL_SCALE_COMPUTERS");
    if (listed == nullptr) GTEST_SKIP() << "runs on shares: set KORVEL_SCALE_COMPUTERS";
    const std::vector<std::string> computers = Split(listed);
    ASSERT_FALSE(computers.empty());
    const int senders = std::min<int>(FromEnvironment("KORVEL_SCALE_SENDERS", 1), computers.size());
    const int lines = FromEnvironment("KORVEL_SCALE_LINES", 100);
    const std::size_t historyWanted = std::size_t(FromEnvironment("KORVEL_SCALE_HISTORY_MIB", 15))
                                      << 20;
    std::size_t historyBytes = 0;
    const char* server = std::getenv("KORVEL_SERVER_FOLDER");
    const std::string onServer = std::string(server ? server : computers[0]) + "/QLX_file.txt";
    TempDir reports;
    const auto fileOf = [&](const std::string& name) { return reports.Slash() + name; };
    {
        std::ofstream out(onServer, std::ios::binary | std::ios::trunc);
        std::string piece;
        for (int i = 0; piece.size() < historyWanted; ++i)
            piece += "Gurvo:  an earlier line, number " + std::to_string(i) + "\r\n";
        out << piece;
        historyBytes = piece.size();
    }

    // The first sender alone, a line every 0.25 s.
    ::unsetenv("HISTORY_WRITER_SHOWN");
    Spawned alone({HISTORY_WRITER, computers[0], "alone", "20", "send", "250"}, "/dev/null",
                  fileOf("alone.report"));
    ASSERT_EQ(alone.Wait(), 0) << ReadFile(fileOf("alone.report"));

    // A refresher on every computer, each until the stop file appears, its first ticks (nothing
    // sent meanwhile) counted apart.
    ::setenv("HISTORY_WRITER_STOP", fileOf("stop").c_str(), 1);
    ::setenv("HISTORY_WRITER_SPLIT", fileOf("split").c_str(), 1);
    std::vector<Spawned> refreshers;
    std::vector<std::string> outFiles;
    for (std::size_t c = 0; c < computers.size(); ++c) {
        const std::string name = "r" + std::to_string(c);
        ::setenv("HISTORY_WRITER_SHOWN", fileOf(name + ".shown").c_str(), 1);
        outFiles.push_back(fileOf(name + ".out"));
        refreshers.emplace_back(
            std::vector<std::string>{HISTORY_WRITER, computers[c], name, "0", "refresh", "250"},
            outFiles.back(), fileOf(name + ".report"));
    }
    ::unsetenv("HISTORY_WRITER_SHOWN");
    ::unsetenv("HISTORY_WRITER_STOP");
    ::unsetenv("HISTORY_WRITER_SPLIT");
    // Twenty ticks each after the first (the whole read), with nothing sent, and the traffic
    // counted over them: a computer's first read can take long enough for the others to tick
    // twenty times meanwhile.
    const char* device = std::getenv("KORVEL_SCALE_DEVICE");
    const std::vector<int> none(outFiles.size(), 0);
    ASSERT_TRUE(AllPrinted(outFiles, none, 1)) << "the refreshers do not tick";
    std::vector<int> counted;
    for (const std::string& out : outFiles) counted.push_back(Printed(out));
    const DeviceCount quietFrom = CountDevice(device);
    ASSERT_TRUE(AllPrinted(outFiles, counted, 20)) << "the refreshers do not tick";
    const DeviceCount quietTo = CountDevice(device);
    std::ofstream(fileOf("split"));

    // Each sender has ticked once before its first line, as a window has: four fresh senders
    // that began with a whole read of the history under the exclusive lock would time only that.
    ::setenv("HISTORY_WRITER_FIRST_TICK", "1", 1);
    // KORVEL_SCALE_BOXES=count: where sends are known to be given up now and then (several senders
    // on a share that grants leases on the history), each box is counted and the send made again,
    // as its user would, instead of failing the test; what is lost or torn still fails it.
    const char* boxes = std::getenv("KORVEL_SCALE_BOXES");
    const bool boxesCounted = boxes != nullptr && std::string_view(boxes) == "count";
    if (boxesCounted) ::setenv("HISTORY_WRITER_SEND_AGAIN", "1", 1);
    std::vector<Spawned> sending;
    std::vector<std::string> sentFiles;
    for (int s = 0; s < senders; ++s) {
        sentFiles.push_back(fileOf("s" + std::to_string(s) + ".out"));
        sending.emplace_back(std::vector<std::string>{HISTORY_WRITER, computers[s],
                                                      "s" + std::to_string(s),
                                                      std::to_string(lines), "send", "500"},
                             sentFiles.back(), fileOf("s" + std::to_string(s) + ".report"));
    }
    ::unsetenv("HISTORY_WRITER_FIRST_TICK");
    ::unsetenv("HISTORY_WRITER_SEND_AGAIN");
    // The traffic while lines are sent is counted from every sender's first line on: before it,
    // a sender reads the whole history once, as any instance does when it starts.
    const bool senderStarted = AllPrinted(sentFiles, std::vector<int>(sentFiles.size(), 0), 1);
    const DeviceCount sentFrom = CountDevice(device);
    int failed = 0;
    for (Spawned& process : sending) failed += process.Wait() != 0;
    const DeviceCount sentTo = CountDevice(device);
    std::ofstream(fileOf("stop"));
    for (Spawned& process : refreshers) failed += process.Wait() != 0;

    std::string reported = ReadFile(fileOf("alone.report"));
    for (std::size_t c = 0; c < computers.size(); ++c)
        reported += ReadFile(fileOf("r" + std::to_string(c) + ".report"));
    for (int s = 0; s < senders; ++s)
        reported += ReadFile(fileOf("s" + std::to_string(s) + ".report"));
    EXPECT_EQ(failed, 0) << reported;

    // Every line once, each sender's in order, after the history.
    const std::string file = ReadFile(onServer);
    std::map<std::string, std::vector<int>> bySender;
    std::istringstream in(file.substr(std::min(file.size(), historyBytes)));
    int torn = 0;
    for (std::string line; std::getline(in, line);) {
        const auto colon = line.find(":  ");
        if (line.empty() || line.back() != '\r' || colon == std::string::npos) {
            ADD_FAILURE() << "a torn line: " << line;
            ++torn;
            continue;
        }
        line.pop_back();
        bySender[line.substr(0, colon)].push_back(std::atoi(line.c_str() + colon + 3));
    }
    std::vector<int> expected(lines);
    for (int i = 0; i < lines; ++i) expected[i] = i;
    for (int s = 0; s < senders; ++s)
        EXPECT_EQ(bySender["s" + std::to_string(s)], expected) << "sender s" << s;
    int stale = 0;
    for (std::size_t c = 0; c < computers.size(); ++c)
        stale += ReadFile(fileOf("r" + std::to_string(c) + ".shown")) != file;
    EXPECT_EQ(stale, 0) << "refreshers whose last tick did not show the file as it is";

    // The figures.
    const double aloneMedian = Figures(reported, "alone")["median"];
    std::vector<double> sendMedians, quietTicks, quietP90s;
    double longest = 0, took = 0, refused = 0, refusals = 0, givenUp = 0;
    for (int s = 0; s < senders; ++s) {
        std::map<std::string, double> send = Figures(reported, "s" + std::to_string(s));
        sendMedians.push_back(send["median"]);
        longest = std::max(longest, send["longest"]);
        took = std::max(took, send["took"]);
        refused += send["refused"];
        refusals += send["busy"];
        givenUp += send["given up"];
    }
    for (std::size_t c = 0; c < computers.size(); ++c) {
        std::map<std::string, double> before =
            Figures(reported, "r" + std::to_string(c) + " before");
        quietTicks.push_back(before["median"]);
        quietP90s.push_back(before["p90"]);
    }
    std::printf("[ figures ] %zu computers refreshing at 250 ms, %d sending %d lines every 0.5 s, "
                "a %zu MiB history\n",
                computers.size(), senders, lines, historyBytes >> 20);
    const double ratio = aloneMedian > 0 ? Median(sendMedians) / aloneMedian : 0;
    std::printf("[ figures ] median send: %.1f ms alone, %.1f ms among the refreshers\n",
                aloneMedian, Median(sendMedians));
    Print("median send among the refreshers / alone", ratio, "x", "<= 2", ratio <= 2);
    Print("longest send", longest, "ms", "<= 2000", longest <= 2000);
    // A send refused after its 400 ms is tried again as the window does; only one still refused
    // 10 s after its first try is a box the user sees, and fails the test.
    Print("sends refused after their 400 ms wait", refused, "", "0", refused == 0);
    std::printf("[ figures ] 400 ms waits refused, all tries of all sends: %.0f\n", refusals);
    Print("sends given up after 10 s (a box each)", givenUp, "", "0", givenUp == 0);
    if (!boxesCounted) {
        EXPECT_EQ(givenUp, 0) << reported;
    }
    const double planned = lines * 0.5;
    Print("all lines sent within", took, "s", "planned + 20 %", took <= planned * 1.2);
    Print("median tick with nothing sent", Median(quietTicks), "ms", "<= 83",
          Median(quietTicks) <= 250.0 / 3);
    std::printf("[ figures ] a computer's 90th percentile tick with nothing sent, the median of "
                "them: %.1f ms\n",
                Median(quietP90s));
    if (device != nullptr) {
        // Under a lease an unchanged file costs nothing at all: no ratio to give then.
        const double quiet = KibPerComputer(quietFrom, quietTo, computers.size());
        const double sent = senderStarted ? KibPerComputer(sentFrom, sentTo, computers.size()) : 0;
        std::printf("[ figures ] traffic on %s a computer: %.1f KiB/s with nothing sent, "
                    "%.1f KiB/s while lines are sent\n",
                    device, quiet, sent);
        if (quiet >= 0.1)
            Print("traffic while lines are sent / with nothing sent", sent / quiet, "x", "<= 2",
                  sent <= 2 * quiet);
    }
    std::printf("[ figures ] last ticks short of the file: %d of %zu; torn lines: %d\n", stale,
                computers.size(), torn);
    std::istringstream reportLines(reported);
    for (std::string line; std::getline(reportLines, line);)
        if (line.find(": steps ") != std::string::npos && !line.starts_with("r"))
            std::printf("[ figures ] %s\n", line.c_str());
    std::remove(onServer.c_str());
}
