// The parts of korvel-cli that need no file: its command line, the text it shows a terminal,
// and how it prints a growing history.
#include <gtest/gtest.h>

#include "cli/CommandLine.h"
#include "cli/HistoryPrinter.h"
#include "cli/TerminalText.h"

using cli::Command;
using cli::HistoryPrinter;
using cli::TerminalText;
using cli::UsageError;
using Kind = chat::HistoryChange::Kind;
using namespace std::string_literals;

namespace {

cli::Options Parse(std::vector<std::string> arguments) { return cli::ParseCommandLine(arguments); }

}  // namespace

TEST(CliCommandLine, TakesEachCommandsOptions)
{
    const cli::Options send =
        Parse({"send", "--folder", "/srv/chat", "--name=Анна", "build", "--", "--broken"});
    EXPECT_EQ(send.command, Command::Send);
    EXPECT_EQ(send.folder, "/srv/chat");
    EXPECT_EQ(send.name, "Анна");
    EXPECT_EQ(send.text, (std::vector<std::string>{"build", "--broken"}));
    EXPECT_FALSE(Parse({"send"}).text);
    EXPECT_EQ(Parse({"send", "-5", "degrees", "-"}).text,
              (std::vector<std::string>{"-5", "degrees", "-"}));

    const cli::Options follow =
        Parse({"follow", "--period", "$FA", "--lines", "0", "--once", "--raw"});
    EXPECT_EQ(follow.period, 250);  // read as the window reads its period field
    EXPECT_EQ(follow.lines, 0u);
    EXPECT_TRUE(follow.once && follow.raw);
    EXPECT_EQ(Parse({"follow"}).lines, 10u);
    EXPECT_EQ(Parse({"chat", "--help"}).command, Command::Help);
    EXPECT_EQ(Parse({"--version"}).command, Command::Version);
}

TEST(CliCommandLine, RefusesWhatItCannotFollow)
{
    const std::vector<std::vector<std::string>> wrong = {
        {},
        {"post", "x"},
        {"send", "--period", "100"},   // send has no period
        {"follow", "--name", "Anna"},  // follow writes nothing under a name
        {"follow", "some", "text"},
        {"chat", "--folder"},  // a value missing
        {"follow", "--once=yes"},
        {"follow", "--period", "0"},     // never ticks
        {"follow", "--period", "250 "},  // as the window: nothing may follow the digits
        {"follow", "--lines", "-1"},
        {"follow", "--lines", "ten"},
        {"--version", "extra"},
    };
    for (const auto& arguments : wrong)
        EXPECT_THROW(Parse(arguments), UsageError) << testing::PrintToString(arguments);
}

TEST(CliTerminalText, ShowsEveryControlCharacterVisibly)
{
    const TerminalText utf8("UTF-8");
    struct Row {
        std::string cp1251, shown;
    };
    const std::vector<Row> rows = {
        {"\x1B]0;owned\x07", "^[]0;owned^G"},  // a title change
        {"\x1B[2J\x1B[H", "^[[2J^[[H"},        // clear the screen, cursor home
        {"hidden\rshown", "hidden^Mshown"},    // a lone CR would overwrite
        {"a\0b"s, "a\xE2\x90\x80"
                  "b"},  // NUL as the control picture
        {"tab\tstays", "tab\tstays"},
        {"del\x7F", "del^?"},
        {"\x9B\x31m", "\xE2\x80\xBA"
                      "1m"},  // 0x9B is "›" in Windows-1251, not CSI
        {"\xCF\xF0\xE8\xE2\xE5\xF2", "Привет"},
        {"\x98", "\xEF\xBF\xBD"},  // the code page's one hole
    };
    for (const Row& row : rows) EXPECT_EQ(utf8.Shown(row.cp1251), row.shown) << row.cp1251;
    // Where the locale has no control picture, NUL too is shown in the caret form.
    EXPECT_EQ(TerminalText("ISO-8859-5").Shown("a\0\xC0"s), "a^@\xB0");
}

TEST(CliTerminalText, CountsWhatWindows1251Lacks)
{
    const TerminalText utf8("UTF-8");
    struct Row {
        std::string typed, cp1251;
        std::size_t lacking;
    };
    const std::vector<Row> rows = {
        {"plain", "plain", 0},
        {"why?", "why?", 0},  // a question mark typed is no loss
        {"Ёлка €5",
         "\xA8\xEB\xEA\xE0 \x88"
         "5",
         0},
        {"日本語?", "????", 3},
        {"café 😀", "caf? ?", 2},
        {"\xFF broken", "? broken", 1},  // a byte that starts no character
    };
    for (const Row& row : rows) {
        const TerminalText::Typed typed = utf8.ToCp1251(row.typed);
        EXPECT_EQ(typed.cp1251, row.cp1251) << row.typed;
        EXPECT_EQ(typed.lacking, row.lacking) << row.typed;
    }
    // The C locale's ASCII counts as UTF-8, of which it is a part (a cron job's environment).
    EXPECT_EQ(TerminalText("ANSI_X3.4-1968").ToCp1251("Ёж").cp1251, "\xA8\xE6");
}

TEST(CliHistoryPrinter, FindsTheLastLines)
{
    struct Row {
        std::string text;
        std::size_t count, start;
    };
    const std::vector<Row> rows = {
        {"", 3, 0},
        {"a\r\nb\r\nc", 2, 3},
        {"a\r\nb\r\nc\r\n", 2, 3},
        {"a\r\nb\r\nc\r\n", 1, 6},
        {"a\r\nb", 5, 0},
        {"a\r\nb", 0, 4},
        {"\r\n\r\n", 1, 2},
    };
    for (const Row& row : rows)
        EXPECT_EQ(cli::LastLinesStart(row.text, row.count), row.start)
            << testing::PrintToString(row.text) << " " << row.count;
}

namespace {

// A printer whose output is kept, and a history text that grows as a file's readers see it.
class Printed : public testing::Test {
protected:
    void Show(const std::string& now, Kind kind, std::optional<std::size_t> ownFrom = {})
    {
        chat::HistoryChange change;
        change.kind = kind;
        text = now;
        printer.Show(text, change, ownFrom);
    }
    std::string Take() { return std::exchange(out, {}); }

    std::string out;
    std::string text;
    HistoryPrinter printer{TerminalText("UTF-8"), false, 2,
                           [this](std::string_view bytes) { out += bytes; }};
};

}  // namespace

TEST_F(Printed, PrintsTheLastLinesThenEachLineAsItLands)
{
    printer.Start("A:  one\r\nA:  two\r\nA:  three");
    EXPECT_EQ(Take(), "A:  two\nA:  three\n");  // the last line at once, though no break ends it
    Show("A:  one\r\nA:  two\r\nA:  three\r\nB:  four", Kind::Extended);
    EXPECT_EQ(Take(), "B:  four\n");  // its break came: nothing printed twice
    Show("A:  one\r\nA:  two\r\nA:  three\r\nB:  four and more", Kind::Extended);
    EXPECT_EQ(Take(), "B:  four and more\n");  // a last line that grew is printed again whole
    Show("A:  one\r\nA:  two\r\nA:  three\r\nB:  four and more", Kind::None);
    EXPECT_EQ(Take(), "");
}

TEST_F(Printed, AClearOrARewriteSaysSoThenShowsTheHistoryAsItIsNow)
{
    printer.Start("A:  one\r\n");
    EXPECT_EQ(Take(), "A:  one\n");
    Show("{ cleared }", Kind::Replaced);
    EXPECT_EQ(Take(), std::string(cli::kRewritten) + "\n{ cleared }\n");
    Show("x\r\ny\r\nz\r\n", Kind::Replaced);
    EXPECT_EQ(Take(), std::string(cli::kRewritten) + "\ny\nz\n");
    Show("x\r\ny\r\nz\r\nw\r\n", Kind::Extended);
    EXPECT_EQ(Take(), "w\n");
}

TEST_F(Printed, LeavesOutThisParticipantsOwnLine)
{
    printer.Start("A:  one");
    Take();
    // Another's line landed before ours; ours is the last, without a break after it.
    Show("A:  one\r\nB:  theirs\r\nC:  mine", Kind::Extended, 21);
    EXPECT_EQ(Take(), "B:  theirs\n");
    Show("A:  one\r\nB:  theirs\r\nC:  mine\r\nB:  next", Kind::Extended);
    EXPECT_EQ(Take(), "B:  next\n");
}

TEST(CliHistoryPrinterRaw, PrintsTheLinesOwnBytes)
{
    std::string out;
    HistoryPrinter printer(TerminalText("UTF-8"), true, 5, [&](std::string_view b) { out += b; });
    printer.Start("\x1B[31m\xCF\r\na\0b"s);
    EXPECT_EQ(out, "\x1B[31m\xCF\r\na\0b\r\n"s);
}
