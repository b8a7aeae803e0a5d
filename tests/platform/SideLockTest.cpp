// The side lock between writers of every computer: who holds it, what is taken over at once, what
// only once it stood unchanged, what is never followed, and that of several breakers one wins.
#include "platform/LockHolder.h"
#include "platform/SideLock.h"

#include "support/Child.h"
#include "support/SideLockFixture.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;
using platform::LockHolder;
using platform::SideLock;

namespace {

// Long enough that a lock taken within it was taken over, not found stale.
constexpr auto kNeverStale = std::chrono::milliseconds(std::chrono::hours(1));
constexpr auto kShortWait = 50ms;
// Long enough for a waiter to read the lock (it reads one that stays a while, see SideLock.h).
constexpr auto kReadingWait = 600ms;

class SideLockTest : public SideLockFixture {
protected:
    // The spares beside the lock, as paths.
    std::vector<std::string> SpareNames() const
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(dir.Path()))
            if (entry.path().string().starts_with(lock + ".spare-"))
                names.push_back(entry.path().string());
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST_F(SideLockTest, NamesItsHolderAndGoesWithIt)
{
    std::string firstToken;
    for (int taking = 0; taking < 2; ++taking) {
        const SideLock held = SideLock::Take(path, kShortWait);
        const std::string text = LockText();
        const std::optional<LockHolder> holder = platform::ParseLockFile(text);
        ASSERT_TRUE(holder.has_value()) << text;
        EXPECT_EQ(holder->process, getpid());
        EXPECT_FALSE(holder->computer.empty());
        EXPECT_FALSE(holder->boot.empty());
        EXPECT_NE(holder->started, 0u);
        EXPECT_NE(holder->token, platform::ThisProcessHolder().token) << "a token for each taking";
        EXPECT_NE(holder->token, firstToken) << "a token for each taking of the spare";
        firstToken = holder->token;
        EXPECT_TRUE(held.StillFresh());
        EXPECT_EQ(TakeError(kShortWait, kNeverStale), EBUSY) << "one holder at a time, one process";
    }
    EXPECT_FALSE(std::filesystem::exists(lock));
    EXPECT_EQ(SpareNames().size(), 2u) << "the holder's and the refused waiter's, kept";
    SideLock::RemoveSpares();
    EXPECT_EQ(std::filesystem::directory_iterator(dir.Path()),
              std::filesystem::directory_iterator())
        << "nothing else was left in the folder";
}

// A process's spares (kept for its next taking) go with it; those of a process of this computer
// that is gone without removing them go at the next process's first taking. Those of a process
// that runs, or of another computer, stay.
TEST_F(SideLockTest, SparesOfAProcessGoneFromThisComputerAreRemoved)
{
    const auto spareOfChild = [&](bool removed) {
        EXPECT_EQ(RunInChild([&] {
                      SideLock::Take(path, kShortWait);
                      if (removed) SideLock::RemoveSpares();
                      return 0;  // _exit: as though killed
                  }),
                  0);
    };
    spareOfChild(true);
    EXPECT_TRUE(SpareNames().empty()) << "removed by its process";
    Pipe held, release;
    ChildProcess running([&] {
        SideLock::Take(path, kShortWait);
        held.Post();
        release.Wait();
        return 0;
    });
    ASSERT_EQ(held.Wait(), 1);
    ASSERT_EQ(SpareNames().size(), 1u);
    const std::string runnings = SpareNames().front();
    spareOfChild(false);
    ASSERT_EQ(SpareNames().size(), 2u);
    const std::string gone =
        SpareNames().front() == runnings ? SpareNames().back() : SpareNames().front();
    LockHolder elsewhere = platform::ThisProcessHolder();
    elsewhere.boot = "another boot";
    const std::string otherComputer = lock + ".spare-" + elsewhere.token;
    std::filesystem::create_directory(otherComputer);
    std::ofstream(otherComputer + "/holder.txt", std::ios::binary)
        << platform::LockFileText(elsewhere);

    // This process's first taking of the lock looks.
    SideLock::Take(path, kShortWait);
    std::vector<std::string> left = SpareNames();
    EXPECT_EQ(std::count(left.begin(), left.end(), gone), 0) << "a gone process's spare";
    EXPECT_EQ(std::count(left.begin(), left.end(), otherComputer), 1) << "another computer's";
    EXPECT_EQ(std::count(left.begin(), left.end(), runnings), 1) << "a running process's";
    EXPECT_EQ(left.size(), 3u) << "and this one's";
    release.Post();
    EXPECT_EQ(running.Join(), 0);
    SideLock::RemoveSpares();
    EXPECT_EQ(SpareNames().size(), 2u);
}

// A spare that someone removed, or put something else in the place of, is left to them: the
// next taking makes a new one. A child made by fork() never uses its parent's.
TEST_F(SideLockTest, ASpareRemovedOrReplacedIsMadeAfresh)
{
    SideLock::Take(path, kShortWait);
    ASSERT_EQ(SpareNames().size(), 1u);
    const std::string parents = SpareNames().front();
    EXPECT_EQ(RunInChild([&] {
                  SideLock::Take(path, kShortWait);
                  return std::filesystem::exists(parents) && SpareNames().size() == 2 ? 0 : 1;
              }),
              0)
        << "a child made by fork() makes a spare of its own";
    for (const std::string& name : SpareNames())
        if (name != parents) std::filesystem::remove_all(name);

    struct Row {
        const char* what;
        std::function<void(const std::string&)> make;
        std::string left;  // what stays at the spare's name
    };
    const std::vector<Row> rows = {
        {"removed", [](const std::string& at) { std::filesystem::remove_all(at); }, ""},
        {"a file in its place",
         [](const std::string& at) {
             std::filesystem::remove_all(at);
             std::ofstream(at, std::ios::binary) << "someone's";
         },
         "someone's"},
    };
    for (const Row& row : rows) {
        ASSERT_EQ(SpareNames().size(), 1u) << row.what;
        const std::string spare = SpareNames().front();
        row.make(spare);
        {
            const SideLock taken = SideLock::Take(path, kShortWait);
            EXPECT_TRUE(platform::ParseLockFile(LockText()).has_value()) << row.what;
        }
        EXPECT_FALSE(std::filesystem::exists(lock)) << row.what;
        if (!row.left.empty()) {
            std::ifstream in(spare, std::ios::binary);
            EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), row.left) << row.what;
            std::filesystem::remove(spare);
        }
    }
    EXPECT_EQ(SpareNames().size(), 1u) << "a new spare";
    SideLock::RemoveSpares();
}

// Who the file names decides: a process of this computer that is gone is no holder, nor is a taking
// of this very process that it no longer holds (a removal the share refused); a process that
// runs, or any of another computer, holds it however old the file looks.
TEST_F(SideLockTest, AGoneHolderOfThisComputerIsTakenOverAtOnce)
{
    const int exited = RunInChild([&] {
        new SideLock(SideLock::Take(path, kShortWait));  // never released: the process just ends
        return 0;
    });
    ASSERT_EQ(exited, 0);
    ASSERT_TRUE(std::filesystem::exists(lock));
    EXPECT_EQ(TakeError(kReadingWait, kNeverStale), 0);

    Pipe held, release;
    ChildProcess holding([&] {
        const SideLock taken = SideLock::Take(path, kShortWait);
        held.Post();
        release.Wait();
        return 0;
    });
    ASSERT_EQ(held.Wait(), 1);
    EXPECT_EQ(TakeError(kReadingWait, kNeverStale), EBUSY) << "a holder that runs";
    const std::optional<LockHolder> child = platform::ParseLockFile(LockText());
    ASSERT_TRUE(child.has_value());
    release.Post();
    EXPECT_EQ(holding.Join(), 0);

    const LockHolder me = platform::ThisProcessHolder();
    struct Row {
        const char* what;
        LockHolder holder;
        int error;
    };
    LockHolder reused = *child;
    reused.process = me.process;  // a process that runs, but started at another moment
    reused.started = me.started + 1;
    LockHolder elsewhere = me;
    elsewhere.boot = "another boot";
    LockHolder container = me;
    container.pidNamespace = "pid:[1]";
    const std::vector<Row> rows = {
        {"this process, a taking it no longer holds", me, 0},
        {"its id, given to a new process since", reused, 0},
        {"another computer", elsewhere, EBUSY},
        {"another container on this kernel", container, EBUSY},
    };
    for (const Row& row : rows) {
        WriteLock(platform::LockFileText(row.holder));
        EXPECT_EQ(TakeError(kReadingWait, kNeverStale), row.error) << row.what;
        std::filesystem::remove_all(lock);
    }
}

// However old the file's times say it is (a clock that jumped), a lock from another computer is
// broken only once it stood unchanged for the bound on this waiter's own clock.
TEST_F(SideLockTest, ALockOfAnotherComputerIsBrokenOnlyOnceStale)
{
    LockHolder elsewhere = platform::ThisProcessHolder();
    elsewhere.boot = "another boot";
    WriteLock(platform::LockFileText(elsewhere));
    const timeval longAgo[2] = {{1, 0}, {1, 0}};
    ASSERT_EQ(utimes(lock.c_str(), longAgo), 0);
    EXPECT_EQ(TakeError(kShortWait, kNeverStale), EBUSY);
    EXPECT_EQ(TakeError(30s, 100ms), 0);
    EXPECT_FALSE(std::filesystem::exists(lock));
}

// Whatever lies in the lock's place is never followed or trusted: held until it is stale, then
// moved aside and removed, a link without touching what it names.
TEST_F(SideLockTest, AnythingButALockIsHeldUntilStale)
{
    const std::string target = dir.File("someone's file");
    dir.Write("someone's file", "keep me");
    const auto file = [&](const std::string& bytes) {
        std::ofstream(lock, std::ios::binary) << bytes;
    };
    struct Row {
        const char* what;
        std::function<void()> make;
    };
    const std::vector<Row> rows = {
        {"a lock whose holder file is garbage", [&] { WriteLock("\x01\x02 not a lock\r\n"); }},
        {"a lock whose holder file is too long", [&] { WriteLock(std::string(100000, 'x')); }},
        {"a folder with other files in it",
         [&] {
             std::filesystem::create_directory(lock);
             std::ofstream(lock + "/inside") << "x";
         }},
        {"a lock whose holder file is a link",
         [&] {
             std::filesystem::create_directory(lock);
             std::filesystem::create_symlink(target, lock + "/holder.txt");
         }},
        {"a file", [&] { file("\x01\x02 not a lock\r\n"); }},
        {"an empty file", [&] { file(""); }},
        {"a link to another file", [&] { std::filesystem::create_symlink(target, lock); }},
        {"a link to a folder", [&] { std::filesystem::create_symlink(dir.Path(), lock); }},
        {"a dangling link", [&] { std::filesystem::create_symlink(dir.File("nothing"), lock); }},
        {"a named pipe", [&] { ASSERT_EQ(mkfifo(lock.c_str(), 0666), 0); }},
    };
    for (const Row& row : rows) {
        row.make();
        EXPECT_EQ(TakeError(kReadingWait, kNeverStale), EBUSY) << row.what;
        ASSERT_TRUE(std::filesystem::exists(std::filesystem::symlink_status(lock))) << row.what;
        EXPECT_EQ(TakeError(30s, 100ms), 0) << row.what;
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(lock))) << row.what;
        EXPECT_EQ(dir.Read("someone's file"), "keep me") << row.what;
        for (const auto& entry : std::filesystem::directory_iterator(dir.Path()))
            if (entry.path().filename().string().starts_with("QLX_file.txt.korvel-lock.stale-"))
                std::filesystem::remove_all(entry.path());  // a folder that could not be removed
    }
    // A lock always comes with its holder file (it is moved into place whole), so an empty folder
    // is none: the file system may let a lock be moved over it, or it goes stale as above.
    std::filesystem::create_directory(lock);
    EXPECT_EQ(TakeError(30s, 100ms), 0) << "an empty folder";
}

// Every round, the holder leaves the lock behind as though its computer had crashed, and all the
// other processes wait to break it at once. One wins each time: nobody finds another inside.
// On a share (KORVEL_STRESS_FOLDER, tests/netshare/run.sh) each step is a round trip to the
// server, and the breakers' steps cross far more often than on a local disk.
TEST_F(SideLockTest, OfSeveralBreakersOneWinsAndNoTwoWritersMeet)
{
    const char* share = std::getenv("KORVEL_STRESS_FOLDER");
    const std::string history = share ? std::string(share) + "/QLX_file.txt" : path;
    const std::string sideLock = history + ".korvel-lock";
    constexpr int kProcesses = 8;
    constexpr int kRounds = 3;
    const std::string inside = dir.File("inside");
    const std::string entries = dir.File("entries");
    std::vector<std::unique_ptr<ChildProcess>> children;
    for (int p = 0; p < kProcesses; ++p) {
        children.push_back(std::make_unique<ChildProcess>([&] {
            for (int round = 0; round < kRounds; ++round) {
                auto* held = new SideLock(SideLock::Take(history, 60s, 50ms));
                const int here = ::open(inside.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
                if (here < 0) return 1;  // another writer is inside
                ::close(here);
                // A while inside, as a write on a share takes, so that a second writer would meet
                // it.
                std::this_thread::sleep_for(2ms);
                const int log = ::open(entries.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0666);
                (void)!::write(log, "x", 1);
                ::close(log);
                ::unlink(inside.c_str());
                // Left behind as by a computer that crashed: another boot's holder, never removed.
                LockHolder crashed = platform::ThisProcessHolder();
                crashed.boot = "a computer that crashed";
                std::ofstream(sideLock + "/holder.txt", std::ios::binary | std::ios::trunc)
                    << platform::LockFileText(crashed);
                (void)held;
            }
            SideLock::RemoveSpares();
            return 0;
        }));
    }
    for (auto& child : children)
        EXPECT_EQ(child->Join(), 0) << "two writers met, or one waited in vain";
    EXPECT_EQ(dir.Read("entries"), std::string(kProcesses * kRounds, 'x'));
    std::filesystem::remove_all(sideLock);  // the last round's, on a share that other tests use
}

}  // namespace

namespace {

// Two computers on one share (KORVEL_COMPUTER_A and KORVEL_COMPUTER_B, two mounts of it, as
// tests/netshare/run.sh makes them): writers through both take turns, and no two are ever inside
// at once. What the server decides is all that keeps them apart here.
TEST(SideLockBetweenComputers, WritersOnTwoMountsNeverMeet)
{
    const char* a = std::getenv("KORVEL_COMPUTER_A");
    const char* b = std::getenv("KORVEL_COMPUTER_B");
    if (!a || !b) GTEST_SKIP() << "runs on a share: tests/netshare/run.sh";
    TempDir local;
    const std::string inside = local.File("inside");
    const std::string entries = local.File("entries");
    constexpr int kProcesses = 4;
    constexpr int kRounds = 100;
    std::vector<std::unique_ptr<ChildProcess>> children;
    for (int p = 0; p < kProcesses; ++p) {
        const std::string history = std::string(p % 2 ? b : a) + "/QLX_file.txt";
        children.push_back(std::make_unique<ChildProcess>([&, history] {
            for (int round = 0; round < kRounds; ++round) {
                std::optional<SideLock> held;
                try {
                    held.emplace(SideLock::Take(history, 60s));
                } catch (const platform::OsError& error) {
                    std::fprintf(stderr, "%s: %s\n", history.c_str(), std::strerror(error.Code()));
                    return 2;
                }
                const int here = ::open(inside.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
                if (here < 0) return 1;  // another writer is inside
                ::close(here);
                const int log = ::open(entries.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0666);
                (void)!::write(log, "x", 1);
                ::close(log);
                ::unlink(inside.c_str());
            }
            SideLock::RemoveSpares();
            return 0;
        }));
    }
    for (auto& child : children) EXPECT_EQ(child->Join(), 0) << "two writers met, or one gave up";
    EXPECT_EQ(local.Read("entries"), std::string(kProcesses * kRounds, 'x'));
}

}  // namespace
