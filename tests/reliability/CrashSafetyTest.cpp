// Senders are killed with SIGKILL at random moments while others go on sending and refreshing,
// round after round. A sender prints a line's number only once its send has returned, so every
// printed line must be in the file exactly once, whole, in the sender's order; at most one more
// line of a killed sender (written, but killed before it could say so) may be there, whole or, on
// a share whose client splits a write, cut short (HistoryLines.h); and what the file held at any
// earlier moment is never changed. The refreshers start once the first send has
// created the file: a refresh of a file that does not exist yet rightly fails.
//
// Run against another folder (a network share) by setting KORVEL_STRESS_FOLDER.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>

#include "support/Files.h"
#include "HistoryLines.h"
#include "support/Spawned.h"
#include "support/TempDir.h"

namespace {

constexpr int kRounds = 6;
constexpr int kSenders = 4;
constexpr int kRefreshers = 2;
constexpr int kKillsPerRound = 40;
constexpr int kLongestPauseMs = 30;
// A pause between kills is at most kLongestPauseMs, or a new sender's first send and this many
// less one of its later sends where they take longer (a share where every step is a round trip),
// so that senders get lines out at all.
constexpr int kSendsPerPause = 3;

std::vector<int> Printed(const std::string& outFile)
{
    std::vector<int> numbers;
    std::ifstream in(outFile);
    for (std::string line; std::getline(in, line);) {
        // A killed sender may have left half a number behind; that send had not been reported.
        if (in.eof()) break;
        numbers.push_back(std::stoi(line));
    }
    return numbers;
}

// An instance may report that it found the file held by others for longer than it waits: on a
// slow share crowded with senders that can happen, and the instance then says so. Any other
// failure is a fault. Returns how many operations were refused as busy.
int CountContention(const std::string& errors, const std::string& name)
{
    int busy = 0;
    std::istringstream lines(errors);
    for (std::string line; std::getline(lines, line);) {
        const bool contention = (line.starts_with(name + ": Cannot create file \"") ||
                                 line.starts_with(name + ": Cannot open file \"")) &&
                                line.ends_with("\". Device or resource busy");
        EXPECT_TRUE(contention) << line;
        busy += contention;
    }
    return busy;
}

class Round {
public:
    Round(const std::string& folder, const std::string& logs, int number)
        : folder_(folder), logs_(logs), prefix_("r" + std::to_string(number) + "s")
    {
    }

    std::string StartSender()
    {
        const std::string name = prefix_ + std::to_string(started_++);
        senders_.push_back(Writer(name, 1000000, "send", Log(name, "out"), Log(name, "err")));
        names_.push_back(name);
        return name;
    }
    void StartRefresher(int count)
    {
        const std::string name = prefix_ + "refresh" + std::to_string(refreshers_.size());
        refreshers_.push_back(Writer(name, count, "refresh", "/dev/null", Log(name, "err")));
        refresherNames_.push_back(name);
    }
    // Kills a running sender and starts another in its place.
    void KillOne(std::mt19937& random)
    {
        const std::size_t victim = random() % senders_.size();
        senders_[victim].Kill();
        senders_.erase(senders_.begin() + static_cast<std::ptrdiff_t>(victim));
        StartSender();
    }
    // Kills the senders still running and waits for the refreshers; returns how many refreshes
    // were refused as busy.
    int End()
    {
        for (Spawned& sender : senders_) sender.Kill();
        int busy = 0;
        for (std::size_t i = 0; i < refreshers_.size(); ++i) {
            EXPECT_NE(refreshers_[i].Wait(), -1) << "a refresher crashed";
            busy += CountContention(ReadFile(Log(refresherNames_[i], "err")), refresherNames_[i]);
        }
        return busy;
    }

    const std::vector<std::string>& Names() const { return names_; }
    std::string Log(const std::string& name, const char* kind) const
    {
        return logs_ + name + "." + kind;
    }

private:
    // history_writer FOLDER NAME COUNT send|refresh.
    Spawned Writer(const std::string& name, int count, const char* mode, const std::string& out,
                   const std::string& err) const
    {
        return Spawned({HISTORY_WRITER, folder_, name, std::to_string(count), mode}, out, err);
    }

    std::string folder_;
    std::string logs_;
    std::string prefix_;
    int started_ = 0;
    std::vector<Spawned> senders_;
    std::vector<Spawned> refreshers_;
    std::vector<std::string> names_;
    std::vector<std::string> refresherNames_;
};

// How long a sender takes on `folder` to start and send its first line, and each line after it,
// in milliseconds: a sender alone sends one line, another six. On a share a new process's first
// send costs several times a later one (the whole history read, the side lock's first look at the
// folder), and a sender killed before its first line reports nothing.
struct SendCost {
    int firstMs;
    int nextMs;
};
SendCost SendCostOn(const std::string& folder, const std::string& logs)
{
    const auto timed = [&](int lines) {
        const auto start = std::chrono::steady_clock::now();
        Spawned({HISTORY_WRITER, folder, "calibration", std::to_string(lines), "send"},
                logs + "calibration.out", logs + "calibration.err")
            .Wait();
        return static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                    std::chrono::steady_clock::now() - start)
                                    .count());
    };
    const int one = timed(1);
    const int six = timed(6);
    const int next = std::max(0, six - one) / 5;
    return {one, next};
}

// Polls for the file against a generous deadline: a busy machine (sanitizers, a parallel build)
// may take long to start the first sender.
bool WaitUntilExists(const std::string& file)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!std::filesystem::exists(file)) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

}  // namespace

TEST(CrashSafety, SendersKilledAtRandomLoseNoLineTheyReported)
{
    TempDir dir;
    const char* elsewhere = std::getenv("KORVEL_STRESS_FOLDER");
    const std::string folder = elsewhere ? std::string(elsewhere) + "/" : dir.Slash();
    const std::string history = folder + "QLX_file.txt";
    std::remove(history.c_str());
    const SendCost cost = SendCostOn(folder, dir.Slash());
    const int longestPauseMs =
        std::max(kLongestPauseMs, cost.firstMs + (kSendsPerPause - 1) * cost.nextMs);
    std::remove(history.c_str());

    const unsigned seed = std::random_device()();
    std::mt19937 random(seed);
    SCOPED_TRACE("random seed " + std::to_string(seed));

    std::vector<std::pair<std::string, std::string>> senders;  // name, output file
    std::string before;  // the file as a finished round left it
    int kills = 0;
    int busy = 0;
    int busyRefreshes = 0;
    for (int r = 0; r < kRounds; ++r) {
        Round round(folder, dir.Slash(), r);
        for (int s = 0; s < kSenders; ++s) round.StartSender();
        ASSERT_TRUE(WaitUntilExists(history)) << "no sender created " << history;
        for (int s = 0; s < kRefreshers; ++s) round.StartRefresher(200);

        std::vector<std::string> snapshots;
        for (int k = 0; k < kKillsPerRound; ++k) {
            std::this_thread::sleep_for(std::chrono::milliseconds(random() % longestPauseMs));
            round.KillOne(random);
            ++kills;
            // Read without a lock: a line being written may be cut, but never anything before it.
            if (k % 5 == 0) snapshots.push_back(ReadFile(history));
        }
        busyRefreshes += round.End();

        const std::string after = ReadFile(history);
        EXPECT_EQ(after.compare(0, before.size(), before), 0)
            << "round " << r << " changed earlier lines";
        for (const std::string& snapshot : snapshots)
            EXPECT_EQ(after.compare(0, snapshot.size(), snapshot), 0) << "round " << r;
        before = after;

        for (const std::string& name : round.Names()) {
            senders.emplace_back(name, round.Log(name, "out"));
            busy += CountContention(ReadFile(round.Log(name, "err")), name);
        }
        if (testing::Test::HasFailure()) break;
    }

    std::map<std::string, std::vector<int>> printed;
    std::size_t reported = 0;
    for (const auto& [name, out] : senders) {
        printed[name] = Printed(out);
        reported += printed[name].size();
    }
    const SentLineCheck check = CheckSentLines(SplitHistoryLines(before), printed);
    for (const std::string& defect : check.defects) ADD_FAILURE() << defect;
    EXPECT_GT(reported, 0u);
    std::cout << "[ figures  ] " << senders.size() << " senders, " << kills << " killed, "
              << reported << " lines reported sent, " << check.whole << " whole lines and "
              << check.cutShort << " cut short in the file, " << busy << " sends and "
              << busyRefreshes << " refreshes refused as busy\n";
    // A failed run leaves the file behind, to be looked at.
    if (elsewhere && !testing::Test::HasFailure()) std::remove(history.c_str());
}

// The check of the file against the printed numbers, on small files: it must let through what a
// killed sender may leave, and nothing more.
TEST(CrashSafety, CheckOfSentLinesTellsWhatAKillMayLeaveFromFaults)
{
    // a printed 0 and 1; b printed 0 to 11; c printed nothing.
    const std::map<std::string, std::vector<int>> printed = {
        {"a", {0, 1}}, {"b", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}}, {"c", {}}};
    std::string bOneToEleven;
    for (int i = 1; i <= 11; ++i) bOneToEleven += "b:  " + std::to_string(i) + "\r\n";
    const std::string aAndB = "a:  0\r\nb:  0\r\na:  1\r\n" + bOneToEleven;
    struct Case {
        const char* what;
        std::string file;
        std::size_t defects;
    };
    const Case cases[] = {
        {"every line whole", aAndB + "a:  2\r\n", 0},
        {"a line cut short, the next after a break of its own", aAndB + "c:  \r\nb:  12", 0},
        {"cut inside the number", aAndB + "b:  1\r\nc:  0\r\n", 0},
        {"cut in the name", aAndB + "c\r\n", 0},
        {"cut before the LF", aAndB + "a:  2\rc:  0\r\n", 0},
        {"a printed line missing", "a:  0\r\nb:  0\r\n" + bOneToEleven, 1},
        {"a printed line cut short", "a:  0\r\nb:  0\r\na:  \r\n" + bOneToEleven, 1},
        {"two unreported lines of one sender", aAndB + "a:  2\r\na:  3\r\n", 1},
        {"a whole and a cut unreported line", aAndB + "a:  2\r\na:  \r\n", 1},
        {"a cut line before its sender's whole lines", "c:\r\nc:  0\r\n" + aAndB, 1},
        {"a line no sender wrote", aAndB + "x:  0\r\n", 1},
        {"an empty line", aAndB + "\r\n", 1},
        {"lines twice", aAndB + aAndB, 2},
    };
    for (const Case& c : cases) {
        const SentLineCheck check = CheckSentLines(SplitHistoryLines(c.file), printed);
        std::string defects;
        for (const std::string& defect : check.defects) defects += defect + "\n";
        EXPECT_EQ(check.defects.size(), c.defects) << c.what << "\n" << defects;
    }
}
