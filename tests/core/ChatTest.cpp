/*
 * Drives two chat participants, Anna and Boris, against one shared history file and checks both
 * the bytes on disk and each window's own copy of the text. A test sets a participant's fields,
 * runs a Chat step sequence through Run or Say, and compares the returned text, which is empty on
 * success and otherwise the failure message. The two copies can differ: the file changes with
 * every write, while a window sees the other's lines only when it reads again. Expected file
 * contents are spelled out in full, so line breaks and marker order are part of what is checked.
 */
#include <gtest/gtest.h>

#include "support/Child.h"
#include "support/Participant.h"
#include "support/TempDir.h"

using chat::Chat;

namespace {

// Both participants use the same history folder but have separate program folders, so their
// settings files never collide. The folders are declared first, so they are built before the
// participants that take their paths and destroyed after them.
class ChatTest : public testing::Test {
protected:
    // Reads the file on disk; chat.History() is the window's copy, which may lag behind it.
    std::string History() const { return shared.Read("QLX_file.txt"); }

    TempDir shared;
    TempDir programs;
    Participant anna{shared.Slash(), "Anna", programs.Slash() + "anna/"};
    Participant boris{shared.Slash(), "Boris", programs.Slash() + "boris/"};

    void SetUp() override
    {
        std::filesystem::create_directories(programs.Path() / "anna");
        std::filesystem::create_directories(programs.Path() / "boris");
        anna.chat.StartUp([] {});
        boris.chat.StartUp([] {});
    }
};

}  // namespace

TEST_F(ChatTest, TwoWindowsTalkThroughTheFile)
{
    // Clear has to come first, because starting a session fails while the history file does not
    // exist.
    EXPECT_EQ(anna.Run(&Chat::ClearSteps), "");
    EXPECT_EQ(anna.Run(&Chat::StartSessionSteps), "");
    EXPECT_EQ(boris.Run(&Chat::StartSessionSteps), "");
    EXPECT_EQ(anna.Say("hello"), "");
    EXPECT_EQ(boris.Say("hi Anna"), "");
    EXPECT_EQ(anna.Run(&Chat::RefreshSteps), "");
    EXPECT_EQ(boris.Run(&Chat::EndSessionSteps), "");

    // The clear marker is written without a line break, so each later line brings its break in
    // front and the file ends without one.
    const std::string expected = ClearedBy("Anna") + "\r\n" + StartMarker("Anna") + "\r\n" +
                                 StartMarker("Boris") + "\r\n" + "Anna:  hello\r\n" +
                                 "Boris:  hi Anna\r\n" + EndMarker("Boris");
    EXPECT_EQ(History(), expected);
    // Anna refreshed before Boris ended his session, so her copy stops at his message and lacks
    // his end marker.
    EXPECT_EQ(anna.chat.History(), ClearedBy("Anna") + "\r\n" + StartMarker("Anna") + "\r\n" +
                                       StartMarker("Boris") + "\r\n" + "Anna:  hello\r\n" +
                                       "Boris:  hi Anna");
    EXPECT_EQ(boris.chat.History(), expected);
    EXPECT_EQ(anna.fields.Edit, "hello");  // the window empties its input line, not the chat
}

TEST_F(ChatTest, StartUpTouchesNoHistoryAndAsksForTheFirstRunMessage)
{
    int firstRunMessages = 0;
    // SetUp has already run StartUp once; the timer is switched on by hand so that the check below
    // can show StartUp switching it off.
    anna.fields.Timer1.enabled = true;
    anna.chat.StartUp([&] { ++firstRunMessages; });
    EXPECT_EQ(firstRunMessages, 1);
    EXPECT_FALSE(anna.fields.Timer1.enabled);
    EXPECT_EQ(anna.fields.Path, shared.Slash());  // the fixture's; a first run keeps what is there
    EXPECT_FALSE(std::filesystem::exists(shared.File("QLX_file.txt")));
    EXPECT_TRUE(anna.settings.SettingsList.has_value());
}

TEST_F(ChatTest, ANewHistoryStartsWithClear)
{
    EXPECT_EQ(anna.Run(&Chat::StartSessionSteps), "Cannot open file \"" +
                                                      shared.File("QLX_file.txt") +
                                                      "\". No such file or directory");
    EXPECT_FALSE(anna.fields.Timer1.enabled);

    EXPECT_EQ(anna.Run(&Chat::ClearSteps), "");
    EXPECT_EQ(History(), ClearedBy("Anna"));
    EXPECT_FALSE(anna.fields.Timer1.enabled);  // clear does not start a session
    EXPECT_EQ(anna.Run(&Chat::StartSessionSteps), "");
    EXPECT_TRUE(anna.fields.Timer1.Ticks());
    EXPECT_EQ(anna.fields.Timer1.interval, 250);
}

TEST_F(ChatTest, StartSessionTakesThePeriodFromEdit1)
{
    anna.Run(&Chat::ClearSteps);
    struct Row {
        std::string edit1;
        std::int32_t interval;
        bool ticks;
    };
    // A dollar sign marks hexadecimal: $FA is 15 * 16 + 10 = 250. Leading spaces are accepted.
    // Zero and negative periods are taken over as the interval and the start succeeds, but the
    // timer does not tick.
    const Row rows[] = {
        {"$FA", 250, true}, {"  1000", 1000, true}, {"0", 0, false}, {"-5", -5, false}};
    for (const Row& row : rows) {
        anna.fields.Edit1 = row.edit1;
        EXPECT_EQ(anna.Run(&Chat::StartSessionSteps), "") << row.edit1;
        EXPECT_EQ(anna.fields.Timer1.interval, row.interval);
        EXPECT_EQ(anna.fields.Timer1.Ticks(), row.ticks) << row.edit1;
    }
    // Every start, even one with no ticks, added its marker and saved the settings.
    std::string expected = ClearedBy("Anna");
    // The 4 is the number of rows above and must change with them. The settings file holds only
    // the last row's -5, since each start replaces it, while markers add up in the history.
    for (int i = 0; i < 4; ++i) expected += "\r\n" + StartMarker("Anna");
    EXPECT_EQ(History(), expected);  // after a clear marker no line ends with a break
    EXPECT_EQ(programs.Read("anna/QLX_Settings.dat"), shared.Slash() + "\r\nAnna\r\n-5\r\n");
}

TEST_F(ChatTest, ABadPeriodStopsStartSessionAfterTheRead)
{
    boris.Run(&Chat::ClearSteps);
    // A trailing space is refused although leading ones are accepted. The checks below pin the
    // order: the history is read, then the period is parsed, and only then are the marker and the
    // settings written.
    anna.fields.Edit1 = "250 ";
    EXPECT_EQ(anna.Run(&Chat::StartSessionSteps), "'250 ' is not a valid integer value");
    EXPECT_EQ(anna.chat.History(), ClearedBy("Boris"));  // the read happened
    EXPECT_FALSE(anna.fields.Timer1.enabled);
    EXPECT_EQ(History(), ClearedBy("Boris"));  // nothing written
    EXPECT_FALSE(std::filesystem::exists(programs.File("anna/QLX_Settings.dat")));
}

TEST_F(ChatTest, AnEmptyMessageStillSendsTheName)
{
    EXPECT_EQ(anna.Say(""), "");
    anna.fields.Name = "";
    EXPECT_EQ(anna.Say("who?"), "");
    // With no clear before it, the first send creates the file and each line ends with its own
    // break, unlike lines added after a clear marker.
    EXPECT_EQ(History(), "Anna:  \r\n:  who?\r\n");
}

TEST_F(ChatTest, AFailedSendKeepsTheTypedTextAndTheHistory)
{
    anna.Run(&Chat::ClearSteps);
    // The folder does not exist, so the file cannot be created there; the window's copy must not
    // gain the unsent line.
    anna.fields.Path = shared.Slash() + "gone/";
    EXPECT_EQ(anna.Say("important"), "Cannot create file \"" + shared.File("gone/QLX_file.txt") +
                                         "\". No such file or directory");
    EXPECT_EQ(anna.fields.Edit, "important");
    EXPECT_EQ(anna.chat.History(), ClearedBy("Anna"));
}

TEST_F(ChatTest, AClearDuringASessionLeavesTheNextTickNothingToChange)
{
    anna.Run(&Chat::ClearSteps);
    anna.Run(&Chat::StartSessionSteps);
    anna.Say("old news");
    EXPECT_EQ(anna.Run(&Chat::ClearSteps), "");
    EXPECT_EQ(History(), ClearedBy("Anna"));
    // The mark is taken after the clear and before the refresh, so that only what the refresh
    // itself does is measured.
    const chat::HistoryMark cleared = anna.chat.Mark();
    EXPECT_EQ(anna.Run(&Chat::RefreshSteps), "");
    EXPECT_EQ(anna.chat.ChangeSince(cleared).kind, chat::HistoryChange::Kind::None);
}

TEST_F(ChatTest, AFailedClearLeavesTheWindowAsItWas)
{
    anna.Run(&Chat::ClearSteps);
    anna.Say("still here");
    anna.fields.Path = shared.Slash() + "gone/";
    EXPECT_NE(anna.Run(&Chat::ClearSteps), "");
    EXPECT_EQ(anna.chat.History(), ClearedBy("Anna") + "\r\nAnna:  still here");
}

TEST_F(ChatTest, EndOfSessionWithoutASessionStillWritesItsMarker)
{
    EXPECT_EQ(anna.Run(&Chat::EndSessionSteps), "");
    // The file starts out empty here, so the marker is followed by a break; in a history begun by
    // a clear, the break precedes it.
    EXPECT_EQ(History(), EndMarker("Anna") + "\r\n");
    EXPECT_EQ(programs.Read("anna/QLX_Settings.dat"), shared.Slash() + "\r\nAnna\r\n250\r\n");
    // StartUp filled the list; ending the session lets it go after saving.
    EXPECT_FALSE(anna.settings.SettingsList.has_value());
}

TEST_F(ChatTest, AFullDiskDuringEndOfSessionKeepsEveryLine)
{
    anna.Run(&Chat::ClearSteps);
    // The long line puts the limit above 2000 bytes, so the short settings file still fits and the
    // history's failure is the only one reported.
    anna.Say(std::string(2000, 'a'));
    const std::string before = History();
    const std::string failure = InChild([&] {
        // Leaves room for 20 more bytes, too few for the end marker, so the write fails partway;
        // the history must still come out exactly as before. The limit is set inside the child so
        // that it does not bind the later tests.
        LimitFileSize(before.size() + 20);
        return anna.Run(&Chat::EndSessionSteps);
    });
    EXPECT_EQ(failure, "Stream write error");
    EXPECT_EQ(History(), before);
}

// The window closes after end of session whatever happens, so the settings are saved even when
// the history cannot be reached, and both failures are told, the history's first.
TEST_F(ChatTest, EndOfSessionSavesTheSettingsWhenTheHistoryIsUnreachable)
{
    const std::string unreachable = shared.Slash() + "gone/";
    anna.fields.Path = unreachable;
    anna.fields.Name = "Anna K";
    const std::string historyFailure = "Cannot create file \"" + shared.File("gone/QLX_file.txt") +
                                       "\". No such file or directory";
    EXPECT_EQ(anna.Run(&Chat::EndSessionSteps), historyFailure);
    EXPECT_EQ(programs.Read("anna/QLX_Settings.dat"), unreachable + "\r\nAnna K\r\n250\r\n");

    // And when the settings cannot be saved either, one failure carries both messages.
    std::filesystem::remove(programs.File("anna/QLX_Settings.dat"));
    // A directory takes the settings file's name, which is why the file saved above is removed
    // first; the entry inside keeps the directory from being empty.
    std::filesystem::create_directories(programs.File("anna/QLX_Settings.dat/in the way"));
    const std::string settingsFailure =
        "Cannot create file \"" + programs.File("anna/QLX_Settings.dat") + "\". Is a directory";
    EXPECT_EQ(anna.Run(&Chat::EndSessionSteps), historyFailure + ".\n" + settingsFailure);
}
