// Settings files no user would write: binary garbage, enormous lines, a million lines. Loading
// gives the fields the file's first three lines, or the stated message after the lines there
// are; never a crash or a hang. When such settings point at the shared folder, the chat
// operations that follow report what they must and keep every line of the history.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "FailureOf.h"
#include "Files.h"
#include "Participant.h"
#include "Reference.h"
#include "platform/CodePage.h"
#include "TempDir.h"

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

std::string ManyLines(int count)
{
    std::string text;
    for (int i = 0; i < count; ++i) text += "line " + std::to_string(i) + "\r\n";
    return text;
}

} // namespace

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
        const std::string* const loaded[] = {&anna.fields.Path, &anna.fields.Name, &anna.fields.Edit1};
        const std::string* const unloaded[] = {&defaults.Path, &defaults.Name, &defaults.Edit1};
        for (std::size_t i = 0; i < 3; ++i)
            EXPECT_TRUE(*loaded[i] == (i < lines.size() ? lines[i] : *unloaded[i])) << "line " << i;

        if (anna.fields.Path != path) continue;
        // The operations the user would try next, with the garbage name and period.
        const std::string start = anna.Run(&Chat::StartSession);
        EXPECT_TRUE(start.empty() ||
                    start == "'" + platform::Cp1251ToUtf8(anna.fields.Edit1) +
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
    const std::string failure = anna.Run(&Chat::StartSession);
    EXPECT_TRUE(failure.starts_with("Cannot open file \"")) << failure.substr(0, 100);
    EXPECT_TRUE(failure.ends_with("QLX_file.txt\". File name too long")) << failure.substr(0, 100);
    EXPECT_FALSE(anna.fields.Timer1.enabled);
}
