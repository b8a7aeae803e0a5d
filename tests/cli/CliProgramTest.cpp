// korvel-cli send and follow, the program itself on real files, beside the window's own
// operations (tests/core's participant: the window's fields and chat::Chat).
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>

#include "support/Participant.h"
#include "RunCli.h"
#include "support/Spawned.h"
#include "support/StressLines.h"
#include "cli/HistoryPrinter.h"
#include "platform/CodePage.h"
#include "platform/LockedFile.h"

using namespace std::string_literals;

namespace {

std::string Cp1251(const std::string& utf8) { return platform::Utf8ToCp1251(utf8); }

// A stamp as korvel-cli writes it in the C.UTF-8 locale, put back to the fixed one of the
// window's test participant.
std::string FixedStamps(const std::string& history)
{
    static const std::regex stamp("[0-9]{1,2}:[0-9]{2}:[0-9]{2}-[0-9]{2}/[0-9]{2}/[0-9]{2}");
    return std::regex_replace(history, stamp, "12:00:00-15.12.2026");
}

}  // namespace

// The same name and text give the same bytes as the window's send, whatever the file ends with.
TEST(CliSend, ComposesTheWindowsBytes)
{
    struct Row {
        const char* what;
        std::optional<std::string> before;  // none: no file yet
        std::string name;                   // as typed, UTF-8
        std::vector<std::string> words;
    };
    const std::vector<Row> rows = {
        {"no file yet", std::nullopt, "Anna", {"hello"}},
        {"an empty file", "", "Anna", {"hello"}},
        {"a file ending with CR LF", "x:  a\r\n", "Anna", {"hello", "world"}},
        {"a file without a final break", "{ cleared }", "Anna", {"hello"}},
        {"a file ending with a lone LF", "x:  a\n", "Anna", {"hello"}},
        {"a file ending with a lone CR", "x:  a\r", "Anna", {"hello"}},
        {"a long history, only its last block read",
         std::string(10000, 'x') + "\r\ny",
         "Anna",
         {"hi"}},
        {"a long one ending at a block's edge", std::string(8190, 'x') + "\r\n", "Anna", {"hi"}},
        {"Cyrillic", "x:  a", "Анна", {"Привет,", "Борис"}},
        {"an empty text", "x:  a\r\n", "Anna", {""}},
        {"an empty name", "x:  a\r\n", "", {"hi"}},
        {"breaks typed into the words", "", "Anna", {"one\ntwo\r\nthree"}},
    };
    for (const Row& row : rows) {
        TempDir window, script, programs;
        if (row.before) {
            window.Write("QLX_file.txt", *row.before);
            script.Write("QLX_file.txt", *row.before);
        }
        Participant anna(window.Slash(), Cp1251(row.name), programs.Slash());
        std::string text;
        for (std::size_t i = 0; i < row.words.size(); ++i)
            text += (i > 0 ? " " : "") + row.words[i];
        ASSERT_EQ(anna.Say(Cp1251(text)), "") << row.what;

        std::vector<std::string> args = {"send", "--folder", script.Path().string(), "--name",
                                         row.name};
        args.insert(args.end(), row.words.begin(), row.words.end());
        const CliResult sent = RunCli(args);
        EXPECT_EQ(sent.status, 0) << row.what << ": " << sent.err;
        EXPECT_EQ(script.Read("QLX_file.txt"), window.Read("QLX_file.txt")) << row.what;
    }
}

// Every line of standard input is a message, in order, as the window would send each.
TEST(CliSend, SendsEachLineOfStandardInput)
{
    TempDir window, script, programs;
    Participant boris(window.Slash(), "Boris", programs.Slash());
    for (const char* line : {"first", "second", "\xD2\xF0\xE5\xF2\xE8\xE9"})
        ASSERT_EQ(boris.Say(line), "");
    const CliResult sent = RunCli({"send", "--folder", script.Slash(), "--name", "Boris"},
                                  "first\n\nsecond\r\nТретий");
    EXPECT_EQ(sent.status, 0) << sent.err;
    EXPECT_EQ(sent.err, "");
    EXPECT_EQ(script.Read("QLX_file.txt"), window.Read("QLX_file.txt"));
}

// A session in the terminal adds the window's two markers.
TEST(CliChat, AddsTheWindowsSessionMarkers)
{
    TempDir window, script, programs;
    for (const TempDir* folder : {&window, &script}) folder->Write("QLX_file.txt", "x:  a");
    Participant anna(window.Slash(), Cp1251("Анна"), programs.Slash());
    anna.chat.StartUp([] {});
    ASSERT_EQ(anna.Run(&chat::Chat::StartSessionSteps), "");
    ASSERT_EQ(anna.Run(&chat::Chat::EndSessionSteps), "");
    const CliResult chatted = RunCli({"chat", "--folder", script.Slash(), "--name", "Анна"});
    EXPECT_EQ(chatted.status, 0) << chatted.err;
    EXPECT_EQ(FixedStamps(script.Read("QLX_file.txt")), window.Read("QLX_file.txt"));
    EXPECT_EQ(chatted.out, "x:  a\n");  // the history's last lines, not its own markers
}

TEST(CliSend, CharactersWindows1251LacksAreCountedOnStandardError)
{
    TempDir folder;
    const CliResult sent = RunCli({"send", "--folder", folder.Slash(), "--name", "A", "日本 ok"});
    EXPECT_EQ(sent.status, 0);
    EXPECT_EQ(folder.Read("QLX_file.txt"), "A:  ?? ok\r\n");
    EXPECT_NE(sent.err.find("2 characters"), std::string::npos) << sent.err;
}

// The window's messages, status 1, and what was not sent.
TEST(CliFaults, ReportsTheWindowsMessages)
{
    TempDir folder;
    const std::string history = folder.File("QLX_file.txt");
    const std::string missing = folder.Slash() + "gone/";
    struct Row {
        const char* what;
        std::function<void()> prepare;
        std::vector<std::string> args;
        std::string message;
    };
    const std::vector<Row> rows = {
        {"send to a missing folder",
         [] {},
         {"send", "--folder", missing, "hi"},
         "korvel-cli: Cannot create file \"" + missing +
             "QLX_file.txt\". No such file or directory.\n"
             "korvel-cli: 0 messages sent before it; not sent: hi\n"},
        {"follow a missing folder",
         [] {},
         {"follow", "--folder", missing},
         "korvel-cli: Cannot open file \"" + missing +
             "QLX_file.txt\". No such file or directory.\n"},
        {"send through a link in the file's place",
         [&] { std::filesystem::create_symlink(folder.File("target"), history); },
         {"send", "--folder", folder.Slash(), "hi"},
         "korvel-cli: Cannot create file \"" + history +
             "\". Too many levels of symbolic links.\n"
             "korvel-cli: 0 messages sent before it; not sent: hi\n"},
        {"a history past the capacity",
         [&] {
             std::filesystem::remove(history);
             std::ofstream(history, std::ios::binary);
             std::filesystem::resize_file(history, chat::kHistoryCapacity + 1);
         },
         {"send", "--folder", folder.Slash(), "hi"},
         "korvel-cli: Text exceeds memo capacity.\nkorvel-cli: 0 messages sent before it; not "
         "sent: hi\n"},
        {"following it",
         [] {},
         {"follow", "--folder", folder.Slash()},
         "korvel-cli: Text exceeds memo capacity.\n"},
    };
    for (const Row& row : rows) {
        row.prepare();
        const CliResult result = RunCli(row.args);
        EXPECT_EQ(result.status, 1) << row.what;
        EXPECT_EQ(result.err, row.message) << row.what;
    }
    EXPECT_FALSE(std::filesystem::exists(folder.File("target")));
}

// A file another writer holds for good: tried again for the busy bound (each try telling that the
// work goes on, so the bound for a share that does not answer is not taken for it), then the
// window's message, and what was not sent.
TEST(CliFaults, ABusyFileIsWaitedForThenReported)
{
    TempDir folder;
    const CliResult first = RunCli({"send", "--folder", folder.Slash(), "--name", "A", "one"});
    ASSERT_EQ(first.status, 0);
    const platform::LockedFile held =
        platform::LockedFile::OpenForWrite(folder.File("QLX_file.txt"));
    const CliResult busy =
        RunCli({"send", "--folder", folder.Slash(), "--name", "A"}, "two\nthree\n");
    EXPECT_EQ(busy.status, 1);
    EXPECT_EQ(busy.err, "korvel-cli: Cannot create file \"" + folder.File("QLX_file.txt") +
                            "\". Device or resource busy.\n"
                            "korvel-cli: 0 messages sent before it; not sent: two\n");
    EXPECT_EQ(folder.Read("QLX_file.txt"), "A:  one\r\n");
}

TEST(CliCommandLine, AWrongCommandLineIsStatus2AndHelpIs0)
{
    const CliResult wrong = RunCli({"follow", "--name", "x"});
    EXPECT_EQ(wrong.status, 2);
    EXPECT_EQ(wrong.err, "korvel-cli: 'follow' has no option '--name'\nTry 'korvel-cli --help'.\n");
    const CliResult help = RunCli({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("korvel-cli send"), std::string::npos);
}

// Many scripts sending at once, among windows sending, lose nothing: every line once, each
// sender's in its order. Run on a share by setting KORVEL_STRESS_FOLDER (the share rigs do).
TEST(CliSend, ManySendersAtOnceAmongWindowsLoseNothing)
{
    constexpr int kScripts = 6, kWindows = 2;
    const int kLines = StressLines(150);
    TempDir local, io;
    const char* elsewhere = std::getenv("KORVEL_STRESS_FOLDER");
    const std::string folder = elsewhere ? std::string(elsewhere) + "/" : local.Slash();
    std::ofstream(folder + "QLX_file.txt", std::ios::binary | std::ios::trunc);
    std::vector<pid_t> scripts;
    std::string lines;
    for (int n = 0; n < kLines; ++n) lines += std::to_string(n) + "\n";
    io.Write("in", lines);
    for (int s = 0; s < kScripts; ++s)
        scripts.push_back(
            StartCli({"send", "--folder", folder, "--name", "cli" + std::to_string(s)},
                     io.File("out"), io.File("err" + std::to_string(s)), io.File("in")));
    // The window's own send, busy files tried again as a user would.
    std::vector<Spawned> windows;
    for (int w = 0; w < kWindows; ++w)
        windows.push_back(Spawned(
            {HISTORY_WRITER, folder, "window" + std::to_string(w), std::to_string(kLines), "send"},
            "/dev/null"));
    for (int s = 0; s < kScripts; ++s)
        EXPECT_EQ(ExitStatus(scripts[s]), 0) << io.Read("err" + std::to_string(s));
    for (Spawned& window : windows) EXPECT_EQ(window.Wait(), 0);

    std::map<std::string, int> next;
    std::istringstream history(ReadFile(folder + "QLX_file.txt"));
    int count = 0;
    for (std::string line; std::getline(history, line); ++count) {
        ASSERT_TRUE(line.ends_with('\r')) << "a torn line: " << line;
        line.pop_back();
        const std::size_t colon = line.find(":  ");
        ASSERT_NE(colon, std::string::npos) << line;
        EXPECT_EQ(line.substr(colon + 3), std::to_string(next[line.substr(0, colon)]++)) << line;
    }
    EXPECT_EQ(count, (kScripts + kWindows) * kLines);
    if (elsewhere) std::remove((folder + "QLX_file.txt").c_str());
}

namespace {

// korvel-cli follow running on a folder, its output kept in a file.
class Following : public testing::Test {
protected:
    void Start(std::vector<std::string> options)
    {
        std::vector<std::string> args = {"follow", "--folder", shared.Slash(), "--period", "20"};
        args.insert(args.end(), options.begin(), options.end());
        pid_ = StartCli(args, io.File("out"), io.File("err"));
    }
    void TearDown() override
    {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            ExitStatus(pid_);
        }
    }
    // Waits until the output is `expected`.
    void Prints(const std::string& expected)
    {
        EXPECT_TRUE(WaitUntil([&] { return io.Read("out") == expected; }))
            << "printed: " << testing::PrintToString(io.Read("out"))
            << "\nexpected: " << testing::PrintToString(expected);
    }
    void Append(const std::string& bytes)
    {
        std::ofstream(shared.File("QLX_file.txt"), std::ios::binary | std::ios::app) << bytes;
    }

    TempDir shared, io, programs;
    Participant boris{shared.Slash(), "Boris", programs.Slash()};
    pid_t pid_ = -1;
};

}  // namespace

TEST_F(Following, PrintsAppendsLoneBreaksAClearAndARewrite)
{
    shared.Write("QLX_file.txt", "A:  one\r\nA:  two\r\nA:  three\r\n");
    Start({"--lines", "2"});
    std::string expected = "A:  two\nA:  three\n";
    Prints(expected);
    ASSERT_EQ(boris.Say("hi"), "");
    Prints(expected += "Boris:  hi\n");
    Append("lone LF\nlone CR\rpart");
    Prints(expected += "lone LF\nlone CR\npart\n");
    Append("ly there\r\n");  // the last line grew: printed again whole
    Prints(expected += "partly there\n");
    ASSERT_EQ(boris.Run(&chat::Chat::ClearSteps), "");
    Prints(expected +=
           std::string(cli::kRewritten) + "\n" + platform::Cp1251ToUtf8(ClearedBy("Boris")) + "\n");
    ASSERT_EQ(boris.Say("after"), "");
    Prints(expected += "Boris:  after\n");
    shared.Write("QLX_file.txt", "x\r\ny\r\nz\r\n");
    Prints(expected += std::string(cli::kRewritten) + "\ny\nz\n");
    EXPECT_EQ(io.Read("err"), "");
}

TEST_F(Following, AHostileFileReachesTheTerminalHarmless)
{
    const std::string longLine(1 << 20, 'w');
    shared.Write("QLX_file.txt", "\x1B]0;owned\x07\x1B[2J\r\nnul\0here\x9B"
                                 "2J\r\n"s +
                                     longLine);
    Start({"--lines", "3"});
    std::string expected = "^[]0;owned^G^[[2J\nnul\xE2\x90\x80here\xE2\x80\xBA"
                           "2J\n" +
                           longLine + "\n";
    Prints(expected);
    Append("\r\n" + longLine + "\x1B[8m\r\n");  // a mebibyte more, and a hidden-text sequence
    Prints(expected += longLine + "^[[8m\n");
}

// A read that fails (the file gone) is noted once, not at every tick, and follow goes on.
TEST_F(Following, NotesAFailingReadOnceAndGoesOn)
{
    shared.Write("QLX_file.txt", "A:  one\r\n");
    Start({});
    Prints("A:  one\n");
    std::filesystem::remove(shared.File("QLX_file.txt"));
    const std::string gone = "korvel-cli: Cannot open file \"" + shared.File("QLX_file.txt") +
                             "\". No such file or directory.\n";
    EXPECT_TRUE(WaitUntil([&] { return io.Read("err") == gone; })) << io.Read("err");
    shared.Write("QLX_file.txt", "B:  back\r\n");
    Prints("A:  one\n" + std::string(cli::kRewritten) + "\nB:  back\n");
    EXPECT_EQ(io.Read("err"), gone);
}

TEST_F(Following, RawPrintsTheFilesBytes)
{
    shared.Write("QLX_file.txt", "\x1B[31m\xCF\0\r\nlast"s);
    const CliResult raw = RunCli({"follow", "--folder", shared.Slash(), "--once", "--raw"});
    EXPECT_EQ(raw.status, 0);
    EXPECT_EQ(raw.out, "\x1B[31m\xCF\0\r\nlast\r\n"s);
}

// `follow | head` ends follow quietly once head has gone, even while nothing new arrives.
TEST_F(Following, EndsQuietlyWhenItsOutputCloses)
{
    shared.Write("QLX_file.txt", "one\r\ntwo\r\n");
    int pipeFds[2];
    ASSERT_EQ(pipe2(pipeFds, O_CLOEXEC), 0);
    const std::string out = "/dev/fd/" + std::to_string(pipeFds[1]);
    pid_ = StartCli({"follow", "--folder", shared.Slash(), "--period", "20"}, out, io.File("err"));
    close(pipeFds[1]);
    char first[8] = {};
    ASSERT_EQ(read(pipeFds[0], first, 4), 4);
    EXPECT_EQ(std::string(first), "one\n");
    close(pipeFds[0]);
    EXPECT_EQ(ExitStatus(pid_), 0);
    pid_ = -1;
    EXPECT_EQ(io.Read("err"), "");
}
