// Refresh ticks read only the last bytes they knew and what follows, falling back to the whole
// file when those bytes, the size or the file itself changed, and reading the whole file anyway
// once enough ticks and time have passed. Whatever the file went through, the text must show it
// exactly: at once when the tick can tell, at the next whole read when it cannot.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <vector>

#include "HistoryTexts.h"
#include "TempDir.h"
#include "chat/HistoryFile.h"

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
        file = HistoryFile{};
        now = Clock::time_point{} + std::chrono::hours(1);
        file.SetTickClock([this] { return now; });
    }

    HistoryChange Tick()
    {
        const chat::HistoryMark before = file.Mark();
        chat::HistoryFile::StepResult result;
        file.FetchTick(fields, result);
        file.Take(result);
        return HistoryChange::Between(before, file.Mark(), file.Caret());
    }

    // Puts `bytes` in the file's place as another file, as a peer that saves a copy and renames
    // it over the history does.
    void RenameOver(const std::string& bytes)
    {
        dir.Write("other.txt", bytes);
        std::filesystem::rename(dir.File("other.txt"), dir.File("QLX_file.txt"));
    }

    TempDir dir;
    MainFields fields;
    HistoryFile file;
    Clock::time_point now;
};

// About 20 KB: its early lines lie well before the last bytes a tick reads again.
const std::string base = Lines(800);
const std::string nul("\0", 1);

std::string WithLine(std::string text, std::size_t at, char byte)
{
    text[at] = byte;
    return text;
}

} // namespace

TEST_F(RefreshTickTest, EveryChangeShowsAtOnceOrAtTheNextWholeRead)
{
    enum class How { InPlace, Rename };
    enum class Seen { AtOnce, AtWholeRead };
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
        {"a line appended", base, {{base + "next\r\n", How::InPlace, Seen::AtOnce, Kind::Extended}}},
        {"lines appended tick after tick",
         base,
         {{base + "a\r\n", How::InPlace, Seen::AtOnce, Kind::Extended},
          {base + "a\r\nb\r\n", How::InPlace, Seen::AtOnce, Kind::Extended}}},
        {"a NUL added", base, {{base + nul + "x", How::InPlace, Seen::AtOnce, Kind::Extended}}},
        {"a tail with a lone LF first",
         base,
         {{base + "\nnext", How::InPlace, Seen::AtOnce, Kind::Extended}}},
        {"a lone CR, then its LF in the next tail",
         base,
         {{base + "a\r", How::InPlace, Seen::AtOnce, Kind::Extended},
          {base + "a\r\nb", How::InPlace, Seen::AtOnce, Kind::Extended},
          {base + "a\r\nb\nc", How::InPlace, Seen::AtOnce, Kind::Extended}}},
        {"lone LFs throughout, grown",
         Lines(800, "\n"),
         {{Lines(801, "\n"), How::InPlace, Seen::AtOnce, Kind::Extended}}},
        {"the same size, the last line changed",
         base,
         {{WithLine(base, end - 3, 'X'), How::InPlace, Seen::AtOnce, Kind::Replaced}}},
        {"the same size, an early line changed",
         base,
         {{WithLine(base, 10, 'X'), How::InPlace, Seen::AtWholeRead, Kind::Replaced}}},
        {"the same size, changed twice across ticks",
         base,
         {{WithLine(base, 10, 'X'), How::InPlace, Seen::AtWholeRead, Kind::Replaced},
          {WithLine(base, 10, 'Y'), How::InPlace, Seen::AtWholeRead, Kind::Replaced}}},
        {"shrunk", base, {{base.substr(0, end - 7), How::InPlace, Seen::AtOnce, Kind::Replaced}}},
        {"grown, a line within the last bytes changed",
         base,
         {{WithLine(base, end - 100, 'X') + "next\r\n", How::InPlace, Seen::AtOnce,
           Kind::Replaced}}},
        {"renamed over, the same size, an early line changed",
         base,
         {{WithLine(base, 10, 'X'), How::Rename, Seen::AtOnce, Kind::Replaced}}},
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
        ASSERT_EQ(file.Text(), Shown(row.first));
        EXPECT_EQ(Tick().kind, Kind::None);

        std::string shown = Shown(row.first);
        for (const Step& step : row.steps) {
            if (step.how == How::Rename)
                RenameOver(step.bytes);
            else
                dir.Write("QLX_file.txt", step.bytes);
            HistoryChange change = Tick();
            if (step.seen == Seen::AtWholeRead) {
                // Nothing the tick reads tells it apart: it shows only after both the ticks and
                // the time of the safety net have passed.
                EXPECT_EQ(change.kind, Kind::None);
                for (unsigned i = 0; i < chat::kWholeReadTicks; ++i) ASSERT_EQ(Tick().kind, Kind::None);
                EXPECT_EQ(file.Text(), shown);
                now += chat::kWholeReadPeriod;
                change = Tick();
            }
            EXPECT_EQ(file.Text(), Shown(step.bytes));
            EXPECT_EQ(change.kind, step.change);
            if (change.kind == Kind::Extended) {
                EXPECT_EQ(change.keptBytes, shown.size());
            }
            shown = Shown(step.bytes);
            EXPECT_EQ(Tick().kind, Kind::None);
            EXPECT_EQ(file.Text(), shown);
        }
    }
}

TEST_F(RefreshTickTest, AnEarlyChangeThatGrewTheFileShowsItsTailAtOnceAndTheRestAtTheWholeRead)
{
    // Growing keeps the bytes the tick reads again where they were, so the tick cannot tell this
    // from lines appended; the whole read puts the early line right.
    dir.Write("QLX_file.txt", base);
    Tick();
    const std::string rewritten = WithLine(base, 10, 'X') + "next\r\n";
    dir.Write("QLX_file.txt", rewritten);
    EXPECT_EQ(Tick().kind, Kind::Extended);
    EXPECT_EQ(file.Text(), base + "next\r\n");
    for (unsigned i = 0; i < chat::kWholeReadTicks; ++i) Tick();
    now += chat::kWholeReadPeriod;
    EXPECT_EQ(Tick().kind, Kind::Replaced);
    EXPECT_EQ(file.Text(), rewritten);
}

TEST_F(RefreshTickTest, TheWholeReadWaitsForBothItsTicksAndItsTime)
{
    dir.Write("QLX_file.txt", base);
    Tick();
    const std::string rewritten = WithLine(base, 10, 'X');
    dir.Write("QLX_file.txt", rewritten);

    // Ten seconds, but too few ticks.
    now += chat::kWholeReadPeriod;
    for (unsigned i = 0; i < chat::kWholeReadTicks; ++i) ASSERT_EQ(Tick().kind, Kind::None);
    // Both: the next tick reads it all.
    EXPECT_EQ(Tick().kind, Kind::Replaced);
    EXPECT_EQ(file.Text(), rewritten);

    // Many ticks, but too little time since that read.
    const std::string again = WithLine(base, 10, 'Y');
    dir.Write("QLX_file.txt", again);
    for (unsigned i = 0; i < 3 * chat::kWholeReadTicks; ++i) ASSERT_EQ(Tick().kind, Kind::None);
    now += chat::kWholeReadPeriod;
    EXPECT_EQ(Tick().kind, Kind::Replaced);
    EXPECT_EQ(file.Text(), again);
}

TEST_F(RefreshTickTest, ASendOrAClearLeavesTheTickAFileItKnows)
{
    dir.Write("QLX_file.txt", base);
    Tick();
    file.AppendLine(fields, "mine");
    EXPECT_EQ(file.Text(), base + "mine\r\n");
    dir.Write("QLX_file.txt", base + "mine\r\ntheirs\r\n");
    EXPECT_EQ(Tick().kind, Kind::Extended);
    EXPECT_EQ(file.Text(), base + "mine\r\ntheirs\r\n");

    // A clear puts its own text in place; the file is read whole again at the next tick.
    file.WriteHistory(fields, "cleared\r\n");
    file.ReplaceHistory("cleared\r\n");
    dir.Write("QLX_file.txt", "CLEARED\r\n");
    EXPECT_EQ(Tick().kind, Kind::Replaced);
    EXPECT_EQ(file.Text(), "CLEARED\r\n");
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
    EXPECT_EQ(file.Text(), base);

    std::filesystem::resize_file(dir.File("QLX_file.txt"), base.size());
    EXPECT_EQ(Tick().kind, Kind::None);
    EXPECT_EQ(file.Text(), base);
}
