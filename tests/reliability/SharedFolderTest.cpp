// A history folder that several users share, as a team sets one up: a group folder with the
// setgid bit, a folder for everyone (1777, sticky), and the same with the kernel's
// fs.protected_regular at 2, which refuses every open that asks to create another user's file in
// a sticky folder. Two users, each in a process of their own, start, send, clear and close, and
// each sees the other's lines. And a link that someone put in the history file's place: nothing
// is written through it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "support/Child.h"
#include "support/Files.h"
#include "support/Participant.h"
#include "support/TempDir.h"
#include "UserWindow.h"

using chat::Chat;

namespace {

constexpr gid_t kTeam = 5000;
const UserWindow::Identity kAnna{5001, 5001, {kTeam}};
const UserWindow::Identity kBoris{5002, 5002, {kTeam}};

bool IsRoot() { return geteuid() == 0; }

// The kernel's fs.protected_regular set for as long as this lives, and then put back.
class ProtectedRegular {
public:
    explicit ProtectedRegular(const std::string& value)
    {
        std::ifstream(kSetting) >> old_;
        if (old_.empty()) return;
        set_ = Write(value) && Read() == value;
    }
    ~ProtectedRegular()
    {
        if (!old_.empty()) Write(old_);
    }
    bool Set() const { return set_; }

private:
    static constexpr const char* kSetting = "/proc/sys/fs/protected_regular";
    static bool Write(const std::string& value)
    {
        std::ofstream out(kSetting);
        out << value << "\n";
        return static_cast<bool>(out.flush());
    }
    static std::string Read()
    {
        std::string value;
        std::ifstream(kSetting) >> value;
        return value;
    }
    std::string old_;
    bool set_ = false;
};

class SharedFolderTest : public testing::Test {
protected:
    SharedFolderTest()
    {
        chmod(dir.Path().c_str(), 0755);
        for (const auto& [name, who] : {std::pair{"anna", kAnna}, std::pair{"boris", kBoris}}) {
            std::filesystem::create_directories(programs + name);
            (void)!chown((programs + name).c_str(), who.uid, who.gid);
        }
        std::filesystem::create_directory(shared);
    }

    // Makes the shared folder as the team's administrator would.
    void ShareFolder(mode_t mode, gid_t group)
    {
        (void)!chown(shared.c_str(), 0, group);
        chmod(shared.c_str(), mode);
    }

    // Anna and Boris chat through the shared folder; returns what went wrong, "" when nothing.
    std::string Conversation()
    {
        UserWindow anna(kAnna, shared + "/", "Anna", programs + "anna/");
        UserWindow boris(kBoris, shared + "/", "Boris", programs + "boris/");
        std::ostringstream wrong;
        const auto step = [&](UserWindow& who, const char* whoName, const std::string& command) {
            const std::string failure = who.Do(command);
            if (!failure.empty()) wrong << whoName << " " << command << ": " << failure << "\n";
        };
        const auto sees = [&](UserWindow& who, const char* whoName, const std::string& text) {
            const std::string history = who.Do("history");
            if (history.find(text) == std::string::npos)
                wrong << whoName << " does not see \"" << text << "\" in: " << history << "\n";
        };
        step(anna, "Anna", "clear");
        step(anna, "Anna", "start");
        step(boris, "Boris", "start");
        step(boris, "Boris", "send hi Anna");
        step(anna, "Anna", "refresh");
        sees(anna, "Anna", "Boris:  hi Anna");
        step(anna, "Anna", "send hi Boris");
        step(boris, "Boris", "refresh");
        sees(boris, "Boris", "Anna:  hi Boris");
        step(boris, "Boris", "clear");
        step(anna, "Anna", "refresh");
        sees(anna, "Anna", ClearedBy("Boris"));
        step(anna, "Anna", "send after the clear");
        step(boris, "Boris", "end");
        step(anna, "Anna", "end");
        const std::string expected = ClearedBy("Boris") + "\r\nAnna:  after the clear\r\n" +
                                     EndMarker("Boris") + "\r\n" + EndMarker("Anna");
        if (ReadFile(History()) != expected) wrong << "the file holds: " << ReadFile(History());
        return wrong.str();
    }

    std::string History() const { return shared + "/QLX_file.txt"; }

    // Runs `body` in a process of Boris's; returns what it returned.
    template <class Body>
    static int RunAsBoris(Body body)
    {
        const std::string answer = InChild([&] {
            if (setgroups(kBoris.groups.size(), kBoris.groups.data()) != 0 ||
                setresgid(kBoris.gid, kBoris.gid, kBoris.gid) != 0 ||
                setresuid(kBoris.uid, kBoris.uid, kBoris.uid) != 0)
                return std::string("-1");
            return std::to_string(body());
        });
        return std::atoi(answer.c_str());
    }

    TempDir dir;
    const std::string shared = dir.File("share");
    const std::string programs = dir.Slash() + "programs/";
};

}  // namespace

TEST_F(SharedFolderTest, TwoUsersChatInAGroupFolderAndInAFolderForEveryone)
{
    if (!IsRoot()) GTEST_SKIP() << "taking two users' ids needs root";
    const struct Row {
        const char* what;
        mode_t mode;
        gid_t group;
        mode_t fileMode;  // what the history file that Anna created gets
    } rows[] = {
        {"a setgid group folder", 02775, kTeam, 0664},
        {"a folder for everyone", 01777, 0, 0666},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        std::filesystem::remove(History());
        ShareFolder(row.mode, row.group);
        EXPECT_EQ(Conversation(), "");
        struct stat info = {};
        ASSERT_EQ(stat(History().c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, row.fileMode);
        EXPECT_EQ(info.st_uid, kAnna.uid);  // Boris's clear rewrote her file in place
        EXPECT_EQ(info.st_gid, row.group == kTeam ? kTeam : kAnna.gid);
    }
}

// Only an open that does not ask to create the file gets through to another user's file there.
TEST_F(SharedFolderTest, TwoUsersChatInAStickyFolderWhereTheKernelProtectsFiles)
{
    if (!IsRoot()) GTEST_SKIP() << "taking two users' ids needs root";
    const struct Row {
        const char* what;
        mode_t mode;
        gid_t group;
    } rows[] = {
        {"a folder for everyone", 01777, 0},
        {"a sticky group folder", 03775, kTeam},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        std::filesystem::remove(History());
        ShareFolder(row.mode, row.group);
        ProtectedRegular protectedRegular("2");
        if (!protectedRegular.Set())
            GTEST_SKIP() << "fs.protected_regular cannot be set to 2 here (no write access to "
                            "/proc/sys/fs); the sticky-folder case is not tested";
        // The fault the kernel makes of an open that asks to create: Boris cannot open Anna's
        // file that way, although its rights let him write it.
        {
            UserWindow anna(kAnna, shared + "/", "Anna", programs + "anna/");
            ASSERT_EQ(anna.Do("clear"), "");
        }
        const int refused = RunAsBoris([&] {
            const int fd = open(History().c_str(), O_RDWR | O_CREAT, 0666);
            return fd < 0 ? errno : 0;
        });
        EXPECT_EQ(refused, EACCES) << "the kernel does not protect the file: not the fault tested";
        std::filesystem::remove(History());
        EXPECT_EQ(Conversation(), "");
    }
}

TEST_F(SharedFolderTest, ALinkInPlaceOfTheHistoryFileWritesNothingThroughIt)
{
    // Someone who may write the folder links the history file to a file of Anna's: a symbolic
    // link, or a second name for the file itself (a hard link, where the kernel allows it).
    const std::string target = dir.File("anna's .bashrc");
    const std::string startup = "export PATH=$HOME/bin:$PATH\nalias ll='ls -l'\n";
    const struct {
        const char* kind;
        void (*make)(const std::filesystem::path&, const std::filesystem::path&);
        const char* why;
    } links[] = {
        {"symbolic",
         [](const auto& to, const auto& at) { std::filesystem::create_symlink(to, at); },
         "Too many levels of symbolic links"},
        {"hard", [](const auto& to, const auto& at) { std::filesystem::create_hard_link(to, at); },
         "Too many links"},
    };
    std::filesystem::create_directories(programs + "root");
    for (const auto& link : links) {
        SCOPED_TRACE(std::string(link.kind) + " link");
        dir.Write("anna's .bashrc", startup);
        link.make(target, History());

        Participant anna(shared + "/", "Anna", programs + "root/");
        anna.chat.StartUp([] {});
        const std::string refused = "\"" + History() + "\". " + link.why;
        EXPECT_EQ(anna.Run(&Chat::ClearSteps), "Cannot create file " + refused);
        EXPECT_EQ(anna.Say("hello"), "Cannot create file " + refused);
        EXPECT_EQ(anna.fields.Edit, "hello");
        EXPECT_EQ(anna.Run(&Chat::StartSessionSteps), "Cannot open file " + refused);
        EXPECT_EQ(anna.Run(&Chat::RefreshSteps), "Cannot open file " + refused);
        EXPECT_EQ(anna.Run(&Chat::EndSessionSteps), "Cannot create file " + refused);
        EXPECT_EQ(ReadFile(target), startup);
        std::filesystem::remove(History());
    }
}
