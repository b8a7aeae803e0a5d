// Several processes send into one history file at once while others refresh it. Every line must
// end up in the file exactly once, each sender's lines in the order sent, with no failure
// reported: the exclusive lock and the in-place append make concurrent sends safe. (A send the
// writer found refused as busy, on a crowded share or a loaded machine, it sends again, as a user
// would: see HistoryWriter.cpp.)
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>
#include <vector>

#include "support/Files.h"
#include "support/Spawned.h"
#include "support/StressLines.h"
#include "support/TempDir.h"

// Run against another folder (a network share) by setting KORVEL_STRESS_FOLDER.
namespace {

// For the children started next; an empty value removes the variable.
void SetEnvironment(const char* name, const std::string& value)
{
#ifdef _WIN32
    ::_putenv_s(name, value.c_str());
#else
    if (value.empty())
        ::unsetenv(name);
    else
        ::setenv(name, value.c_str(), 1);
#endif
}

}  // namespace

TEST(ManyWriters, EveryLineArrivesOnceAndInOrder)
{
    TempDir local;
    const char* elsewhere = std::getenv("KORVEL_STRESS_FOLDER");
    const std::string folder = elsewhere ? std::string(elsewhere) + "/" : local.Slash();
    // An empty history to begin with: a refresh before the first send would find no file.
    std::ofstream(folder + "QLX_file.txt", std::ios::binary | std::ios::trunc);

    constexpr int kSenders = 4;
    const int kLines = StressLines(300);
    std::vector<Spawned> processes;
    for (int s = 0; s < kSenders; ++s)
        processes.push_back(Spawned(
            {HISTORY_WRITER, folder, "s" + std::to_string(s), std::to_string(kLines), "send"},
            "/dev/null"));
    // The refreshers tick as a window does, at a period (a short one), until the senders are
    // done: a tick waits for nothing, so one without a period would only spin.
    TempDir control;
    SetEnvironment("HISTORY_WRITER_STOP", control.Slash() + "stop");
    std::vector<Spawned> refreshers;
    for (int r = 0; r < 2; ++r)
        refreshers.push_back(
            Spawned({HISTORY_WRITER, folder, "r", "0", "refresh", "20"}, "/dev/null"));
    SetEnvironment("HISTORY_WRITER_STOP", "");
    int failedProcesses = 0;
    for (Spawned& process : processes) failedProcesses += process.Wait() != 0;
    std::ofstream(control.Slash() + "stop");
    for (Spawned& process : refreshers) failedProcesses += process.Wait() != 0;
    EXPECT_EQ(failedProcesses, 0);

    std::ifstream in(folder + "QLX_file.txt", std::ios::binary);
    std::map<std::string, std::vector<int>> linesBySender;
    std::string line;
    int total = 0;
    while (std::getline(in, line)) {
        ASSERT_TRUE(!line.empty() && line.back() == '\r') << "a torn line: " << line;
        line.pop_back();
        const auto colon = line.find(":  ");
        ASSERT_NE(colon, std::string::npos) << line;
        linesBySender[line.substr(0, colon)].push_back(std::stoi(line.substr(colon + 3)));
        ++total;
    }
    EXPECT_EQ(total, kSenders * kLines);
    for (int s = 0; s < kSenders; ++s) {
        const std::vector<int>& got = linesBySender["s" + std::to_string(s)];
        std::vector<int> expected(kLines);
        for (int i = 0; i < kLines; ++i) expected[i] = i;
        EXPECT_EQ(got, expected) << "sender s" << s;
    }
    if (elsewhere) std::remove((folder + "QLX_file.txt").c_str());
}

// Sixteen participants refresh a 60 MiB history four times a second through one mount of a
// network share while one more sends twice a second. No tick and no send may fail, and every
// line arrives once, in order. The participants start a little apart, as people do, so that
// their first whole reads do not all fall at one moment. How long the steps took, and how often
// one found the file busy and was repeated, is printed, not judged: both follow the machine's
// load as much as the program (when every tick read the whole file under its lock, most sends
// were refused as busy on an idle machine; now none are, but a machine busy elsewhere can still
// stretch a wait past the 400 ms an instance waits).
//
// Runs on a share only: KORVEL_STRESS_FOLDER names its folder (tests/netshare/run.sh).
TEST(ShareScale, SixteenRefreshingAndOneSendingOnALongHistory)
{
    const char* share = std::getenv("KORVEL_STRESS_FOLDER");
    if (share == nullptr) GTEST_SKIP() << "runs on a network share: set KORVEL_STRESS_FOLDER";
    const std::string folder = std::string(share) + "/";
    TempDir reports;
    {
        std::ofstream out(folder + "QLX_file.txt", std::ios::binary | std::ios::trunc);
        std::string piece;
        for (int i = 0; piece.size() < (60u << 20); ++i)
            piece += "Gurvo:  an earlier line, number " + std::to_string(i) + "\r\n";
        out << piece;
    }

    constexpr int kParticipants = 16;
    constexpr int kTicks = 48;  // twelve seconds
    constexpr int kLines = 40;
    std::vector<Spawned> processes;
    const auto fileOf = [&](const std::string& name) { return reports.Slash() + name; };
    for (int p = 0; p < kParticipants; ++p) {
        const std::string name = "r" + std::to_string(p);
        processes.push_back(
            Spawned({HISTORY_WRITER, folder, name, std::to_string(kTicks), "refresh", "250"},
                    fileOf(name + ".out"), fileOf(name + ".report")));
        // The next one starts once this one has shown the history: some 0.6 s apart, or more.
        const auto started = std::chrono::steady_clock::now();
        while (ReadFile(fileOf(name + ".out")).empty() &&
               std::chrono::steady_clock::now() - started < std::chrono::seconds(60))
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::this_thread::sleep_until(started + std::chrono::milliseconds(600));
        if (p == 0)
            processes.push_back(
                Spawned({HISTORY_WRITER, folder, "s", std::to_string(kLines), "send", "500"},
                        "/dev/null", fileOf("s.report")));
    }
    int failedProcesses = 0;
    for (Spawned& process : processes) failedProcesses += process.Wait() != 0;

    std::string reported;
    for (int p = 0; p < kParticipants; ++p)
        reported += ReadFile(fileOf("r" + std::to_string(p) + ".report"));
    reported += ReadFile(fileOf("s.report"));
    std::istringstream lines(reported);
    for (std::string line; std::getline(lines, line);)
        std::printf("[ figures ] %s\n", line.c_str());
    EXPECT_EQ(failedProcesses, 0) << reported;

    const std::string file = ReadFile(folder + "QLX_file.txt");
    std::string expected;
    for (int i = 0; i < kLines; ++i) expected += "s:  " + std::to_string(i) + "\r\n";
    EXPECT_TRUE(file.size() >= expected.size() &&
                file.compare(file.size() - expected.size(), expected.size(), expected) == 0)
        << "the sent lines are not the file's last lines, once and in order";
    std::remove((folder + "QLX_file.txt").c_str());
}
