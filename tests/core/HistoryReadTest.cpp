// Reading a history that changes from tick to tick. A long history is compared with the file in
// one pass and a grown file has only its tail tested, so these cases use histories long enough
// to take those shortcuts, and check that every read still leaves what the file shows.
#include <optional>
#include <gtest/gtest.h>

#include "HistoryTexts.h"
#include "support/TempDir.h"
#include "chat/HistoryFile.h"

using chat::HistoryChange;
using chat::HistoryFile;
using chat::MainFields;
using Kind = chat::HistoryChange::Kind;

namespace {

class HistoryReadTest : public testing::Test {
protected:
    HistoryReadTest() { fields.Path = dir.Slash(); }

    // Writes `bytes` as the history file and reads it; returns how the text changed.
    HistoryChange Read(const std::string& bytes)
    {
        dir.Write("QLX_file.txt", bytes);
        const chat::HistoryMark before = file->Mark();
        file->ReadHistory(fields);
        return chat::ChangeBetween(before, file->Mark(), file->Caret());
    }

    TempDir dir;
    MainFields fields;
    std::optional<HistoryFile> file{std::in_place};  // made afresh for each case
};

const std::string crLf = Lines(300, "\r\n");
const std::string lf = Lines(300, "\n");
const std::string nul("\0", 1);

}  // namespace

TEST_F(HistoryReadTest, EveryReadShowsTheFileAndTellsHowTheTextChanged)
{
    struct Row {
        const char* what;
        std::string first, second;
        Kind change;
    };
    const Row rows[] = {
        {"unchanged", crLf, crLf, Kind::None},
        {"a line added", crLf, crLf + "next\r\n", Kind::Extended},
        {"a last line without break", crLf, crLf + "next", Kind::Extended},
        {"added with a lone LF first", crLf, crLf + "\nnext", Kind::Extended},
        {"added with lone breaks", crLf, crLf + "a\nb\rc", Kind::Extended},
        {"added after a NUL", crLf, crLf + nul + "seen\r\n", Kind::Extended},
        {"added with a NUL inside", crLf, crLf + "seen" + nul + "seen too", Kind::Extended},
        {"changed at the start", crLf, "X" + crLf.substr(1), Kind::Replaced},
        {"changed at the end", crLf, crLf.substr(0, crLf.size() - 3) + "X\r\n", Kind::Replaced},
        {"cut short", crLf, crLf.substr(0, crLf.size() - 2), Kind::Replaced},
        {"emptied", crLf, "", Kind::Replaced},
        {"rewritten with LF alone", crLf, lf, Kind::None},
        {"LF alone, unchanged", lf, lf, Kind::None},
        {"LF alone, a line added", lf, lf + "next\n", Kind::Extended},
        {"LF alone, rewritten with CR LF", lf, crLf, Kind::None},
        {"LF alone, changed", lf, "X" + lf.substr(1), Kind::Replaced},
        {"a lone CR at the end gets its LF", crLf + "a\r", crLf + "a\r\nb", Kind::Extended},
        {"NUL, unchanged", crLf + nul + "x", crLf + nul + "x", Kind::None},
        {"NUL, the part after it grown", crLf + nul + "x", crLf + nul + "xy", Kind::Extended},
        {"NUL, moved later", crLf + nul + "x", crLf + "x" + nul, Kind::Replaced},
        {"NUL with lone breaks, grown", lf + nul + "x\n", lf + nul + "x\ny\n", Kind::Extended},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        fields = MainFields{};
        fields.Path = dir.Slash();
        file.emplace();

        Read(row.first);
        const std::string before = file->Text();
        ASSERT_EQ(before, Shown(row.first));

        const HistoryChange change = Read(row.second);
        EXPECT_EQ(file->Text(), Shown(row.second));
        EXPECT_EQ(change.kind, row.change);
        if (change.kind == Kind::Extended) {
            EXPECT_EQ(change.keptBytes, before.size());
        }

        // The state left by the second read serves the next ones.
        EXPECT_EQ(Read(row.second).kind, Kind::None);
        EXPECT_EQ(file->Text(), Shown(row.second));
        Read(row.first);
        EXPECT_EQ(file->Text(), Shown(row.first));
    }
}

TEST_F(HistoryReadTest, ATextPutInPlaceOfTheReadOneIsComparedAgain)
{
    // A file with lone LFs is kept beside its text so that an unchanged one costs one comparison;
    // a text of the same length put in place of the read one must not pass for it.
    Read(lf);
    std::string other = Shown(lf);
    other[10] = 'X';
    file->ReplaceHistory(other);
    EXPECT_EQ(Read(lf).kind, Kind::Replaced);
    EXPECT_EQ(file->Text(), Shown(lf));

    // A line with a lone break of its own becomes the text as it shows.
    std::string line = crLf;
    line[10] = '\n';
    file->ReplaceHistory(line);
    EXPECT_EQ(file->Text(), Shown(line));
    EXPECT_EQ(Read(line).kind, Kind::None);
}

TEST_F(HistoryReadTest, ASendAfterAReadAddsItsLineToTheTextRead)
{
    Read(lf);
    file->AppendLine(fields, "mine");
    EXPECT_EQ(dir.Read("QLX_file.txt"), lf + "mine\r\n");
    EXPECT_EQ(file->Text(), Shown(lf) + "mine\r\n");

    Read(crLf);
    const chat::HistoryMark before = file->Mark();
    dir.Write("QLX_file.txt", crLf + "theirs");
    file->AppendLine(fields, "mine");
    EXPECT_EQ(file->Text(), crLf + "theirs\r\nmine");
    const HistoryChange change = chat::ChangeBetween(before, file->Mark(), file->Caret());
    EXPECT_EQ(change.kind, Kind::Extended);
    EXPECT_EQ(change.keptBytes, crLf.size());
    EXPECT_EQ(change.caret, HistoryChange::Caret::End);
    EXPECT_EQ(Read(crLf + "theirs\r\nmine").kind, Kind::None);
}
