// A clear stopped by SIGKILL, at every system call it makes in turn and at random among senders,
// leaves the history as it was, the old history with one whole clear marker line after it, or
// the marker alone: never the marker glued onto the last line, never an empty file.
//
// The kill points are made by strace: `-e inject=CALL:signal=SIGKILL:when=N` kills the clearer as
// it enters the N-th call of that kind, so every point between two of its calls is reached, and
// on a file system that takes at most 7 bytes a write, every point within a write.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <thread>

#include "faultfs/FaultFs.h"
#include "support/Files.h"
#include "HistoryLines.h"
#include "support/Spawned.h"
#include "support/TempDir.h"
#include "chat/LineKinds.h"
#include "platform/Failure.h"
#include "platform/LockedFile.h"

namespace {

constexpr const char* kStrace = "/usr/bin/strace";

// What history_writer's fixed clock makes of Boris's clear.
const std::string kMarker = chat::ClearMarker("Boris", {"0:00:00", "01.01.2000"});
// Longer than the marker, and ending without a line break, as the program's own files do.
const std::string kOld =
    "Anna:  the first line, long enough for the marker to be written over its start\r\n"
    "Anna:  the last line";

// The calls a clear makes that change or commit a file, or open or close one.
const char* const kCalls[] = {"openat", "write",     "pwrite64", "fsync",     "fdatasync", "fchmod",
                              "fchown", "ftruncate", "rename",   "renameat2", "close"};

// What a stopped clear may leave. In place (another user's file), a stop between writing the
// marker over the file's start and cutting the rest leaves the marker's line first and the old
// history's remains after it: the one state of that path that is neither. Glued and Empty are
// the faults this guards against: the marker run into the last line, and nothing at all.
enum class State { Old, OldAndMarker, Marker, MarkerOverStart, Glued, Empty, Other };

State StateOf(const std::string& file)
{
    if (file == kOld) return State::Old;
    if (file == kOld + "\r\n" + kMarker) return State::OldAndMarker;
    if (file == kMarker) return State::Marker;
    if (file == kMarker + "\r\n" + kOld.substr(kMarker.size() + 2) + "\r\n" + kMarker)
        return State::MarkerOverStart;
    if (file.starts_with(kOld) && kMarker.starts_with(file.substr(kOld.size())))
        return State::Glued;
    if (file.empty()) return State::Empty;
    return State::Other;
}

const char* NameOf(State state)
{
    switch (state) {
    case State::Old: return "the old history";
    case State::OldAndMarker: return "the old history and a marker line";
    case State::Marker: return "the marker alone";
    case State::MarkerOverStart: return "the marker over the old history's start";
    case State::Glued: return "the marker, or its start, glued onto the last line";
    case State::Empty: return "an empty file";
    case State::Other: return "something else";
    }
    return "";
}

// Side files that a clearer killed before its rename left in the folder; counted. Its side lock,
// which the next writer would take over, goes too, uncounted: each kill point is then reached by
// a clear that starts as the first one did, not by one that first takes over a lock.
int RemoveSideFiles(const std::string& folder)
{
    int removed = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with("QLX_file.txt.new-")) {
            std::filesystem::remove(entry.path());
            ++removed;
        } else if (name.starts_with("QLX_file.txt.korvel-lock")) {
            std::filesystem::remove_all(entry.path());
        }
    }
    return removed;
}

class ClearKillTest : public testing::Test {
protected:
    void SetUp() override
    {
        if (!std::filesystem::exists(kStrace))
            GTEST_SKIP() << "no strace (scripts/install-deps.sh)";
        // LeakSanitizer cannot work under ptrace and fails the clearer at its end: leaks are the
        // other tests' to find.
        const char* asan = std::getenv("ASAN_OPTIONS");
        const std::string options = asan && *asan ? std::string(asan) + ":" : std::string();
        setenv("ASAN_OPTIONS", (options + "detect_leaks=0").c_str(), 1);
    }

    // Kills Boris's clear at the `n`-th `call`; false when it ended by itself before that call.
    static bool ClearKilledAt(const std::string& folder, const std::string& call, int n,
                              const std::string& logs)
    {
        const std::string inject = "inject=" + call + ":signal=SIGKILL:when=" + std::to_string(n);
        Spawned clearer({kStrace, "-f", "-qq", "-o", "/dev/null", "-e", inject, HISTORY_WRITER,
                         folder, "Boris", "1", "clear"},
                        logs + "out", logs + "err");
        const int code = clearer.Wait();
        const bool killed = code == -1 || code == 128 + SIGKILL;
        EXPECT_TRUE(killed || code == 0) << call << " " << n << ": " << ReadFile(logs + "err");
        return killed;
    }

    TempDir dir;
};

}  // namespace

TEST_F(ClearKillTest, AClearKilledAtAnyCallLeavesTheOldHistoryAMarkerLineAfterItOrTheMarkerAlone)
{
    const bool root = ::geteuid() == 0;
    const char* share = std::getenv("KORVEL_STRESS_FOLDER");
    std::optional<faultfs::FaultFs> fs;
    if (!share && faultfs::FaultFs::Unavailable().empty()) fs.emplace();
    enum class Place { Share, LocalDisk, FaultFs };
    struct Row {
        const char* what;
        Place place;
        bool shortWrites;  // at most 7 bytes a write
        bool othersFile;   // cleared in place
        std::set<State> allowed;
    };
    const std::set<State> inPlace = {State::Old, State::OldAndMarker, State::Marker,
                                     State::MarkerOverStart};
    // A network share, when the test is run against one (KORVEL_STRESS_FOLDER): there the rename
    // may be refused (SMB refuses to rename over a file that is open, the clearer's own open
    // included).
    const Row rows[] = {
        {"the share", Place::Share, false, false, inPlace},
        {"local disk", Place::LocalDisk, false, false, {State::Old, State::Marker}},
        {"local disk, another user's file", Place::LocalDisk, false, true, inPlace},
        {"fault file system, 7 bytes a write",
         Place::FaultFs,
         true,
         false,
         {State::Old, State::Marker}},
        // In place through a FUSE client: the start written and the rest cut through an open of
        // its own.
        {"fault file system, another user's file", Place::FaultFs, false, true, inPlace},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // Against a share, the share alone: the other rows are the ordinary run's.
        const bool onShare = row.place == Place::Share;
        const bool onFaultFs = row.place == Place::FaultFs;
        if (onShare != (share != nullptr)) continue;
        if (row.othersFile && !root) {
            std::cout << "[ skipped ] " << row.what << ": giving the file away needs root\n";
            continue;
        }
        if (onFaultFs && !fs) {
            std::cout << "[ skipped ] " << row.what << ": " << faultfs::FaultFs::Unavailable()
                      << "\n";
            continue;
        }
        const std::string folder = onShare     ? std::string(share) + "/"
                                   : onFaultFs ? fs->MountSlash()
                                               : dir.Slash();
        const std::string onDisk = onFaultFs ? fs->InReal("QLX_file.txt") : folder + "QLX_file.txt";
        if (row.shortWrites) fs->Short(faultfs::FaultOp::Write, "*", 7);

        std::map<State, int> seen;
        int sideFiles = 0;
        for (const char* call : kCalls) {
            for (int n = 1;; ++n) {
                std::ofstream(onDisk, std::ios::binary | std::ios::trunc) << kOld;
                if (row.othersFile) {
                    ASSERT_EQ(::chown(onDisk.c_str(), 65534, 65534), 0);
                }
                if (!ClearKilledAt(folder, call, n, dir.Slash())) break;
                const State state = StateOf(ReadFile(onDisk));
                ++seen[state];
                EXPECT_TRUE(row.allowed.contains(state))
                    << "killed at " << call << " " << n << ": " << NameOf(state) << "\n"
                    << ReadFile(onDisk);
                sideFiles += RemoveSideFiles(onFaultFs ? fs->Real().string() : folder);
            }
        }
        if (onFaultFs) fs->ClearAll();
        std::cout << "[ figures ] " << row.what << ":";
        for (const auto& [state, count] : seen)
            std::cout << " " << NameOf(state) << " " << count << ";";
        std::cout << " side files left " << sideFiles << "\n";
        // Both ends were reached, and in place, the state between the two steps.
        EXPECT_GT(seen[State::Old], 0);
        EXPECT_GT(seen[State::Marker], 0);
        if (row.othersFile) {
            EXPECT_GT(seen[State::OldAndMarker], 0);
        }
        if (onShare) std::remove(onDisk.c_str());
    }
}

namespace {

// What any moment of the chat below may show: a file that begins with a whole marker, and whose
// every line is a whole marker or a whole "name:  number" line of a sender, each sender's
// numbers rising after the last marker. Empty where all is well.
std::string DefectsOf(const std::string& file)
{
    if (file.empty()) return "the file is empty";
    if (!file.starts_with(kMarker)) return "the file does not begin with the marker";
    const std::vector<std::string> lines = SplitHistoryLines(file);
    std::map<std::string, int> last;
    for (const std::string& line : lines) {
        if (line == kMarker) {
            last.clear();
            continue;
        }
        const std::size_t colon = line.find(":  ");
        const bool message = colon != std::string::npos && line.starts_with("r") &&
                             colon + 3 < line.size() &&
                             line.find_first_not_of("0123456789", colon + 3) == std::string::npos;
        if (!message) return "a line neither a marker nor a message: " + line;
        const std::string name = line.substr(0, colon);
        const int number = std::stoi(line.substr(colon + 3));
        if (last.contains(name) && number <= last[name]) return "out of order: " + line;
        last[name] = number;
    }
    return "";
}

// The file as a reader sees it, under the shared lock, so that no write is seen half done.
std::optional<std::string> LockedRead(const std::string& file)
{
    try {
        const platform::LockedFile held = platform::LockedFile::OpenForRead(file);
        std::string bytes;
        held.ReadAll(bytes);
        return bytes;
    } catch (const platform::OsError&) {
        return std::nullopt;  // held by writers past the wait: look again later
    }
}

}  // namespace

TEST_F(ClearKillTest, SendersAndAClearerKilledAtRandomNeverLeaveAGluedMarkerOrAnEmptyFile)
{
    constexpr int kRounds = 4;
    constexpr int kSenders = 3;
    constexpr int kKillsPerRound = 30;
    const char* elsewhere = std::getenv("KORVEL_STRESS_FOLDER");
    const std::string folder = elsewhere ? std::string(elsewhere) + "/" : dir.Slash();
    const std::string history = folder + "QLX_file.txt";
    std::remove(history.c_str());
    Spawned first({HISTORY_WRITER, folder, "Boris", "1", "clear"}, dir.File("first.out"));
    ASSERT_EQ(first.Wait(), 0);

    const unsigned seed = std::random_device()();
    std::mt19937 random(seed);
    SCOPED_TRACE("random seed " + std::to_string(seed));
    int kills = 0;
    int clearerKills = 0;
    int looks = 0;
    for (int r = 0; r < kRounds && !HasFailure(); ++r) {
        // Slot 0 is the clearer, the others senders; a killed one is replaced by a new one.
        std::vector<Spawned> running;
        int started = 0;
        auto start = [&](std::size_t slot) {
            const std::string logs = dir.Slash() + std::to_string(started) + ".";
            if (slot == 0)
                return Spawned({HISTORY_WRITER, folder, "Boris", "1000000", "clear", "15"},
                               logs + "out", logs + "err");
            const std::string name = "r" + std::to_string(r) + "s" + std::to_string(started++);
            return Spawned({HISTORY_WRITER, folder, name, "1000000", "send"}, logs + "out",
                           logs + "err");
        };
        for (std::size_t slot = 0; slot <= kSenders; ++slot) running.push_back(start(slot));
        for (int k = 0; k < kKillsPerRound; ++k) {
            std::this_thread::sleep_for(std::chrono::milliseconds(random() % 30));
            const std::size_t victim = random() % running.size();
            running[victim].Kill();
            running[victim] = start(victim);
            ++kills;
            clearerKills += victim == 0;
            if (const std::optional<std::string> now = LockedRead(history)) {
                ++looks;
                const std::string defects = DefectsOf(*now);
                EXPECT_EQ(defects, "") << "round " << r << ", kill " << k;
            }
            if (HasFailure()) break;
        }
        for (Spawned& process : running) process.Kill();
        EXPECT_EQ(DefectsOf(ReadFile(history)), "") << "round " << r;
    }
    const int sideFiles = RemoveSideFiles(folder);
    std::cout << "[ figures ] " << kills << " kills, " << clearerKills << " of the clearer, "
              << looks << " looks at the file, " << sideFiles << " side files left\n";
    if (elsewhere && !HasFailure()) std::remove(history.c_str());
}
