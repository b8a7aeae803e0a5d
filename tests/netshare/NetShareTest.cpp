// Two windows chatting through a real network share. Run by tests/netshare/run.sh, which starts
// the share and names its folder in KORVEL_NETSHARE_FOLDER (and the server's own folder behind it
// in KORVEL_NETSHARE_SERVER_FOLDER); skipped without it, which run.sh counts as a failure.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "support/Files.h"
#include "support/Participant.h"
#include "support/TempDir.h"

using chat::Chat;

TEST(NetShare, TwoWindowsChatThroughTheShare)
{
    const char* share = std::getenv("KORVEL_NETSHARE_FOLDER");
    if (share == nullptr) GTEST_SKIP() << "needs a share: tests/netshare/run.sh starts one";
    const std::string folder = std::string(share) + "/";
    std::remove((folder + "QLX_file.txt").c_str());

    TempDir programs;
    std::filesystem::create_directories(programs.Path() / "anna");
    std::filesystem::create_directories(programs.Path() / "boris");
    Participant anna(folder, "Anna", programs.Slash() + "anna/");
    Participant boris(folder, "\xC1\xEE\xF0\xE8\xF1", programs.Slash() + "boris/");  // "Борис"
    anna.chat.StartUp([] {});
    boris.chat.StartUp([] {});

    ASSERT_EQ(anna.Run(&Chat::ClearSteps), "");
    ASSERT_EQ(anna.Run(&Chat::StartSessionSteps), "");
    ASSERT_EQ(boris.Run(&Chat::StartSessionSteps), "");
    std::string expected =
        ClearedBy("Anna") + "\r\n" + StartMarker("Anna") + "\r\n" + StartMarker(boris.fields.Name);
    for (int i = 0; i < 25; ++i) {
        const std::string question = "question " + std::to_string(i);
        const std::string answer = "\xEE\xF2\xE2\xE5\xF2 " + std::to_string(i);  // "ответ"
        ASSERT_EQ(anna.Say(question), "");
        ASSERT_EQ(boris.Run(&Chat::RefreshSteps), "");
        ASSERT_TRUE(boris.chat.History().ends_with("Anna:  " + question)) << i;
        ASSERT_EQ(boris.Say(answer), "");
        ASSERT_EQ(anna.Run(&Chat::RefreshSteps), "");
        ASSERT_TRUE(anna.chat.History().ends_with(boris.fields.Name + ":  " + answer)) << i;
        expected += "\r\nAnna:  " + question + "\r\n" + boris.fields.Name + ":  " + answer;
    }
    ASSERT_EQ(boris.Run(&Chat::EndSessionSteps), "");
    ASSERT_EQ(anna.Run(&Chat::EndSessionSteps), "");
    expected += "\r\n" + EndMarker(boris.fields.Name) + "\r\n" + EndMarker("Anna");

    EXPECT_EQ(ReadFile(folder + "QLX_file.txt"), expected);
    if (const char* server = std::getenv("KORVEL_NETSHARE_SERVER_FOLDER")) {
        EXPECT_EQ(ReadFile(std::string(server) + "/QLX_file.txt"), expected) << "the server's copy";
    }
    std::remove((folder + "QLX_file.txt").c_str());
}

// The server stops in the middle of the chat and comes back (tests/kernelshares/guest.sh stops and
// starts it through the commands in KORVEL_SERVER_STOP and KORVEL_SERVER_START): the send made
// while it is gone fails as stated once, keeps its text, and the same send once the server is back
// succeeds by itself and puts the line in the file once.
TEST(KernelShare, ASendWhileTheServerIsGoneFailsOnceAndGoesThroughLater)
{
    const char* share = std::getenv("KORVEL_NETSHARE_FOLDER");
    const char* stop = std::getenv("KORVEL_SERVER_STOP");
    const char* start = std::getenv("KORVEL_SERVER_START");
    if (!share || !stop || !start) GTEST_SKIP() << "needs a share and its server's commands";
    const std::string folder = std::string(share) + "/";
    TempDir program;
    Participant anna(folder, "Anna", program.Slash());
    anna.chat.StartUp([] {});
    ASSERT_EQ(anna.Run(&Chat::ClearSteps), "");
    ASSERT_EQ(anna.Say("before"), "");

    ASSERT_EQ(std::system(stop), 0);
    const std::string failure = anna.Say("while gone");
    EXPECT_NE(failure, "");
    std::printf("[ figures ] a send while the server is gone: %s\n", failure.c_str());
    EXPECT_EQ(anna.fields.Edit, "while gone");
    ASSERT_EQ(std::system(start), 0);

    // The client reconnects by itself; a send tried before it has may still fail as busy or
    // unreachable, and is repeated as a user would.
    std::string again = anna.Run(&Chat::SendSteps);
    for (int tries = 0; !again.empty() && tries < 60; ++tries) {
        std::this_thread::sleep_for(std::chrono::seconds(1));
        again = anna.Run(&Chat::SendSteps);
    }
    EXPECT_EQ(again, "");
    EXPECT_EQ(ReadFile(folder + "QLX_file.txt"),
              ClearedBy("Anna") + "\r\nAnna:  before\r\nAnna:  while gone");
}

// A share mounted read-only (KORVEL_READONLY_FOLDER) refuses every write as stated.
TEST(KernelShare, AReadOnlyShareRefusesWritesAsStated)
{
    const char* readOnly = std::getenv("KORVEL_READONLY_FOLDER");
    if (!readOnly) GTEST_SKIP() << "needs a read-only mount of a share";
    TempDir program;
    Participant anna(std::string(readOnly) + "/", "Anna", program.Slash());
    anna.chat.StartUp([] {});
    const std::string refused =
        "Cannot create file \"" + std::string(readOnly) + "/QLX_file.txt\". Read-only file system";
    EXPECT_EQ(anna.Say("hello"), refused);
    EXPECT_EQ(anna.Run(&Chat::ClearSteps), refused);
    EXPECT_EQ(anna.fields.Edit, "hello");
}
