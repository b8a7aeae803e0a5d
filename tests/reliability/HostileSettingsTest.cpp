// Settings files no user would write: binary garbage, enormous lines, a million lines. Loading
// gives the fields the file's first three lines, or the stated message after the lines there
// are; never a crash or a hang. When such settings point at the shared folder, the chat
// operations that follow report what they must and keep every line of the history.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <random>

#include "support/Child.h"
#include "support/FailureOf.h"
#include "support/Files.h"
#include "support/Participant.h"
#include "support/Reference.h"
#include "platform/CodePage.h"
#include "platform/FileFailures.h"
#include "support/TempDir.h"

using chat::Chat;

namespace {

constexpr std::size_t kMiB = 1 << 20;
// Three lines of 32767 characters, each with its CR LF: the longest settings file read.
constexpr std::size_t kSettingsFileLimit = 3 * (32767 + 2);

std::string RandomBytes(std::size_t size, unsigned seed)
{
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (char& byte : bytes) byte = static_cast<char>(random());
    return bytes;
}

// The first bytes of a file that may be a sparse one of gigabytes.
std::string Head(const std::string& file)
{
    std::ifstream in(file, std::ios::binary);
    std::string bytes(64, '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    return bytes;
}

std::string ManyLines(int count)
{
    std::string text;
    for (int i = 0; i < count; ++i) text += "line " + std::to_string(i) + "\r\n";
    return text;
}

}  // namespace

TEST(HostileSettings, LoadAsStatedAndLoseNoHistory)
{
    TempDir shared;
    TempDir program;
    const std::string path = shared.Slash();
    struct Row {
        const char* what;
        std::string bytes;
    };
    const Row rows[] = {
        {"binary garbage", RandomBytes(64 * 1024, 7)},
        {"garbage after the folder", path + "\r\n" + RandomBytes(64 * 1024, 8)},
        {"huge lines after the folder",
         path + "\r\n" + std::string(10 * kMiB, 'n') + "\r\n" + std::string(10 * kMiB, '9')},
        {"a million lines after the folder", path + "\r\n" + ManyLines(1000000)},
        {"one huge line", std::string(10 * kMiB, 'p')},
        {"NUL bytes only", std::string(kMiB, '\0')},
    };
    const std::string history = "Boris:  an old line\r\n";
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        shared.Write("QLX_file.txt", history);
        program.Write("QLX_Settings.dat", row.bytes);
        Participant anna("", "", program.Slash());
        const chat::MainFields defaults;
        anna.fields = defaults;

        const std::string failure = FailureOf([&] { anna.chat.StartUp([] {}); });
        // A file longer than three lines of the longest fields is refused unread, and the
        // fields keep their defaults.
        const bool tooLong = row.bytes.size() > kSettingsFileLimit;
        const std::vector<std::string> lines =
            tooLong ? std::vector<std::string>{} : reference::SettingsLines(row.bytes);
        if (tooLong)
            EXPECT_EQ(failure, "Cannot open file \"" + program.Slash() +
                                   "QLX_Settings.dat\". File too large");
        else
            EXPECT_EQ(failure, lines.size() < 3 ? "List index out of bounds (" +
                                                      std::to_string(lines.size()) + ")"
                                                : "");
        const std::string* const loaded[] = {&anna.fields.Path, &anna.fields.Name,
                                             &anna.fields.Edit1};
        const std::string* const unloaded[] = {&defaults.Path, &defaults.Name, &defaults.Edit1};
        for (std::size_t i = 0; i < 3; ++i)
            EXPECT_TRUE(*loaded[i] == (i < lines.size() ? lines[i] : *unloaded[i])) << "line " << i;

        if (anna.fields.Path != path) continue;
        // The operations the user would try next, with the garbage name and period.
        const std::string start = anna.Run(&Chat::StartSessionSteps);
        EXPECT_TRUE(start.empty() || start == "'" + platform::Cp1251ToUtf8(anna.fields.Edit1) +
                                                  "' is not a valid integer value");
        EXPECT_EQ(anna.Say("still here"), "");
        const std::string after = ReadFile(shared.File("QLX_file.txt"));
        EXPECT_EQ(after.compare(0, history.size(), history), 0) << "an old line was lost";
        EXPECT_TRUE(after.ends_with(anna.fields.Name + ":  still here\r\n"));
    }
}

// A folder name far past what the system takes is reported, not crashed on; from the settings file
// it comes no longer than the file may be.
TEST(HostileSettings, AHugeFolderNameIsReported)
{
    TempDir program;
    program.Write("QLX_Settings.dat", std::string(32767, 'p') + "\r\nAnna\r\n250\r\n");
    Participant anna("", "", program.Slash());
    anna.chat.StartUp([] {});
    EXPECT_EQ(anna.fields.Path, std::string(32767, 'p'));
    const std::string failure = anna.Run(&Chat::StartSessionSteps);
    EXPECT_TRUE(failure.starts_with("Cannot open file \"")) << failure.substr(0, 100);
    EXPECT_TRUE(failure.ends_with("QLX_file.txt\". File name too long")) << failure.substr(0, 100);
    EXPECT_FALSE(anna.fields.Timer1.enabled);
}

// A settings file that start-up could not read holds settings the window never saw: the close
// must not put the defaults over it unless the user chose something of their own, by typing a
// field or by starting a session (which saves what was typed).
TEST(HostileSettings, AFileThatCouldNotBeReadIsSavedOverOnlyWhenTheUserChoseSomething)
{
    enum class Load { Unreadable, LongLines, Sparse, Unanswered };
    enum class User { DoesNothing, TypesAName, StartsASession };
    const struct Row {
        const char* what;
        Load load;
        User user;
        bool savedAtClose;
    } rows[] = {
        {"unreadable, nothing done", Load::Unreadable, User::DoesNothing, false},
        {"unreadable, a name typed", Load::Unreadable, User::TypesAName, true},
        {"unreadable, a session started", Load::Unreadable, User::StartsASession, true},
        {"three lines of 1 MiB, nothing done", Load::LongLines, User::DoesNothing, false},
        {"three lines of 1 MiB, a name typed", Load::LongLines, User::TypesAName, true},
        {"a 10 GiB sparse file, nothing done", Load::Sparse, User::DoesNothing, false},
        {"a 10 GiB sparse file, a session started", Load::Sparse, User::StartsASession, true},
        {"no answer in time, nothing done", Load::Unanswered, User::DoesNothing, false},
        {"no answer in time, a name typed", Load::Unanswered, User::TypesAName, true},
    };
    const bool root = geteuid() == 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        if (row.load == Load::Unreadable && !root) {
            std::cout << "[ skipped ] " << row.what << ": another user's ids need root\n";
            continue;
        }
        TempDir shared;
        TempDir program;
        shared.Write("QLX_file.txt", "Boris:  an old line\r\n");
        const std::string file = program.File("QLX_Settings.dat");
        const std::string line(kMiB, 's');
        program.Write("QLX_Settings.dat", row.load == Load::LongLines
                                              ? line + "\r\n" + line + "\r\n" + line + "\r\n"
                                              : "kept/\r\nKept\r\n1000\r\n");
        if (row.load == Load::Sparse) std::filesystem::resize_file(file, std::uintmax_t{10} << 30);
        struct stat before = {};
        ASSERT_EQ(stat(file.c_str(), &before), 0);
        const std::string head = Head(file);

        // The user's window, as another user for the unreadable file (root reads any file).
        const std::string answer = InChild([&] {
            if (row.load == Load::Unreadable &&
                (chmod(file.c_str(), 0) != 0 || chmod(program.Path().c_str(), 0777) != 0 ||
                 chmod(shared.Path().c_str(), 0777) != 0 ||
                 chmod(shared.File("QLX_file.txt").c_str(), 0666) != 0 ||
                 setresgid(65534, 65534, 65534) != 0 || setresuid(65534, 65534, 65534) != 0))
                return std::string("cannot become another user");
            Participant anna("", "", program.Slash());
            anna.fields = chat::MainFields();
            const std::string start = row.load == Load::Unanswered
                                          ? FailureOf([&] { anna.chat.StartUpUnanswered(file); })
                                          : FailureOf([&] { anna.chat.StartUp([] {}); });
            if (!start.starts_with("Cannot open file \"" + file + "\"."))
                return "start-up: " + start;
            if (anna.fields.Path != "C:/" || anna.fields.Name != "Gurvo" ||
                anna.fields.Edit1 != "250")
                return std::string("fields not at their defaults");
            if (row.user == User::TypesAName) anna.fields.Name = "Anna";
            if (row.user == User::StartsASession) {
                anna.fields.Path = shared.Slash();
                if (const std::string failure = anna.Run(&Chat::StartSessionSteps);
                    !failure.empty())
                    return "start session: " + failure;
                anna.fields.Path = "C:/";  // typed back as it was: the session still counts
            }
            return anna.Run(&Chat::EndSessionSteps);
        });
        // The history folder of the defaults does not exist: the marker's failure comes first.
        EXPECT_TRUE(answer.starts_with("Cannot create file \"")) << answer;

        struct stat after = {};
        ASSERT_EQ(stat(file.c_str(), &after), 0);
        if (row.savedAtClose) {
            const std::string name = row.user == User::TypesAName ? "Anna" : "Gurvo";
            EXPECT_EQ(program.Read("QLX_Settings.dat"), "C:/\r\n" + name + "\r\n250\r\n");
        } else {
            EXPECT_EQ(after.st_ino, before.st_ino) << "replaced";
            EXPECT_EQ(after.st_size, before.st_size);
            EXPECT_EQ(after.st_mode & 07777,
                      row.load == Load::Unreadable ? 0u : before.st_mode & 07777);
            EXPECT_EQ(Head(file), head);
        }
    }
}
