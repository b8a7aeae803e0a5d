// Faults that strike a running chat: the history folder vanishes and comes back, loses its write
// right and gets it back, the disk fills and is freed. While a fault lasts each operation reports
// the stated message and changes nothing; the typed text and every line in the file survive; and
// once the fault is over the next operations succeed by themselves.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <sstream>

#include "support/Child.h"
#include "support/Files.h"
#include "Mounts.h"
#include "support/Participant.h"
#include "support/TempDir.h"

using chat::Chat;

namespace {

// Long enough to need fresh room on any disk, not only what is left in the file's last block.
const std::string kMessage = "during the fault " + std::string(6000, '.');

struct Fault {
    std::function<bool()> begin;
    std::function<bool()> end;
};

std::string StepResult(const std::string& failure) { return failure.empty() ? "ok" : failure; }

// Anna and Boris chat in `folder`; the fault begins; Anna's window gets a refresh tick and she
// sends; the fault ends; her window refreshes and she presses Enter again. Returns what happened,
// a line a step, so that it can come back from a child process.
std::string ChatThroughFault(const std::string& folder, const std::string& programs,
                             const Fault& fault)
{
    std::filesystem::create_directories(programs + "anna");
    std::filesystem::create_directories(programs + "boris");
    Participant anna(folder, "Anna", programs + "anna/");
    Participant boris(folder, "Boris", programs + "boris/");
    anna.chat.StartUp([] {});
    boris.chat.StartUp([] {});

    std::ostringstream out;
    const auto step = [&](const char* what, const std::string& failure) {
        out << what << ": " << StepResult(failure) << "\n";
    };
    const auto onDisk = [&] { return ReadFile(folder + "QLX_file.txt"); };

    const bool ready = anna.Run(&Chat::ClearSteps).empty() &&
                       anna.Run(&Chat::StartSessionSteps).empty() &&
                       boris.Run(&Chat::StartSessionSteps).empty() && boris.Say("before").empty() &&
                       anna.Run(&Chat::RefreshSteps).empty();
    if (!ready) return "the chat did not start";
    const std::string fileBefore = onDisk();
    const std::string windowBefore = anna.chat.History();

    if (!fault.begin()) return "the fault could not be made";
    step("refresh", anna.Run(&Chat::RefreshSteps));
    step("send", anna.Say(kMessage));
    out << "typed text kept: " << (anna.fields.Edit == kMessage) << "\n";
    out << "window kept: " << (anna.chat.History() == windowBefore) << "\n";
    if (!fault.end()) return out.str() + "the fault could not be ended";

    step("refresh after", anna.Run(&Chat::RefreshSteps));
    step("send again", anna.Run(&Chat::SendSteps));
    step("other window", boris.Run(&Chat::RefreshSteps));
    const std::string fileAfter = onDisk();
    out << "every line kept: " << (fileAfter == fileBefore + "\r\nAnna:  " + kMessage) << "\n";
    out << "windows agree: "
        << (anna.chat.History() == fileAfter && boris.chat.History() == fileAfter) << "\n";
    return out.str();
}

std::string Expected(const std::string& refresh, const std::string& send)
{
    return "refresh: " + StepResult(refresh) + "\nsend: " + StepResult(send) +
           "\ntyped text kept: 1\nwindow kept: 1\nrefresh after: ok\nsend again: ok\n"
           "other window: ok\nevery line kept: 1\nwindows agree: 1\n";
}

bool MountingWorks()
{
    static const bool works =
        InChild([] {
            TempDir probe;
            return std::string(OwnMountNamespace() && MountTmpfs(probe.Path(), "64k") &&
                                       Unmount(probe.Path())
                                   ? "yes"
                                   : "no");
        }) == "yes";
    return works;
}

// Fills the disk that holds `filler` with that one file, to the last byte.
bool FillDisk(const std::string& filler)
{
    const int fd = open(filler.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) return false;
    const std::string block(4096, 'f');
    while (write(fd, block.data(), block.size()) > 0) {
    }
    const bool full = errno == ENOSPC;
    while (write(fd, block.data(), 1) > 0) {
    }
    close(fd);
    return full;
}

void ChownTree(const std::filesystem::path& top)
{
    (void)!lchown(top.c_str(), 65534, 65534);
    for (const auto& entry : std::filesystem::recursive_directory_iterator(top))
        (void)!lchown(entry.path().c_str(), 65534, 65534);
}

class FaultsTest : public testing::Test {
protected:
    FaultsTest() { std::filesystem::create_directory(shared); }

    std::string Name() const { return shared + "/QLX_file.txt"; }

    TempDir dir;
    const std::string shared = dir.File("share");
    const std::string programs = dir.Slash() + "programs/";
};

}  // namespace

TEST_F(FaultsTest, TheFolderVanishesAndComesBack)
{
    const std::string away = dir.File("away");
    const Fault fault{[&] { return std::rename(shared.c_str(), away.c_str()) == 0; },
                      [&] { return std::rename(away.c_str(), shared.c_str()) == 0; }};
    EXPECT_EQ(ChatThroughFault(shared + "/", programs, fault),
              Expected("Cannot open file \"" + Name() + "\". No such file or directory",
                       "Cannot create file \"" + Name() + "\". No such file or directory"));
}

TEST_F(FaultsTest, TheShareTurnsReadOnlyAndWritableAgain)
{
    if (!MountingWorks()) GTEST_SKIP() << "no right to mount here; rights are also taken below";
    const std::string transcript = InChild([&] {
        if (!OwnMountNamespace()) return std::string("no mount namespace");
        return ChatThroughFault(
            shared + "/", programs,
            {[&] { return BindReadOnly(shared); }, [&] { return Unmount(shared); }});
    });
    EXPECT_EQ(transcript,
              Expected("", "Cannot create file \"" + Name() + "\". Read-only file system"));
}

// As an ordinary user, since root passes every permission check.
TEST_F(FaultsTest, TheFileLosesItsWriteRightAndGetsItBack)
{
    if (geteuid() != 0) GTEST_SKIP() << "giving the files to another user needs root";
    ChownTree(dir.Path());
    const std::string transcript = InChild([&] {
        if (!BecomeNobody()) return std::string("cannot drop rights");
        return ChatThroughFault(shared + "/", programs,
                                {[&] { return chmod(Name().c_str(), 0444) == 0; },
                                 [&] { return chmod(Name().c_str(), 0644) == 0; }});
    });
    EXPECT_EQ(transcript, Expected("", "Cannot create file \"" + Name() + "\". Permission denied"));
}

TEST_F(FaultsTest, TheFolderLosesAllRightsAndGetsThemBack)
{
    if (geteuid() != 0) GTEST_SKIP() << "giving the files to another user needs root";
    ChownTree(dir.Path());
    const std::string transcript = InChild([&] {
        if (!BecomeNobody()) return std::string("cannot drop rights");
        return ChatThroughFault(shared + "/", programs,
                                {[&] { return chmod(shared.c_str(), 0) == 0; },
                                 [&] { return chmod(shared.c_str(), 0755) == 0; }});
    });
    EXPECT_EQ(transcript, Expected("Cannot open file \"" + Name() + "\". Permission denied",
                                   "Cannot create file \"" + Name() + "\". Permission denied"));
}

// On a small disk of its own.
TEST_F(FaultsTest, TheDiskFillsAndIsFreed)
{
    if (!MountingWorks())
        GTEST_SKIP() << "no right to mount here; the file-size limit below stands in";
    const std::string filler = shared + "/filler";
    const std::string transcript = InChild([&] {
        if (!OwnMountNamespace() || !MountTmpfs(shared, "64k")) return std::string("no disk");
        return ChatThroughFault(
            shared + "/", programs,
            {[&] { return FillDisk(filler); }, [&] { return unlink(filler.c_str()) == 0; }});
    });
    EXPECT_EQ(transcript, Expected("", "Stream write error"));
}

// A limit on the size of files this process writes (as a quota would be) is reached and raised.
TEST_F(FaultsTest, AFileSizeLimitIsReachedAndRaised)
{
    const std::string transcript = InChild([&] {
        std::signal(SIGXFSZ, SIG_IGN);
        const auto limit = [&](rlim_t bytes) {
            const rlimit value{bytes, RLIM_INFINITY};
            return setrlimit(RLIMIT_FSIZE, &value) == 0;
        };
        return ChatThroughFault(shared + "/", programs,
                                {[&] { return limit(std::filesystem::file_size(Name())); },
                                 [&] { return limit(RLIM_INFINITY); }});
    });
    EXPECT_EQ(transcript, Expected("", "Stream write error"));
}

// The program's folder is on the disk that fills: starting a session reads and marks the history
// but cannot save the settings; the old settings stay whole, and the next save succeeds.
TEST_F(FaultsTest, AFullDiskKeepsTheOldSettings)
{
    if (!MountingWorks()) GTEST_SKIP() << "no right to mount here";
    const std::string transcript = InChild([&] {
        const std::string program = programs + "anna/";
        std::filesystem::create_directories(program);
        if (!OwnMountNamespace() || !MountTmpfs(program, "64k")) return std::string("no disk");
        Participant anna(shared + "/", "Anna", program);
        anna.chat.StartUp([] {});
        std::ostringstream out;
        out << "clear: " << StepResult(anna.Run(&Chat::ClearSteps)) << "\n";
        out << "start: " << StepResult(anna.Run(&Chat::StartSessionSteps)) << "\n";
        const std::string saved = ReadFile(program + "QLX_Settings.dat");
        anna.fields.Name = "Anna Petrovna";
        if (!FillDisk(program + "filler")) return std::string("the disk did not fill");
        out << "start on a full disk: " << StepResult(anna.Run(&Chat::StartSessionSteps)) << "\n";
        out << "old settings whole: " << (ReadFile(program + "QLX_Settings.dat") == saved) << "\n";
        const auto entries = std::distance(std::filesystem::directory_iterator(program), {});
        out << "no side file left: " << (entries == 2) << "\n";  // the settings and the filler
        unlink((program + "filler").c_str());
        out << "end: " << StepResult(anna.Run(&Chat::EndSessionSteps)) << "\n";
        out << "saved: " << ReadFile(program + "QLX_Settings.dat") << "\n";
        return out.str();
    });
    EXPECT_EQ(transcript, "clear: ok\nstart: ok\nstart on a full disk: Stream write error\n"
                          "old settings whole: 1\nno side file left: 1\nend: ok\nsaved: " +
                              shared + "/\r\nAnna Petrovna\r\n250\r\n\n");
    EXPECT_EQ(dir.Read("share/QLX_file.txt"), ClearedBy("Anna") + "\r\n" + StartMarker("Anna") +
                                                  "\r\n" + StartMarker("Anna Petrovna") + "\r\n" +
                                                  EndMarker("Anna Petrovna"));
}
