// Two windows chatting through a real network share. Run by tests/netshare/run.sh, which starts
// the share and names its folder in KORVEL_NETSHARE_FOLDER (and the server's own folder behind it
// in KORVEL_NETSHARE_SERVER_FOLDER); skipped without it, which run.sh counts as a failure.
#include <gtest/gtest.h>

#include <filesystem>

#include "Files.h"
#include "Participant.h"
#include "TempDir.h"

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

    ASSERT_EQ(anna.Run(&Chat::Clear), "");
    ASSERT_EQ(anna.Run(&Chat::StartSession), "");
    ASSERT_EQ(boris.Run(&Chat::StartSession), "");
    std::string expected = ClearedBy("Anna") + "\r\n" + StartMarker("Anna") + "\r\n" +
                           StartMarker(boris.fields.Name);
    for (int i = 0; i < 25; ++i) {
        const std::string question = "question " + std::to_string(i);
        const std::string answer = "\xEE\xF2\xE2\xE5\xF2 " + std::to_string(i);  // "ответ"
        ASSERT_EQ(anna.Say(question), "");
        ASSERT_EQ(boris.Run(&Chat::Refresh), "");
        ASSERT_TRUE(boris.chat.History().ends_with("Anna:  " + question)) << i;
        ASSERT_EQ(boris.Say(answer), "");
        ASSERT_EQ(anna.Run(&Chat::Refresh), "");
        ASSERT_TRUE(anna.chat.History().ends_with(boris.fields.Name + ":  " + answer)) << i;
        expected += "\r\nAnna:  " + question + "\r\n" + boris.fields.Name + ":  " + answer;
    }
    ASSERT_EQ(boris.Run(&Chat::EndSession), "");
    ASSERT_EQ(anna.Run(&Chat::EndSession), "");
    expected += "\r\n" + EndMarker(boris.fields.Name) + "\r\n" + EndMarker("Anna");

    EXPECT_EQ(ReadFile(folder + "QLX_file.txt"), expected);
    if (const char* server = std::getenv("KORVEL_NETSHARE_SERVER_FOLDER")) {
        EXPECT_EQ(ReadFile(std::string(server) + "/QLX_file.txt"), expected) << "the server's copy";
    }
    std::remove((folder + "QLX_file.txt").c_str());
}
