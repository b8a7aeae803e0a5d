// Two Korvel senders, each a process of its own, and a peer that rewrites the whole file without
// a lock (tests/peer) add 1,000 lines in all to one history file while two windows refresh it:
// on the fault file system's mount, with no fault set (a network client without a cache), and
// in a plain local folder.
//
// What Korvel answers for: the file never holds a NUL byte or a torn line, nor any line twice;
// every Korvel line in it was reported sent, and each writer's lines keep their order; the lines
// from before and every line of the peer stay; and after the last tick each window shows exactly
// what the file holds. What it cannot answer for: a line sent between the peer's read and its
// rewrite is gone with that rewrite. The test counts those lines and prints the count.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <cstdio>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "FaultFs.h"
#include "Files.h"
#include "HistoryLines.h"
#include "Participant.h"
#include "Spawned.h"
#include "TempDir.h"

namespace {

constexpr int kSenderLines = 400;  // each of two
constexpr int kPeerLines = 200;
const std::string kSenders[] = {"s0", "s1"};
// Lines from before the race, each longer than a sender's line: a sender's line that lands in the
// moment between the peer's emptying of the file and its rewrite is then covered whole by the
// rewrite, never left half visible after it.
const std::string kEarlier = "seed:  0\r\nseed:  1\r\nseed:  2\r\n";

enum class Place { FaultMount, LocalFolder };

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

class Race : public ::testing::TestWithParam<Place> {
protected:
    void SetUp() override
    {
        if (GetParam() == Place::LocalFolder) {
            folder = scratch.Slash() + "chat/";
            server = folder;
        } else {
            if (const std::string why = faultfs::FaultFs::Unavailable(); !why.empty()) GTEST_SKIP() << why;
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
    for (Participant* window : windows) ASSERT_EQ(window->Run(&chat::Chat::Refresh), "");

    std::vector<std::unique_ptr<Spawned>> senders;
    for (const std::string& name : kSenders)
        senders.push_back(std::make_unique<Spawned>(
            std::vector<std::string>{HISTORY_WRITER, folder, name, std::to_string(kSenderLines), "send"},
            scratch.File(name + ".out")));
    Spawned peer({UNLOCKED_PEER, folder + "QLX_file.txt", "peer:  ", std::to_string(kPeerLines)},
                 scratch.File("peer.out"));

    // The windows tick for as long as anyone writes, then once more.
    int failedTicks = 0;
    const auto tick = [&] {
        for (Participant* window : windows) {
            const std::string failure = window->Run(&chat::Chat::Refresh);
            if (!failure.empty()) ADD_FAILURE() << window->fields.Name << ": " << failure;
            failedTicks += !failure.empty();
        }
    };
    const auto allEnded = [&] {
        bool ended = peer.Ended();
        for (auto& sender : senders) ended = sender->Ended() && ended;
        return ended;
    };
    while (!allEnded()) tick();
    tick();

    const std::string file = ReadFile(server + "QLX_file.txt");
    EXPECT_EQ(file.find('\0'), std::string::npos) << "a NUL byte in the file";
    const SentLines found = ParseSentLines(file);
    for (const std::string& defect : found.defects) ADD_FAILURE() << defect;
    for (const Participant* window : windows)
        EXPECT_EQ(window->chat.History(), file) << window->fields.Name << " does not show the file";

    const auto inFile = [&](const std::string& writer) {
        const auto lines = found.bySender.find(writer);
        return lines == found.bySender.end() ? std::vector<int>() : lines->second;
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
        EXPECT_EQ(senders[s]->ExitCode(), 0) << name << " reported a failure";
        const std::vector<int> sent = Numbers(senders[s]->Output());
        const std::vector<int> there = inFile(name);
        EXPECT_TRUE(Increasing(there)) << name << "'s lines out of order or twice";
        const std::set<int> sentSet(sent.begin(), sent.end());
        for (int number : there)
            EXPECT_TRUE(sentSet.count(number)) << name << ":  " << number << " was never reported sent";
        reported += static_cast<int>(sent.size());
        kept += static_cast<int>(there.size());
    }
    const int dropped = reported - kept;
    std::printf("[ race %s ] Korvel lines reported sent: %d, in the file: %d, dropped by the "
                "peer's whole-file rewrites: %d; peer lines %zu/%d; failed ticks %d\n",
                GetParam() == Place::FaultMount ? "on the fault mount" : "in a local folder",
                reported, kept, dropped, inFile("peer").size(), kPeerLines, failedTicks);
    RecordProperty("dropped_lines", dropped);
}

INSTANTIATE_TEST_SUITE_P(Places, Race, ::testing::Values(Place::FaultMount, Place::LocalFolder),
                         [](const ::testing::TestParamInfo<Place>& info) {
                             return info.param == Place::FaultMount ? "FaultMount" : "LocalFolder";
                         });

} // namespace
