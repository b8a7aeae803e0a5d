// Two computers chat (a mount each, a connection each) while the server goes away for a few
// seconds and comes back: Samba stopped and started, or the network taken down and up
// (tests/kernelshares/guest.sh gives the commands). Each computer sends a line every 0.1 s and
// sends a failed line again, as a user would. After the server is back, the next send on every
// computer must go through, within 10 s as the program aims for (printed) and within a minute at
// the very most (judged: a lock left behind on the server keeps every send refused for good);
// and every line reported sent must be in the file.
//
//   KORVEL_OUTAGE_A, KORVEL_OUTAGE_B  the two computers' folders on the share
//   KORVEL_SERVER_STOP, KORVEL_SERVER_START  the commands that take the server away and back
//   KORVEL_OUTAGE_RUNS  how many outages (3); KORVEL_OUTAGE_SECONDS  how long each lasts (3)
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <vector>

#include "support/Files.h"
#include "support/Participant.h"
#include "support/TempDir.h"

namespace {

using Clock = std::chrono::steady_clock;

// One computer's sender: sends "NAME:  N" with N counting up, each line again until it goes
// through; notes when each line went through.
class Sender {
public:
    Sender(const std::string& folder, const std::string& name, const std::string& programDir)
        : participant_(folder, name, programDir)
    {
        participant_.chat.StartUp([] {});
    }

    void Start()
    {
        thread_ = std::thread([this] {
            while (!stop_) {
                const std::string failure = participant_.Say(std::to_string(next_));
                const std::lock_guard guard(mutex_);
                if (failure.empty()) {
                    sent_.insert(next_++);
                    lastSent_ = Clock::now();
                } else {
                    lastFailure_ = failure;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
        });
    }
    void Stop()
    {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
    }
    ~Sender() { Stop(); }

    // When the last line went through.
    Clock::time_point LastSent()
    {
        const std::lock_guard guard(mutex_);
        return lastSent_;
    }
    int Sent()
    {
        const std::lock_guard guard(mutex_);
        return static_cast<int>(sent_.size());
    }
    std::string LastFailure()
    {
        const std::lock_guard guard(mutex_);
        return lastFailure_;
    }
    std::set<int> SentLines()
    {
        const std::lock_guard guard(mutex_);
        return sent_;
    }

private:
    Participant participant_;
    std::thread thread_;
    std::atomic<bool> stop_ = false;
    std::mutex mutex_;
    int next_ = 0;
    std::set<int> sent_;
    Clock::time_point lastSent_;
    std::string lastFailure_;
};

int FromEnvironment(const char* name, int fallback)
{
    const char* value = std::getenv(name);
    return value ? std::atoi(value) : fallback;
}

// Waits until `sender` has sent a line after `since`; how long that took, or nullopt after
// `bound`.
std::optional<double> SecondsUntilSent(Sender& sender, Clock::time_point since,
                                       Clock::duration bound)
{
    while (sender.LastSent() <= since) {
        if (Clock::now() - since > bound) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return std::chrono::duration<double>(sender.LastSent() - since).count();
}

}  // namespace

TEST(ServerOutage, EveryComputerSendsAgainSoonAfterTheServerIsBack)
{
    const char* a = std::getenv("KORVEL_OUTAGE_A");
    const char* b = std::getenv("KORVEL_OUTAGE_B");
    const char* stop = std::getenv("KORVEL_SERVER_STOP");
    const char* start = std::getenv("KORVEL_SERVER_START");
    if (!a || !b || !stop || !start)
        GTEST_SKIP() << "needs two computers' folders and the server's commands";
    const int runs = FromEnvironment("KORVEL_OUTAGE_RUNS", 3);
    const auto down = std::chrono::seconds(FromEnvironment("KORVEL_OUTAGE_SECONDS", 3));
    TempDir program;
    std::filesystem::create_directories(program.Path() / "a");
    std::filesystem::create_directories(program.Path() / "b");
    {
        Participant first(std::string(a) + "/", "first", program.Slash() + "a/");
        first.chat.StartUp([] {});
        ASSERT_EQ(first.Run(&chat::Chat::ClearSteps), "");
    }
    Sender senderA(std::string(a) + "/", "a", program.Slash() + "a/");
    Sender senderB(std::string(b) + "/", "b", program.Slash() + "b/");
    senderA.Start();
    senderB.Start();

    int within10 = 0;
    double longest = 0;
    for (int run = 0; run < runs; ++run) {
        // Both computers chatting before the outage.
        const int aBefore = senderA.Sent(), bBefore = senderB.Sent();
        while (senderA.Sent() < aBefore + 5 || senderB.Sent() < bBefore + 5)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ASSERT_EQ(std::system(stop), 0);
        std::this_thread::sleep_for(down);
        ASSERT_EQ(std::system(start), 0);
        const Clock::time_point back = Clock::now();
        const std::optional<double> again[] = {
            SecondsUntilSent(senderA, back, std::chrono::minutes(1)),
            SecondsUntilSent(senderB, back, std::chrono::minutes(1))};
        ASSERT_TRUE(again[0] && again[1])
            << "run " << run << ": a computer sends nothing a minute after the server is back: "
            << (again[0] ? senderB.LastFailure() : senderA.LastFailure());
        std::printf("[ figures ] outage %d: sending again %.1f s and %.1f s after the server is "
                    "back\n",
                    run + 1, *again[0], *again[1]);
        const double later = std::max(*again[0], *again[1]);
        longest = std::max(longest, later);
        within10 += later <= 10;
    }
    senderA.Stop();
    senderB.Stop();
    std::printf("[ figures ] sending again within 10 s of the server's return: %d of %d outages "
                "(longest %.1f s; target: all)\n",
                within10, runs, longest);

    // Every line reported sent is in the file (one whose failure came after its write landed may
    // be there twice: it was sent again).
    const std::string file = ReadFile(std::string(a) + "/QLX_file.txt");
    int lost = 0;
    const std::string lines = file + "\r\n";
    for (const auto& [name, sender] : {std::pair{"a", &senderA}, std::pair{"b", &senderB}})
        for (const int line : sender->SentLines())
            lost += lines.find("\r\n" + std::string(name) + ":  " + std::to_string(line) +
                               "\r\n") == std::string::npos;
    EXPECT_EQ(lost, 0);
    std::printf("[ figures ] lines reported sent but not in the file: %d\n", lost);
}
