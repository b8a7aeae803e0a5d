// Two computers chat through one share: on each of two mounts of it (separate connections to the
// server, as two computers have) two senders send and one participant refreshes. Every line a
// sender was told it sent must be in the server's file exactly once, each sender's in its order,
// with no NUL byte and no torn line, and every refresher must show the file after its last tick.
// Sends refused as busy are repeated, as a user would, and counted.
//
// Runs on a share only (tests/netshare/run.sh, tests/kernelshares/run.sh): KORVEL_COMPUTER_A and
// KORVEL_COMPUTER_B name the two mounts, KORVEL_SERVER_FOLDER the server's own folder behind them.
// With KORVEL_LOSS_EXPECTED set (a mount whose options keep the locks off the server), what was
// lost is counted and printed, and nothing is asserted.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "Census.h"
#include "platform/SideLock.h"
#include "support/Files.h"
#include "support/Spawned.h"
#include "support/TempDir.h"

namespace {

// KORVEL_TWO_COMPUTERS_LINES may set another count, to look into a client more closely.
int LinesPerSender()
{
    const char* lines = std::getenv("KORVEL_TWO_COMPUTERS_LINES");
    return lines ? std::atoi(lines) : 200;
}

}  // namespace

TEST(TwoComputers, TwoSendersAndARefresherOnEachMountLoseNothing)
{
    const char* a = std::getenv("KORVEL_COMPUTER_A");
    const char* b = std::getenv("KORVEL_COMPUTER_B");
    const char* server = std::getenv("KORVEL_SERVER_FOLDER");
    if (!a || !b || !server) GTEST_SKIP() << "runs on a share: tests/kernelshares/run.sh";
    const bool lossExpected = std::getenv("KORVEL_LOSS_EXPECTED") != nullptr;
    const std::string onServer = std::string(server) + "/QLX_file.txt";
    std::ofstream(onServer, std::ios::binary | std::ios::trunc);
    // The folder as an office starts on it. The crash test that runs before this one on the same
    // share (tests/netshare/run.sh) kills senders at random and leaves the side lock's folders
    // they were making; one killed while it broke a lock leaves that lock and its marker, and
    // every sender here would wait for the marker to go stale (kSideLockStale, 30 s) before it
    // could break the lock.
    const std::string lockName = std::filesystem::path(platform::SideLockName(onServer)).filename();
    std::vector<std::filesystem::path> leftovers;
    for (const auto& entry : std::filesystem::directory_iterator(server))
        if (entry.path().filename().string().starts_with(lockName))
            leftovers.push_back(entry.path());
    for (const auto& leftover : leftovers) std::filesystem::remove_all(leftover);
    if (!leftovers.empty())
        std::printf("[ figures ] %zu side lock leftovers of an earlier test removed first\n",
                    leftovers.size());

    TempDir reports;
    const std::string stop = reports.Slash() + "stop";
    std::vector<std::string> senders;
    std::vector<Spawned> sending;
    std::vector<Spawned> refreshing;
    // The senders ride out a long busy stretch (a dead breaker's marker left in the folder holds
    // every writer for the stale bound; the leftovers are cleared above, but a test of its own may
    // meet one) as a user sends again after the box, so that what fails the test is what the file
    // keeps; each sender's longest try and busy refusals are printed below.
    ::setenv("HISTORY_WRITER_BUSY_SECONDS", "60", 1);
    for (const auto& [computer, mount] : {std::pair{"a", a}, std::pair{"b", b}}) {
        const std::string folder = std::string(mount) + "/";
        const std::string shown = reports.Slash() + computer + ".shown";
        ::setenv("HISTORY_WRITER_STOP", stop.c_str(), 1);
        ::setenv("HISTORY_WRITER_SHOWN", shown.c_str(), 1);
        refreshing.push_back(
            Spawned({HISTORY_WRITER, folder, std::string(computer) + "r", "0", "refresh", "100"},
                    "/dev/null", reports.Slash() + computer + "r.report"));
        ::unsetenv("HISTORY_WRITER_SHOWN");
        for (int s = 0; s < 2; ++s) {
            const std::string name = computer + std::to_string(s);
            senders.push_back(name);
            sending.push_back(Spawned(
                {HISTORY_WRITER, folder, name, std::to_string(LinesPerSender()), "send", "1"},
                reports.Slash() + name + ".out", reports.Slash() + name + ".report"));
        }
    }
    ::unsetenv("HISTORY_WRITER_BUSY_SECONDS");
    int failedSenders = 0;
    for (Spawned& process : sending) failedSenders += process.Wait() != 0;
    std::ofstream(stop).put('\n');
    int failedRefreshers = 0;
    for (Spawned& process : refreshing) failedRefreshers += process.Wait() != 0;

    std::string reportsText;
    for (const char* name : {"a0", "a1", "b0", "b1", "ar", "br"})
        reportsText += ReadFile(reports.Slash() + name + ".report");
    const std::string file = ReadFile(onServer);
    const Census census = Count(file, senders);
    int lost = 0;
    int twice = 0;
    for (const std::string& name : senders) {
        const std::vector<int> reported = Reported(reports.Slash() + name + ".out");
        const SenderLines lines = LinesOfSender(census, name, reported);
        lost += lines.lost;
        twice += lines.twice;
        if (!lossExpected) {
            EXPECT_TRUE(lines.there == reported)
                << "sender " << name << ": " << reported.size() << " lines reported sent, "
                << lines.there.size() << " in the file";
        }
    }
    const auto nuls = std::count(file.begin(), file.end(), '\0');
    std::printf("[ figures ] %zu lines in the file, %d reported sent lines lost, %d twice, "
                "%zu torn or foreign, %ld NUL bytes, %d senders and %d refreshers failed\n",
                LinesOf(file).size(), lost, twice, census.foreign.size(), static_cast<long>(nuls),
                failedSenders, failedRefreshers);
    std::istringstream lines(reportsText);
    for (std::string line; std::getline(lines, line);)
        if (line.find(": steps ") != std::string::npos)
            std::printf("[ figures ] %s\n", line.c_str());
    if (lossExpected) return;

    EXPECT_EQ(failedSenders, 0) << reportsText;
    EXPECT_EQ(failedRefreshers, 0) << reportsText;
    EXPECT_EQ(nuls, 0);
    EXPECT_TRUE(census.foreign.empty()) << census.foreign.size() << " torn or foreign lines, "
                                        << "the first: " << census.foreign.front();
    for (const char* computer : {"a", "b"}) {
        const std::string shown = ReadFile(reports.Slash() + computer + ".shown");
        const auto differ = std::mismatch(shown.begin(), shown.end(), file.begin(), file.end());
        EXPECT_TRUE(shown == file) << "computer " << computer << " shows " << shown.size()
                                   << " bytes after its last tick, the file has " << file.size()
                                   << "; they differ from byte " << (differ.first - shown.begin());
    }
}
