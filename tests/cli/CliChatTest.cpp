// korvel-cli chat in a terminal: a pseudo-terminal drives it as a user's terminal would, and the
// window's operations stand for another participant.
#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <functional>

#include "support/Participant.h"
#include "RunCli.h"
#include "platform/CodePage.h"

namespace {

// korvel-cli chat on the other side of a pseudo-terminal, as the session's leader: the process
// that a closed terminal hangs up.
class InTerminal {
public:
    explicit InTerminal(const std::string& folder)
    {
        std::vector<std::string> args = {KORVEL_CLI, "chat", "--folder", folder,
                                         "--name",   "Anna", "--period", "20"};
        std::vector<std::string> env = CliEnvironment();
        pid_ = forkpty(&master_, nullptr, nullptr, nullptr);
        if (pid_ == 0) {
            execve(KORVEL_CLI, Pointers(args).data(), Pointers(env).data());
            _exit(127);
        }
        fcntl(master_, F_SETFL, O_NONBLOCK);
    }
    ~InTerminal()
    {
        Close();
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            ExitStatus(pid_);
        }
    }

    // Everything the terminal has shown so far.
    const std::string& Shown()
    {
        char buffer[4096];
        ssize_t got;
        while (master_ >= 0 && (got = read(master_, buffer, sizeof buffer)) > 0)
            shown_.append(buffer, got);
        return shown_;
    }
    void Type(const std::string& keys)
    {
        ASSERT_EQ(write(master_, keys.data(), keys.size()), ssize_t(keys.size()));
    }
    void Close()
    {
        if (master_ >= 0) close(master_);
        master_ = -1;
    }
    pid_t Pid() const { return pid_; }
    int Wait() { return ExitStatus(std::exchange(pid_, -1)); }

private:
    int master_ = -1;
    pid_t pid_ = -1;
    std::string shown_;
};

}  // namespace

TEST(CliChat, ASessionInATerminalEndsWithItsMarkerHoweverItEnds)
{
    const std::string started = platform::Utf8ToCp1251("{ Сеанс начат Anna-");
    const std::string ended = platform::Utf8ToCp1251("{ Сеанс завершен Anna-");
    struct Row {
        const char* how;
        std::function<void(InTerminal&)> end;
    };
    const std::vector<Row> rows = {
        {"the terminal closed (SIGHUP)", [](InTerminal& t) { t.Close(); }},
        {"Ctrl+C (SIGINT)", [](InTerminal& t) { t.Type("\x03"); }},
        {"SIGTERM", [](InTerminal& t) { kill(t.Pid(), SIGTERM); }},
        {"end of input, Ctrl+D", [](InTerminal& t) { t.Type("\x04"); }},
    };
    for (const Row& row : rows) {
        TempDir shared, programs;
        shared.Write("QLX_file.txt", "Boris:  earlier\r\n");
        Participant boris(shared.Slash(), "Boris", programs.Slash());
        const auto history = [&] { return shared.Read("QLX_file.txt"); };
        InTerminal terminal(shared.Slash());
        ASSERT_TRUE(WaitUntil([&] { return history().find(started) != std::string::npos; }))
            << row.how;
        EXPECT_NE(terminal.Shown().find("Boris:  earlier"), std::string::npos) << row.how;

        ASSERT_EQ(boris.Say("hi Anna"), "");
        EXPECT_TRUE(WaitUntil([&] {
            return terminal.Shown().find("Boris:  hi Anna") != std::string::npos;
        })) << row.how
            << ": " << terminal.Shown();
        terminal.Type("hello Boris\n");
        EXPECT_TRUE(WaitUntil([&] {
            return history().find("Anna:  hello Boris") != std::string::npos;
        })) << row.how
            << ": " << history();
        // Another line after it, so the terminal has had the time to show ours, had it shown it.
        ASSERT_EQ(boris.Say("bye"), "");
        EXPECT_TRUE(
            WaitUntil([&] { return terminal.Shown().find("Boris:  bye") != std::string::npos; }));
        EXPECT_EQ(terminal.Shown().find("Anna:  hello"), std::string::npos) << terminal.Shown();

        row.end(terminal);
        EXPECT_EQ(terminal.Wait(), 0) << row.how;
        std::string file = history();
        if (file.ends_with("\r\n")) file.resize(file.size() - 2);
        const std::size_t lastLine = file.rfind("\r\n");
        ASSERT_NE(lastLine, std::string::npos);
        EXPECT_TRUE(file.substr(lastLine + 2).starts_with(ended)) << row.how << ": " << file;
    }
}
