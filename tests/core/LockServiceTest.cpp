// A lock service that fails under a chat: two computers send on one NFS share, their lock service
// is made to fail for a while (its status monitor killed, stopped or ended), and meanwhile a third
// computer takes its first lock there, which needs that monitor. Every line a sender was told it
// sent must be in the server's file exactly once and in its order, with no torn line and no NUL
// byte; a send whose lock call hangs is refused as busy within a bound, and sent again (its text
// kept), as a user would.
//
// Runs in the kernel clients' rig only (tests/kernelshares/lockservice.sh): KORVEL_LOCK_SERVICE_A
// and KORVEL_LOCK_SERVICE_B name the two chatting computers' mounts, KORVEL_LOCK_SERVICE_C the
// third's, on which nobody has taken a lock yet, KORVEL_SERVER_FOLDER the server's folder behind
// them; KORVEL_LOCK_SERVICE_FAIL and KORVEL_LOCK_SERVICE_BACK are the commands that make the
// service fail and bring it back, KORVEL_LOCK_SERVICE_SECONDS how long it stays failed (40).
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Census.h"
#include "support/Files.h"
#include "support/Spawned.h"
#include "support/TempDir.h"

namespace {

using Clock = std::chrono::steady_clock;

// A refused send is tried again at once; a try that waits out a hung lock call must end within
// this, far below the failure's own length.
constexpr std::chrono::milliseconds kLongestTry{10000};

bool Succeeds(const char* command)
{
    const int status = std::system(command);
    return status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The number after "NAME: longest try " in a writer's report.
double LongestTry(const std::string& report, const std::string& name)
{
    const std::string key = name + ": longest try ";
    const std::size_t at = report.find(key);
    return at == std::string::npos ? -1 : std::atof(report.c_str() + at + key.size());
}

}  // namespace

TEST(LockServiceFails, TwoComputersChatAndAThirdStartsAndNothingIsLost)
{
    const char* a = std::getenv("KORVEL_LOCK_SERVICE_A");
    const char* b = std::getenv("KORVEL_LOCK_SERVICE_B");
    const char* c = std::getenv("KORVEL_LOCK_SERVICE_C");
    const char* server = std::getenv("KORVEL_SERVER_FOLDER");
    const char* fail = std::getenv("KORVEL_LOCK_SERVICE_FAIL");
    const char* back = std::getenv("KORVEL_LOCK_SERVICE_BACK");
    if (!a || !b || !c || !server || !fail || !back)
        GTEST_SKIP() << "runs in the kernel clients' rig: tests/kernelshares/run.sh";
    const char* secondsSet = std::getenv("KORVEL_LOCK_SERVICE_SECONDS");
    const std::chrono::seconds failedFor(secondsSet ? std::atoi(secondsSet) : 40);
    const std::string onServer = std::string(server) + "/QLX_file.txt";
    std::ofstream(onServer, std::ios::binary | std::ios::trunc);

    TempDir reports;
    const auto fileOf = [&](const std::string& name) { return reports.Slash() + name; };
    ::setenv("HISTORY_WRITER_STOP", fileOf("stop").c_str(), 1);
    // The third computer's sends may be refused for as long as the service is down.
    ::setenv("HISTORY_WRITER_BUSY_SECONDS", "100000", 1);
    std::vector<std::string> senders;
    std::vector<Spawned> sending;
    const auto startSender = [&](const std::string& name, const char* mount) {
        senders.push_back(name);
        sending.push_back(
            Spawned({HISTORY_WRITER, std::string(mount) + "/", name, "0", "send", "20"},
                    fileOf(name + ".out"), fileOf(name + ".report")));
    };
    const auto sent = [&](const std::string& name) {
        return Reported(fileOf(name + ".out")).size();
    };
    // Waits until every sender has sent more than `after` says; false when that takes minutes.
    const auto allSentMore = [&](const std::map<std::string, std::size_t>& after) {
        const Clock::time_point giveUp = Clock::now() + std::chrono::minutes(3);
        for (const auto& [name, count] : after)
            while (sent(name) <= count + 5)
                if (Clock::now() > giveUp)
                    return false;
                else
                    std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return true;
    };
    for (const auto& [computer, mount] : {std::pair{"a", a}, std::pair{"b", b}})
        for (int s = 0; s < 2; ++s) startSender(computer + std::to_string(s), mount);
    std::map<std::string, std::size_t> before;
    for (const std::string& name : senders) before[name] = 0;
    const bool chatting = allSentMore(before);

    bool failed = false;
    bool cameBack = false;
    std::size_t sentWhileFailed = 0;
    std::map<std::string, std::size_t> atReturn;
    if (chatting) {
        failed = Succeeds(fail);
        startSender("c0", c);
        std::this_thread::sleep_for(failedFor);
        sentWhileFailed = sent("c0");
        for (const std::string& name : senders) atReturn[name] = sent(name);
        cameBack = Succeeds(back);
    }
    const bool chattingAgain = cameBack && allSentMore(atReturn);
    std::ofstream(fileOf("stop")).put('\n');
    int failedSenders = 0;
    for (Spawned& process : sending) failedSenders += process.Wait() != 0;
    ::unsetenv("HISTORY_WRITER_STOP");
    ::unsetenv("HISTORY_WRITER_BUSY_SECONDS");

    std::string reportsText;
    for (const std::string& name : senders) reportsText += ReadFile(fileOf(name + ".report"));
    const std::string file = ReadFile(onServer);
    const Census census = Count(file, senders);
    int lost = 0;
    int twice = 0;
    for (const std::string& name : senders) {
        const std::vector<int> reported = Reported(fileOf(name + ".out"));
        const SenderLines lines = LinesOfSender(census, name, reported);
        lost += lines.lost;
        twice += lines.twice;
        EXPECT_TRUE(lines.there == reported)
            << "sender " << name << ": " << reported.size() << " lines reported sent, "
            << lines.there.size() << " in the file";
    }
    const auto nuls = std::count(file.begin(), file.end(), '\0');
    const double longestTry = LongestTry(reportsText, "c0");
    std::printf("[ figures ] %zu lines in the file, %d reported sent lines lost, %d twice, "
                "%zu torn or foreign, %ld NUL bytes, %d senders failed; the third computer sent "
                "%zu lines while the service was down, its longest try %.1f ms\n",
                LinesOf(file).size(), lost, twice, census.foreign.size(), static_cast<long>(nuls),
                failedSenders, sentWhileFailed, longestTry);
    std::istringstream lines(reportsText);
    for (std::string line; std::getline(lines, line);)
        if (line.find(": steps ") != std::string::npos)
            std::printf("[ figures ] %s\n", line.c_str());

    ASSERT_TRUE(chatting) << "the two computers did not start chatting\n" << reportsText;
    EXPECT_TRUE(failed) << "cannot make the lock service fail: " << fail;
    EXPECT_TRUE(cameBack) << "cannot bring the lock service back: " << back;
    EXPECT_TRUE(chattingAgain) << "the computers did not all send after the service came back\n"
                               << reportsText;
    EXPECT_EQ(failedSenders, 0) << reportsText;
    EXPECT_EQ(nuls, 0);
    EXPECT_TRUE(census.foreign.empty()) << census.foreign.size() << " torn or foreign lines, "
                                        << "the first: " << census.foreign.front();
    EXPECT_GE(longestTry, 0) << reportsText;
    EXPECT_LE(longestTry, static_cast<double>(kLongestTry.count())) << reportsText;
}
