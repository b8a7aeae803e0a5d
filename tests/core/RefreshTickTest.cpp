// Refresh ticks read only the last bytes they knew and what follows, falling back to the whole
// file when those bytes, the size or the file itself changed, or when the open finds the same
// size with other times; sampled blocks catch the rest within a round of the file-> Whatever the
// file went through, lone line breaks or not, the text must show it exactly: at once when the
// tick can tell, within the round of the sampled checks when it cannot.
#include <optional>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "HistoryTexts.h"
#include "support/RefusedOpens.h"
#include "support/TempDir.h"
#include "chat/HistoryFile.h"
#include "platform/Failure.h"
#include "platform/LockedFile.h"

using chat::HistoryChange;
using chat::HistoryFile;
using chat::MainFields;
using Kind = chat::HistoryChange::Kind;
using Clock = std::chrono::steady_clock;

namespace {

class RefreshTickTest : public testing::Test {
protected:
    RefreshTickTest() { Reset(); }

    void Reset()
    {
        fields = MainFields{};
        fields.Path = dir.Slash();
        file.emplace();
        now = Clock::time_point{} + std::chrono::hours(1);
        file->SetTickClock([this] { return now; });
    }

    // A tick at the default period: the clock moves on by it first.
    HistoryChange Tick()
    {
        now += kPeriod;
        const chat::HistoryMark before = file->Mark();
        chat::HistoryReading result;
        file->FetchTick(fields, result);
        file->TakeIn(result);
        return chat::ChangeBetween(before, file->Mark(), file->Caret());
    }

    // Ticks until the text shows `bytes`, for no longer than the sampled checks take to go round
    // the file, after a write was seen or (`quiet`) when none was; the change of the tick that
    // showed it.
    HistoryChange TickUntilShown(const std::string& bytes, bool quiet = false)
    {
        const auto round =
            (quiet ? chat::QuietSampleRound(bytes.size()) : chat::SampleRound(bytes.size())) +
            chat::kQuietTicksFor + 2 * kPeriod;
        HistoryChange change;
        for (Clock::duration ticked{}; ticked <= round; ticked += kPeriod) {
            change = Tick();
            if (file->Text() == Shown(bytes)) return change;
        }
        ADD_FAILURE() << "not shown within the round of the sampled checks";
        return change;
    }

    // Puts `bytes` in the file's place as another file, as a peer that saves a copy and renames
    // it over the history does.
    void RenameOver(const std::string& bytes)
    {
        dir.Write("other.txt", bytes);
        std::filesystem::rename(dir.File("other.txt"), dir.File("QLX_file.txt"));
    }

    struct timespec ModifiedTime() const
    {
        struct stat info = {};
        ::stat(dir.File("QLX_file.txt").c_str(), &info);
        return info.st_mtim;
    }
    void SetModifiedTime(struct timespec time) const
    {
        const struct timespec times[2] = {time, time};
        ::utimensat(AT_FDCWD, dir.File("QLX_file.txt").c_str(), times, 0);
    }

    static constexpr std::chrono::milliseconds kPeriod{250};
    TempDir dir;
    MainFields fields;
    std::optional<HistoryFile> file{std::in_place};  // made afresh for each case
    Clock::time_point now;
};

// About 20 KB: its early lines lie well before the last bytes a tick reads again.
const std::string base = Lines(800);
const std::string lf = Lines(800, "\n");
const std::string cr = Lines(800, "\r");
const std::string nul("\0", 1);

std::string WithLine(std::string text, std::size_t at, char byte)
{
    text[at] = byte;
    return text;
}

}  // namespace

TEST_F(RefreshTickTest, EveryChangeShowsAtOnceOrWithinTheRoundOfTheSampledChecks)
{
    // In place: written over, the modification time as the write left it, set later (a rewrite
    // that the times show), or put back as it was (only the change time tells then, when the
    // clock moved on at all). A write seen by the size, the times or new bytes has the sampled
    // checks go a round at their faster rate; with nothing seen, only the quiet rate is owed.
    enum class How { InPlace, NewTime, TimeKept, Rename };
    enum class Seen { AtOnce, WithinRound, WithinQuietRound };
    struct Step {
        std::string bytes;
        How how;
        Seen seen;
        Kind change;
    };
    struct Row {
        const char* what;
        std::string first;
        std::vector<Step> steps;
    };
    const std::size_t end = base.size();
    const Row rows[] = {
        {"unchanged", base, {{base, How::InPlace, Seen::AtOnce, Kind::None}}},
        {"unchanged, lone LFs", lf, {{lf, How::InPlace, Seen::AtOnce, Kind::None}}},
        {"a line appended",
         base,
         {{base + "next\r\n", How::InPlace, Seen::AtOnce, Kind::Extended}}},
        {"lines appended tick after tick",
         base,
         {{base + "a\r\n", How::InPlace, Seen::AtOnce, Kind::Extended},
          {base + "a\r\nb\r\n", How::InPlace, Seen::AtOnce, Kind::Extended}}},
        {"a NUL added", base, {{base + nul + "x", How::InPlace, Seen::AtOnce, Kind::Extended}}},
        {"a tail with a lone LF first",
         base,
         {{base + "\nnext", How::InPlace, Seen::AtOnce, Kind::Extended}}},
        {"a lone CR at the end of a read, then its LF alone, then more",
         base,
         {{base + "a\r", How::InPlace, Seen::AtOnce, Kind::Extended},
          {base + "a\r\n", How::InPlace, Seen::AtOnce, Kind::None},
          {base + "a\r\nb", How::InPlace, Seen::AtOnce, Kind::Extended},
          {base + "a\r\nb\nc", How::InPlace, Seen::AtOnce, Kind::Extended}}},
        {"a CR LF split across two ticks, a lone CR after it",
         lf,
         {{lf + "a\r", How::InPlace, Seen::AtOnce, Kind::Extended},
          {lf + "a\r\nb\r", How::InPlace, Seen::AtOnce, Kind::Extended},
          {lf + "a\r\nb\r\r", How::InPlace, Seen::AtOnce, Kind::Extended}}},
        {"lone LFs throughout, grown tick after tick",
         lf,
         {{Lines(801, "\n"), How::InPlace, Seen::AtOnce, Kind::Extended},
          {Lines(802, "\n"), How::InPlace, Seen::AtOnce, Kind::Extended}}},
        {"lone CRs throughout, grown",
         cr,
         {{Lines(801, "\r"), How::InPlace, Seen::AtOnce, Kind::Extended}}},
        {"a lone LF early on, then lines appended",
         WithLine(base, 21, '\n'),
         {{WithLine(base, 21, '\n') + "next\r\n", How::InPlace, Seen::AtOnce, Kind::Extended}}},
        {"the same size, the last line changed",
         base,
         {{WithLine(base, end - 3, 'X'), How::InPlace, Seen::AtOnce, Kind::Replaced}}},
        {"lone LFs, the same size, the last line changed",
         lf,
         {{WithLine(lf, lf.size() - 3, 'X'), How::InPlace, Seen::AtOnce, Kind::Replaced}}},
        {"the same size, an early line changed, a new modification time",
         base,
         {{WithLine(base, 10, 'X'), How::NewTime, Seen::AtOnce, Kind::Replaced}}},
        {"lone LFs, the same size, an early line changed, a new modification time",
         lf,
         {{WithLine(lf, 10, 'X'), How::NewTime, Seen::AtOnce, Kind::Replaced}}},
        {"the same size, an early line changed, the modification time kept",
         base,
         {{WithLine(base, 10, 'X'), How::TimeKept, Seen::WithinQuietRound, Kind::Replaced}}},
        {"lone CRs, the same size, an early line changed, the modification time kept",
         cr,
         {{WithLine(cr, 10, 'X'), How::TimeKept, Seen::WithinQuietRound, Kind::Replaced}}},
        {"the same size, changed twice across ticks",
         base,
         {{WithLine(base, 10, 'X'), How::TimeKept, Seen::WithinQuietRound, Kind::Replaced},
          {WithLine(base, 10, 'Y'), How::TimeKept, Seen::WithinQuietRound, Kind::Replaced}}},
        {"an early line changed and lines appended",
         base,
         {{WithLine(base, 10, 'X') + "next\r\n", How::InPlace, Seen::WithinRound, Kind::Replaced}}},
        {"lone LFs, an early line changed and lines appended",
         lf,
         {{WithLine(lf, 10, 'X') + "next\n", How::InPlace, Seen::WithinRound, Kind::Replaced}}},
        {"a tail with a lone LF, then an early line changed",
         base,
         {{base + "next\n", How::InPlace, Seen::AtOnce, Kind::Extended},
          {WithLine(base, 10, 'X') + "next\n", How::InPlace, Seen::WithinRound, Kind::Replaced}}},
        {"an early lone LF made a lone CR, the size kept: the same text",
         lf,
         {{WithLine(lf, lf.find('\n'), '\r'), How::TimeKept, Seen::WithinQuietRound, Kind::None}}},
        {"shrunk", base, {{base.substr(0, end - 7), How::InPlace, Seen::AtOnce, Kind::Replaced}}},
        {"grown, a line within the last bytes changed",
         base,
         {{WithLine(base, end - 100, 'X') + "next\r\n", How::InPlace, Seen::AtOnce,
           Kind::Replaced}}},
        {"renamed over, the same size, an early line changed",
         base,
         {{WithLine(base, 10, 'X'), How::Rename, Seen::AtOnce, Kind::Replaced}}},
        {"lone LFs, renamed over, the same tail, an early line changed",
         lf,
         {{WithLine(lf, 10, 'X'), How::Rename, Seen::AtOnce, Kind::Replaced}}},
        {"renamed over, the same bytes", base, {{base, How::Rename, Seen::AtOnce, Kind::None}}},
        {"truncated and regrown",
         base,
         {{"", How::InPlace, Seen::AtOnce, Kind::Replaced},
          {WithLine(base, 10, 'X'), How::InPlace, Seen::AtOnce, Kind::Extended}}},
        {"emptied, then a first line", "", {{"a\r\n", How::InPlace, Seen::AtOnce, Kind::Extended}}},
        {"shorter than the bytes read again",
         "a\r\nb\r\n",
         {{"a\r\nb\r\nc", How::InPlace, Seen::AtOnce, Kind::Extended},
          {"X\r\nb\r\nc", How::InPlace, Seen::AtOnce, Kind::Replaced}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Reset();
        dir.Write("QLX_file.txt", row.first);
        Tick();
        ASSERT_EQ(file->Text(), Shown(row.first));
        EXPECT_EQ(Tick().kind, Kind::None);

        std::string shown = Shown(row.first);
        for (const Step& step : row.steps) {
            const struct timespec before = ModifiedTime();
            if (step.how == How::Rename) {
                RenameOver(step.bytes);
            } else {
                dir.Write("QLX_file.txt", step.bytes);
                if (step.how == How::NewTime) SetModifiedTime({before.tv_sec + 7, before.tv_nsec});
                if (step.how == How::TimeKept) SetModifiedTime(before);
            }
            const HistoryChange change =
                step.seen == Seen::AtOnce
                    ? Tick()
                    : TickUntilShown(step.bytes, step.seen == Seen::WithinQuietRound);
            EXPECT_EQ(file->Text(), Shown(step.bytes));
            EXPECT_EQ(change.kind, step.change);
            if (change.kind == Kind::Extended) {
                EXPECT_EQ(change.keptBytes, shown.size());
            }
            shown = Shown(step.bytes);
            EXPECT_EQ(Tick().kind, Kind::None);
            EXPECT_EQ(file->Text(), shown);
        }
    }
}

TEST_F(RefreshTickTest, ASendOrAClearLeavesTheTickAFileItKnows)
{
    dir.Write("QLX_file.txt", base);
    Tick();
    file->AppendLine(fields, "mine");
    EXPECT_EQ(file->Text(), base + "mine\r\n");
    dir.Write("QLX_file.txt", base + "mine\r\ntheirs\r\n");
    EXPECT_EQ(Tick().kind, Kind::Extended);
    EXPECT_EQ(file->Text(), base + "mine\r\ntheirs\r\n");

    // A clear puts its own text in place; the file is read whole again at the next tick.
    file->WriteHistory(fields, "cleared\r\n");
    file->ReplaceHistory("cleared\r\n");
    dir.Write("QLX_file.txt", "CLEARED\r\n");
    EXPECT_EQ(Tick().kind, Kind::Replaced);
    EXPECT_EQ(file->Text(), "CLEARED\r\n");
}

TEST_F(RefreshTickTest, ATailThatTakesTheFilePastTheCapacityFailsAndKeepsTheText)
{
    dir.Write("QLX_file.txt", base);
    Tick();
    // Grown in place past the capacity at no cost (a sparse file): the tick reads no further than
    // the capacity allows and fails as a whole read would.
    std::filesystem::resize_file(dir.File("QLX_file.txt"), chat::kHistoryCapacity + 1);
    try {
        Tick();
        ADD_FAILURE() << "the tick did not fail";
    } catch (const std::exception& failure) {
        EXPECT_STREQ(failure.what(), "Text exceeds memo capacity");
    }
    EXPECT_EQ(file->Text(), base);

    std::filesystem::resize_file(dir.File("QLX_file.txt"), base.size());
    EXPECT_EQ(Tick().kind, Kind::None);
    EXPECT_EQ(file->Text(), base);
}

TEST_F(RefreshTickTest, ASendAddsItsLineAtTheFilesRealEndAfterReadingItsTail)
{
    enum class How { InPlace, NewTime, TimeKept };
    enum class Seen { AtOnce, WithinRound, WithinQuietRound };
    struct Row {
        const char* what;
        std::string first;
        std::string before;  // the file when the send begins
        How how;
        Seen seen;
        std::string after;  // what the send leaves in the file
    };
    const Row rows[] = {
        {"unchanged", base, base, How::InPlace, Seen::AtOnce, base + "mine\r\n"},
        {"lone LFs", lf, lf, How::InPlace, Seen::AtOnce, lf + "mine\r\n"},
        {"a lone CR at the end", base + "a\r", base + "a\r", How::InPlace, Seen::AtOnce,
         base + "a\rmine\r\n"},
        {"no line break at the end", base + "a", base + "a", How::InPlace, Seen::AtOnce,
         base + "a\r\nmine"},
        {"another's line added meanwhile, its LF completing a held CR", lf + "a\r", lf + "a\r\nb\n",
         How::InPlace, Seen::AtOnce, lf + "a\r\nb\nmine\r\n"},
        {"the last line changed meanwhile", base, WithLine(base, base.size() - 3, 'X'),
         How::InPlace, Seen::AtOnce, WithLine(base, base.size() - 3, 'X') + "mine\r\n"},
        {"an early line changed meanwhile, a new modification time", lf, WithLine(lf, 10, 'X'),
         How::NewTime, Seen::AtOnce, WithLine(lf, 10, 'X') + "mine\r\n"},
        {"an early line changed meanwhile, the modification time kept", base,
         WithLine(base, 10, 'X'), How::TimeKept, Seen::WithinQuietRound,
         WithLine(base, 10, 'X') + "mine\r\n"},
        {"an early line changed and a line added meanwhile", lf, WithLine(lf, 10, 'X') + "b\n",
         How::InPlace, Seen::WithinRound, WithLine(lf, 10, 'X') + "b\nmine\r\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Reset();
        dir.Write("QLX_file.txt", row.first);
        Tick();
        const struct timespec before = ModifiedTime();
        dir.Write("QLX_file.txt", row.before);
        if (row.how == How::NewTime) SetModifiedTime({before.tv_sec + 7, before.tv_nsec});
        if (row.how == How::TimeKept) SetModifiedTime(before);

        file->AppendLine(fields, "mine");
        EXPECT_EQ(dir.Read("QLX_file.txt"), row.after);
        if (row.seen == Seen::AtOnce) {
            EXPECT_EQ(file->Text(), Shown(row.after));
            EXPECT_EQ(Tick().kind, Kind::None);
        } else {
            TickUntilShown(row.after, row.seen == Seen::WithinQuietRound);
        }
        EXPECT_EQ(file->Text(), Shown(row.after));
    }
}

// A tick holds no lock: a writer gets the file while a tick has it open, and a tick while a
// writer holds it shows what has landed, waiting for nothing. A line half written when the tick
// read it is completed by the next tick.
TEST_F(RefreshTickTest, ATickNeitherWaitsForAWriterNorKeepsOneWaiting)
{
    dir.Write("QLX_file.txt", base);
    Tick();
    {
        const platform::LockedFile ticking =
            platform::LockedFile::OpenForTick(dir.File("QLX_file.txt"));
        EXPECT_NO_THROW(platform::LockedFile::OpenForWrite(dir.File("QLX_file.txt"),
                                                           std::chrono::milliseconds(0)));
    }
    const platform::LockedFile writer =
        platform::LockedFile::OpenForWrite(dir.File("QLX_file.txt"));
    writer.Append("theirs, half");
    EXPECT_EQ(Tick().kind, Kind::Extended);
    EXPECT_EQ(file->Text(), base + "theirs, half");
    writer.Append(" and the rest\r\n");
    EXPECT_EQ(Tick().kind, Kind::Extended);
    EXPECT_EQ(file->Text(), base + "theirs, half and the rest\r\n");
}

// A file that another computer holds (an SMB client refuses the open, or the read under that
// computer's lock, as busy) is a tick skipped: nothing changes, nothing fails, nothing is redrawn,
// and the tick after it shows the file->
TEST_F(RefreshTickTest, ATickThatFindsTheFileBusyIsSkipped)
{
    dir.Write("QLX_file.txt", base);
    Tick();
    dir.Write("QLX_file.txt", base + "theirs\r\n");
    for (const int busy : {EBUSY, ETXTBSY}) {
        RefusedOpens held(dir.File("QLX_file.txt"), busy, 1);
        if (!held.Works())
            GTEST_SKIP() << "fanotify cannot refuse opens here (needs root and Linux 6.14)";
        HistoryChange skipped;
        EXPECT_NO_THROW(skipped = Tick());
        EXPECT_EQ(skipped.kind, Kind::None);
        EXPECT_FALSE(skipped.redraw);
        EXPECT_EQ(file->Text(), base);
    }
    EXPECT_EQ(Tick().kind, Kind::Extended);
    EXPECT_EQ(file->Text(), base + "theirs\r\n");
}

// A tick that finds the file's name as the last open left it opens nothing; a second after that
// open a tick opens the file again, whatever the name shows (a share's client may show what it
// cached). The open refused here shows which ticks opened the file->
TEST_F(RefreshTickTest, ATickOpensTheFileAgainWithinASecondOfTheLastOpen)
{
    dir.Write("QLX_file.txt", base);
    Tick();
    RefusedOpens refused(dir.File("QLX_file.txt"), EIO, RefusedOpens::kAlways);
    if (!refused.Works())
        GTEST_SKIP() << "fanotify cannot refuse opens here (needs root and Linux 6.14)";
    int quiet = 0;
    for (auto since = kPeriod; since < chat::kQuietTicksFor; since += kPeriod, ++quiet) {
        const HistoryChange change = Tick();
        EXPECT_EQ(change.kind, Kind::None);
        EXPECT_TRUE(change.redraw);
    }
    EXPECT_EQ(quiet, 3);
    EXPECT_THROW(Tick(), platform::Failure);
}
