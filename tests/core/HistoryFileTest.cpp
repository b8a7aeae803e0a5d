#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "support/Child.h"
#include "support/FailureOf.h"
#include "support/RefusedOpens.h"
#include "support/TempDir.h"
#include "chat/HistoryFile.h"
#include "platform/Failure.h"
#include "platform/LockedFile.h"

using chat::HistoryChange;
using chat::HistoryFile;
using chat::MainFields;

namespace {

class HistoryFileTest : public testing::Test {
protected:
    HistoryFileTest() { fields.Path = dir.Slash(); }

    std::string Failure(void (HistoryFile::*read)(const MainFields&))
    {
        return FailureOf([&] { (file.*read)(fields); });
    }
    std::string ReadFailure() { return Failure(&HistoryFile::ReadHistory); }
    std::string Append(const std::string& line)
    {
        return FailureOf([&] { file.AppendLine(fields, line); });
    }
    std::string OnDisk() const { return dir.Read("QLX_file.txt"); }
    // Reads the file and returns how the text changed.
    HistoryChange Read()
    {
        const chat::HistoryMark before = file.Mark();
        file.ReadHistory(fields);
        return chat::ChangeBetween(before, file.Mark(), file.Caret());
    }
    // Makes `text` the history text, the way it gets there: read from the file.
    void Shows(const std::string& text)
    {
        dir.Write("QLX_file.txt", text);
        file.ReadHistory(fields);
    }

    TempDir dir;
    MainFields fields;
    HistoryFile file;
};

}  // namespace

TEST_F(HistoryFileTest, ReadsTheFileAsHistoryText)
{
    dir.Write("QLX_file.txt", "a\nb\rc\r\nd");
    const HistoryChange change = Read();
    EXPECT_EQ(file.Text(), "a\r\nb\r\nc\r\nd");
    EXPECT_EQ(change.kind, HistoryChange::Kind::Extended);
    EXPECT_TRUE(change.redraw);

    dir.Write("QLX_file.txt", "");
    file.ReadHistory(fields);
    EXPECT_EQ(file.Text(), "");
}

TEST_F(HistoryFileTest, TellsTheWindowWhetherTheTextGrewChangedOrStayed)
{
    dir.Write("QLX_file.txt", "one\r\n");
    Read();

    HistoryChange change = Read();  // unchanged: only redrawn
    EXPECT_EQ(change.kind, HistoryChange::Kind::None);
    EXPECT_TRUE(change.redraw);

    dir.Write("QLX_file.txt", "one\r\ntwo\r\n");
    change = Read();
    EXPECT_EQ(change.kind, HistoryChange::Kind::Extended);
    EXPECT_EQ(change.keptBytes, 5u);
    EXPECT_EQ(change.caret, HistoryChange::Caret::Start);

    dir.Write("QLX_file.txt", "ONE\r\ntwo\r\n");
    change = Read();
    EXPECT_EQ(file.Text(), "ONE\r\ntwo\r\n");
    EXPECT_EQ(change.kind, HistoryChange::Kind::Replaced);
}

// A NUL byte that a crash or another program left in the file hides nothing: the lines after it
// are in the text, and so is every line added after it.
TEST_F(HistoryFileTest, AFileWithNulShowsAllOfItAndKeepsEveryByte)
{
    const std::string bytes("before\r\n\0after\n", 15);
    dir.Write("QLX_file.txt", bytes);
    file.ReadHistory(fields);
    EXPECT_EQ(file.Text(), std::string("before\r\n\0after\r\n", 16));

    EXPECT_EQ(Append("mine"), "");
    EXPECT_EQ(OnDisk(), bytes + "mine\r\n");
    EXPECT_EQ(file.Text(), std::string("before\r\n\0after\r\nmine\r\n", 22));
    EXPECT_EQ(Read().kind, HistoryChange::Kind::None);
}

TEST_F(HistoryFileTest, AMissingOrUnreachableFileFailsToOpenAndChangesNothing)
{
    Shows("kept");
    std::filesystem::remove(dir.File("QLX_file.txt"));
    EXPECT_EQ(ReadFailure(),
              "Cannot open file \"" + dir.File("QLX_file.txt") + "\". No such file or directory");

    fields.Path = dir.Slash() + "missing/";
    EXPECT_EQ(ReadFailure(), "Cannot open file \"" + dir.File("missing/QLX_file.txt") +
                                 "\". No such file or directory");
    EXPECT_EQ(file.Text(), "kept");
    EXPECT_FALSE(std::filesystem::exists(dir.File("QLX_file.txt")));
}

TEST_F(HistoryFileTest, AFileWrittenByAnotherInstanceFailsOnlyAfterTheWait)
{
    dir.Write("QLX_file.txt", "x");
    const auto writer = platform::LockedFile::OpenForWrite(dir.File("QLX_file.txt"));
    EXPECT_EQ(ReadFailure(),
              "Cannot open file \"" + dir.File("QLX_file.txt") + "\". Device or resource busy");
    EXPECT_EQ(Append("y"),
              "Cannot create file \"" + dir.File("QLX_file.txt") + "\". Device or resource busy");
    EXPECT_EQ(OnDisk(), "x");
}

TEST_F(HistoryFileTest, APathWithoutSeparatorNamesAFileBesideTheFolder)
{
    fields.Path = dir.Slash() + "chat";
    std::filesystem::create_directory(dir.File("chat"));
    EXPECT_EQ(Append("hi"), "");
    EXPECT_EQ(dir.Read("chatQLX_file.txt"), "hi\r\n");
}

TEST_F(HistoryFileTest, AnEmptyPathNamesAFileInTheCurrentFolder)
{
    const auto previous = std::filesystem::current_path();
    std::filesystem::current_path(dir.Path());
    fields.Path = "";
    const std::string failure = Append("hi");
    std::filesystem::current_path(previous);
    EXPECT_EQ(failure, "");
    EXPECT_EQ(OnDisk(), "hi\r\n");
}

TEST_F(HistoryFileTest, AppendGoesOntoTheFilesCurrentContent)
{
    // Another computer wrote since this window last read: its line stays.
    dir.Write("QLX_file.txt", "theirs\r\n");
    EXPECT_EQ(Append("mine"), "");
    EXPECT_EQ(OnDisk(), "theirs\r\nmine\r\n");
    EXPECT_EQ(file.Text(), "theirs\r\nmine\r\n");
    EXPECT_EQ(file.Caret(), HistoryChange::Caret::End);

    // A last line without a break gets one before the new line and none after it.
    dir.Write("QLX_file.txt", "marker");
    EXPECT_EQ(Append("next"), "");
    EXPECT_EQ(OnDisk(), "marker\r\nnext");

    // Lone breaks in the file stay as they are; the text shows CR LF.
    dir.Write("QLX_file.txt", "unix\n");
    EXPECT_EQ(Append("mine"), "");
    EXPECT_EQ(OnDisk(), "unix\nmine\r\n");
    EXPECT_EQ(file.Text(), "unix\r\nmine\r\n");
}

TEST_F(HistoryFileTest, AppendCountsAMissingFileAsEmpty)
{
    EXPECT_EQ(Append("first"), "");
    EXPECT_EQ(OnDisk(), "first\r\n");
}

TEST_F(HistoryFileTest, WriteHistoryReplacesTheWholeFile)
{
    dir.Write("QLX_file.txt", "a long history\r\nof many lines\r\n");
    file.WriteHistory(fields, "marker");
    EXPECT_EQ(OnDisk(), "marker");
}

TEST_F(HistoryFileTest, AFullDiskReportsStreamWriteErrorAndKeepsEveryLine)
{
    const std::string before = std::string(3000, 'x') + "\r\n";
    Shows(before);
    const std::string failure = InChild([&] {
        LimitFileSize(before.size() + 10);
        return FailureOf([&] { file.AppendLine(fields, std::string(100, 'y')); });
    });
    EXPECT_EQ(failure, "Stream write error");
    EXPECT_EQ(OnDisk(), before);  // not even part of the new line is left
}

// A clear whose write fails is reported and has not happened: the old history is put back.
TEST_F(HistoryFileTest, AFullDiskDuringAClearKeepsTheOldHistory)
{
    const std::string before = "one\r\ntwo\r\n";
    dir.Write("QLX_file.txt", before);
    const std::string failure = InChild([&] {
        LimitFileSize(before.size() + 2);
        return FailureOf(
            [&] { file.WriteHistory(fields, "a clear marker longer than the old history"); });
    });
    EXPECT_EQ(failure, "Stream write error");
    EXPECT_EQ(OnDisk(), before);
}

// Another computer holds the file for a moment (an SMB client reports it busy): the read and the
// write wait for it as for a lock, and report it only when it stays held.
TEST_F(HistoryFileTest, AFileHeldElsewhereIsWaitedForThenReported)
{
    dir.Write("QLX_file.txt", "x\r\n");
    {
        RefusedOpens held(dir.File("QLX_file.txt"), ETXTBSY, 2);
        if (!held.Works())
            GTEST_SKIP() << "fanotify cannot refuse opens here (needs root and Linux 6.14)";
        EXPECT_EQ(ReadFailure(), "");
        EXPECT_EQ(held.Refused(), 2);
    }
    {
        RefusedOpens held(dir.File("QLX_file.txt"), ETXTBSY, RefusedOpens::kAlways);
        const std::string name = dir.File("QLX_file.txt");
        EXPECT_EQ(Append("y"), "Cannot create file \"" + name + "\". Text file busy");
        EXPECT_EQ(ReadFailure(), "Cannot open file \"" + name + "\". Text file busy");
    }
    EXPECT_EQ(OnDisk(), "x\r\n");
}

TEST_F(HistoryFileTest, AFolderWithoutRightsFailsWithTheSystemsReason)
{
    if (geteuid() != 0) GTEST_SKIP() << "taking another user's ids needs root";
    dir.Write("QLX_file.txt", "x\r\n");
    chmod(dir.Path().c_str(), 0700);
    const std::string failures = InChild([&] {
        if (!BecomeNobody()) return std::string("cannot drop rights");
        return ReadFailure() + "|" + Append("y");
    });
    const std::string name = dir.File("QLX_file.txt");
    EXPECT_EQ(failures, "Cannot open file \"" + name +
                            "\". Permission denied|Cannot create file \"" + name +
                            "\". Permission denied");
    EXPECT_EQ(OnDisk(), "x\r\n");
}

TEST_F(HistoryFileTest, AHistoryAboveTheCapacityIsRefusedAndTheTextStays)
{
    Shows("kept");
    dir.Write("QLX_file.txt", std::string(chat::kHistoryCapacity + 1, 'z'));
    EXPECT_EQ(ReadFailure(), "Text exceeds memo capacity");
    EXPECT_EQ(file.Text(), "kept");

    dir.Write("QLX_file.txt", std::string(chat::kHistoryCapacity - 2, 'z'));
    EXPECT_EQ(Append("too long"), "Text exceeds memo capacity");
    EXPECT_EQ(std::filesystem::file_size(dir.File("QLX_file.txt")), chat::kHistoryCapacity - 2);
}

// A window that does the file work on a thread of its own: the work leaves the history text as it
// was, so the window may go on reading it; Take then makes the result the history text.
TEST_F(HistoryFileTest, TheFileWorkLeavesTheHistoryTextUntilItIsTaken)
{
    Shows("a\r\n");
    const chat::HistoryMark before = file.Mark();
    dir.Write("QLX_file.txt", "a\r\nb\r\n");

    chat::HistoryReading read;
    file.FetchHistory(fields, read);
    EXPECT_EQ(file.Text(), "a\r\n");
    file.TakeIn(read);
    EXPECT_EQ(file.Text(), "a\r\nb\r\n");
    EXPECT_EQ(chat::ChangeBetween(before, file.Mark(), file.Caret()).kind,
              HistoryChange::Kind::Extended);

    chat::HistoryReading appended;
    file.AppendToFile(fields, "c", appended);
    EXPECT_EQ(OnDisk(), "a\r\nb\r\nc\r\n");
    EXPECT_EQ(file.Text(), "a\r\nb\r\n");
    file.TakeIn(appended);
    EXPECT_EQ(file.Text(), "a\r\nb\r\nc\r\n");
}

// Once the program has given up on a share and said so, a write whose open comes back late does
// not begin; reading goes on.
TEST_F(HistoryFileTest, AfterStopWritingNoWriteBegins)
{
    Shows("a\r\n");
    file.StopWriting();
    const std::string timedOut =
        "Cannot create file \"" + dir.File("QLX_file.txt") + "\". Connection timed out";
    EXPECT_EQ(Append("b"), timedOut);
    try {
        file.WriteHistory(fields, "marker");
        ADD_FAILURE() << "the whole file was written";
    } catch (const platform::Failure& failure) {
        EXPECT_EQ(failure.what(), timedOut);
    }
    EXPECT_EQ(OnDisk(), "a\r\n");
    EXPECT_EQ(file.Text(), "a\r\n");
    EXPECT_EQ(ReadFailure(), "");
}
