// Two Korvel senders, each a process of its own, and a peer that rewrites the whole file without
// a lock (tests/peer) add 1,000 lines in all to one history file while two windows refresh it:
// on the fault file system's mount, with no fault set (a network client without a cache), and
// in a plain local folder.
//
// What Korvel answers for: the file never holds a NUL byte, a torn line or any line twice; every
// Korvel line in it was reported sent, and each writer's lines keep their order; the lines from
// before and every line of the peer stay; and after the last tick each window shows exactly what
// the file holds. What it cannot answer for, since the peer takes no lock: a line sent between
// the peer's read and its rewrite is gone with that rewrite; a line appended while the peer's
// rewrite is still under way can have its start written over by the rest of that rewrite, which
// leaves the line's tail on a line of its own; and a sender that read the file while the peer was
// still writing it puts its line break by the text it read, not the text the peer finished, which
// leaves a blank line or a line that runs on into the next writer's (and the peer, reading that,
// carries it on). The test counts all of these and prints the counts.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "faultfs/FaultFs.h"
#include "support/Files.h"
#include "support/Participant.h"
#include "support/Spawned.h"
#include "support/TempDir.h"

namespace {

constexpr int kSenderLines = 400;  // each of two
constexpr int kPeerLines = 200;
const std::string kSenders[] = {"s0", "s1"};
// Lines from before the race, together longer than a sender's line: a sender's line that lands
// in the moment between the peer's emptying of the file and its rewrite is then covered whole by
// the rewrite.
const std::string kEarlier = "seed:  0\r\nseed:  1\r\nseed:  2\r\n";

enum class Place { FaultMount, LocalFolder };

const char* NameOf(Place place)
{
    return place == Place::FaultMount ? "FaultMount" : "LocalFolder";
}
void PrintTo(Place place, std::ostream* out) { *out << NameOf(place); }

std::vector<int> Numbers(const std::vector<std::string>& printed)
{
    std::vector<int> numbers;
    for (const std::string& line : printed) numbers.push_back(std::stoi(line));
    return numbers;
}

bool Increasing(const std::vector<int>& numbers)
{
    return std::adjacent_find(numbers.begin(), numbers.end(),
                              [](int a, int b) { return a >= b; }) == numbers.end();
}

// The history file as the race left it, line by line.
struct RaceFile {
    std::map<std::string, std::vector<int>> lines;  // whole lines by writer, in file order
    int tails = 0;                     // tails of senders' lines whose start the peer wrote over
    int blank = 0;                     // empty lines: a break put by a text read half-written
    int runOn = 0;                     // breaks missing: between two lines, or after the last
    std::vector<std::string> defects;  // anything else: torn, blank or glued lines, lone breaks
};

RaceFile ReadRaceFile(const std::string& file)
{
    // Every proper tail of every line a sender may have written.
    std::set<std::string> tails;
    for (const std::string& sender : kSenders)
        for (int i = 0; i < kSenderLines; ++i) {
            const std::string line = sender + ":  " + std::to_string(i);
            for (std::size_t cut = 1; cut < line.size(); ++cut) tails.insert(line.substr(cut));
        }
    const std::set<std::string> writers = {"seed", "peer", kSenders[0], kSenders[1]};

    // "<writer>:  <number>" as a whole line, or nothing.
    const auto whole = [&](const std::string& line) -> std::optional<std::pair<std::string, int>> {
        const std::size_t colon = line.find(":  ");
        if (colon == std::string::npos || !writers.count(line.substr(0, colon)))
            return std::nullopt;
        const std::string number = line.substr(colon + 3);
        if (number.empty() || number.size() > 9 ||
            number.find_first_not_of("0123456789") != std::string::npos)
            return std::nullopt;
        return std::make_pair(line.substr(0, colon), std::stoi(number));
    };

    RaceFile result;
    std::size_t start = 0;
    while (start < file.size()) {
        std::size_t end = file.find("\r\n", start);
        if (end == std::string::npos) {
            ++result.runOn;  // the last line has no break after it
            end = file.size();
        }
        const std::string line = file.substr(start, end - start);
        start = end + 2;
        if (const auto found = whole(line)) {
            result.lines[found->first].push_back(found->second);
            continue;
        }
        if (line.empty()) {
            ++result.blank;
            continue;
        }
        if (tails.count(line)) {
            ++result.tails;
            continue;
        }
        // Two whole lines run together: split where the second writer's name begins.
        bool ranOn = false;
        for (const std::string& writer : writers) {
            const std::size_t at = line.find(writer + ":  ", 1);
            if (at == std::string::npos) continue;
            const auto first = whole(line.substr(0, at));
            const auto second = whole(line.substr(at));
            if (!first || !second) continue;
            result.lines[first->first].push_back(first->second);
            result.lines[second->first].push_back(second->second);
            ++result.runOn;
            ranOn = true;
            break;
        }
        if (!ranOn) result.defects.push_back("a torn line: \"" + line + "\"");
    }
    return result;
}

class Race : public ::testing::TestWithParam<Place> {
protected:
    void SetUp() override
    {
        if (GetParam() == Place::LocalFolder) {
            folder = scratch.Slash() + "chat/";
            server = folder;
        } else {
            if (const std::string why = faultfs::FaultFs::Unavailable(); !why.empty())
                GTEST_SKIP() << why;
            fs.emplace();
            folder = fs->MountSlash();
            server = fs->Real().string() + "/";
        }
        std::filesystem::create_directories(folder);
        std::filesystem::create_directories(scratch.Path() / "programs");
        scratch.Write("seed", kEarlier);
        std::filesystem::copy_file(scratch.File("seed"), server + "QLX_file.txt");
    }

    TempDir scratch;  // the writers' output, the windows' program folders
    std::optional<faultfs::FaultFs> fs;
    std::string folder;  // where everyone works
    std::string server;  // the same folder as the server has it
};

TEST_P(Race, NoNulNoTornLineAndEveryWindowShowsTheFile)
{
    Participant w0(folder, "w0", scratch.Slash() + "programs/");
    Participant w1(folder, "w1", scratch.Slash() + "programs/");
    Participant* const windows[] = {&w0, &w1};
    for (Participant* window : windows) ASSERT_EQ(window->Run(&chat::Chat::RefreshSteps), "");

    std::vector<std::unique_ptr<Spawned>> senders;
    for (const std::string& name : kSenders)
        senders.push_back(std::make_unique<Spawned>(
            std::vector<std::string>{HISTORY_WRITER, folder, name, std::to_string(kSenderLines),
                                     "send"},
            scratch.File(name + ".out")));
    Spawned peer({UNLOCKED_PEER, folder + "QLX_file.txt", "peer:  ", std::to_string(kPeerLines)},
                 scratch.File("peer.out"));

    // The windows tick for as long as anyone writes. A tick or a send may find the file held
    // longer than the wait on a busy machine: that is reported, not silent, and is only counted.
    int failedTicks = 0;
    const auto tick = [&] {
        bool allShown = true;
        for (Participant* window : windows) {
            const bool shown = window->Run(&chat::Chat::RefreshSteps).empty();
            failedTicks += !shown;
            allShown = allShown && shown;
        }
        return allShown;
    };
    const auto allEnded = [&] {
        bool ended = peer.Ended();
        for (auto& sender : senders) ended = sender->Ended() && ended;
        return ended;
    };
    while (!allEnded()) tick();
    // The last tick: one that reaches the file in every window.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!tick())
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the windows cannot read";

    const std::string file = ReadFile(server + "QLX_file.txt");
    EXPECT_EQ(file.find('\0'), std::string::npos) << "a NUL byte in the file";
    const RaceFile found = ReadRaceFile(file);
    for (const std::string& defect : found.defects) ADD_FAILURE() << defect;
    for (const Participant* window : windows)
        EXPECT_EQ(window->chat.History(), file) << window->fields.Name << " does not show the file";

    const auto inFile = [&](const std::string& writer) {
        const auto lines = found.lines.find(writer);
        return lines == found.lines.end() ? std::vector<int>() : lines->second;
    };
    EXPECT_EQ(inFile("seed"), (std::vector<int>{0, 1, 2})) << "lines from before lost";
    EXPECT_EQ(peer.ExitCode(), 0);
    const std::vector<int> peerSent = Numbers(peer.Output());
    EXPECT_EQ(peerSent.size(), static_cast<std::size_t>(kPeerLines));
    EXPECT_EQ(inFile("peer"), peerSent) << "a peer's line lost, or out of order";

    int reported = 0;
    int kept = 0;
    for (std::size_t s = 0; s < senders.size(); ++s) {
        const std::string& name = kSenders[s];
        const std::vector<int> sent = Numbers(senders[s]->Output());
        EXPECT_FALSE(sent.empty()) << name << " sent nothing";
        const std::vector<int> there = inFile(name);
        EXPECT_TRUE(Increasing(there)) << name << "'s lines out of order or twice";
        const std::set<int> sentSet(sent.begin(), sent.end());
        for (int number : there)
            EXPECT_TRUE(sentSet.count(number))
                << name << ":  " << number << " was never reported sent";
        reported += static_cast<int>(sent.size());
        kept += static_cast<int>(there.size());
    }
    const int dropped = reported - kept;
    std::printf(
        "[ race %s ] lines Korvel reported sent: %d (of %d), in the file: %d; dropped by the "
        "peer's rewrites: %d, of them left as a tail: %d; peer's lines kept: %zu of %d; "
        "blank lines: %d; lines run together: %d; failed ticks: %d\n",
        GetParam() == Place::FaultMount ? "on the fault mount" : "in a local folder", reported,
        2 * kSenderLines, kept, dropped, found.tails, inFile("peer").size(), kPeerLines,
        found.blank, found.runOn, failedTicks);
    RecordProperty("dropped_lines", dropped);
    RecordProperty("tails", found.tails);
}

INSTANTIATE_TEST_SUITE_P(Places, Race, ::testing::Values(Place::FaultMount, Place::LocalFolder),
                         [](const ::testing::TestParamInfo<Place>& param) {
                             return NameOf(param.param);
                         });

}  // namespace
