// What a network share reports that a local disk does not, played by the fault file system
// (tests/faultfs): a write refused only at the flush or the close (a full disk or a quota on the
// server), and a share that keeps no locks (NFS without its lock service).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <future>
#include <fstream>
#include <optional>

#include "faultfs/FaultFs.h"
#include "support/Files.h"
#include "support/Participant.h"
#include "support/TempDir.h"
#include "platform/Failure.h"
#include "platform/LockWait.h"
#include "platform/LockedFile.h"

using chat::Chat;
using faultfs::FaultOp;

namespace {

class ShareReportsTest : public testing::Test {
protected:
    void SetUp() override
    {
        if (const std::string why = faultfs::FaultFs::Unavailable(); !why.empty())
            GTEST_SKIP() << why;
        fs.emplace();
        std::filesystem::create_directories(programs.Path() / "anna");
        anna.emplace(fs->MountSlash(), "Anna", programs.Slash() + "anna/");
        anna->chat.StartUp([] {});
    }

    std::string OnServer() const { return ReadFile(fs->InReal("QLX_file.txt")); }

    TempDir programs;
    std::optional<faultfs::FaultFs> fs;
    std::optional<Participant> anna;
};

}  // namespace

// The server takes the bytes and then refuses them at the flush or the close: the send, the
// markers and the clear are reported failed, the typed text stays, and the file is as it was,
// so that sending again gives the line once.
TEST_F(ShareReportsTest, AWriteRefusedAtTheFlushOrTheCloseIsReportedAndTakenBack)
{
    const std::string before = ClearedBy("Boris") + "\r\nBoris:  hi\r\n";
    for (const FaultOp op : {FaultOp::Fsync, FaultOp::Close}) {
        for (const int error : {EIO, EDQUOT}) {
            SCOPED_TRACE(std::string(faultfs::FaultOpName(op)) + " " + std::strerror(error));
            std::ofstream(fs->InReal("QLX_file.txt"), std::ios::binary) << before;
            ASSERT_EQ(anna->Run(&Chat::RefreshSteps), "");
            fs->Fail(op, "*", error);  // the clear's side file too

            EXPECT_EQ(anna->Say("hello"), "Stream write error");
            EXPECT_EQ(anna->fields.Edit, "hello");
            EXPECT_EQ(anna->Run(&Chat::StartSessionSteps), "Stream write error");
            EXPECT_EQ(anna->Run(&Chat::ClearSteps), "Stream write error");
            EXPECT_EQ(anna->Run(&Chat::EndSessionSteps), "Stream write error");
            EXPECT_EQ(OnServer(), before);
            EXPECT_EQ(anna->chat.History(), before);

            fs->ClearAll();
            EXPECT_EQ(anna->Run(&Chat::SendSteps), "");
            EXPECT_EQ(OnServer(), before + "Anna:  hello\r\n");
        }
    }
}

// Reads and writes go on without the lock (writers still take the side lock), and the user is
// told once, after the first operation that met the share, what that leaves unprotected.
TEST_F(ShareReportsTest, AShareWithoutLocksIsUsedAndTheUserToldOnce)
{
    fs->Fail(FaultOp::Lock, "QLX_file.txt", ENOLCK);
    EXPECT_EQ(anna->chat.TakeWarning(), std::nullopt);
    EXPECT_EQ(anna->Run(&Chat::ClearSteps), "");
    const std::string warning = "Cannot lock file \"" + fs->InMount("QLX_file.txt") +
                                "\". No locks available; a refresh may show a line half "
                                "written until the next one";
    EXPECT_EQ(anna->chat.TakeWarning(), warning);
    EXPECT_EQ(anna->Run(&Chat::StartSessionSteps), "");
    EXPECT_EQ(anna->Say("hello"), "");
    EXPECT_EQ(anna->Run(&Chat::RefreshSteps), "");
    EXPECT_EQ(anna->chat.TakeWarning(), std::nullopt);
    EXPECT_EQ(OnServer(), ClearedBy("Anna") + "\r\n" + StartMarker("Anna") + "\r\nAnna:  hello");
    EXPECT_GT(fs->Hits("QLX_file.txt"), 0u);
}

// A FUSE client keeps the byte-range locks on this computer, but the side lock keeps the
// writers of every computer apart: nothing is left to warn of, on a share as on a local folder.
TEST_F(ShareReportsTest, AClientThatKeepsItsLocksHereWarnsOfNothing)
{
    EXPECT_EQ(anna->Run(&Chat::ClearSteps), "");
    EXPECT_EQ(anna->Say("hello"), "");
    EXPECT_EQ(anna->chat.TakeWarning(), std::nullopt);
    EXPECT_FALSE(std::filesystem::exists(fs->InReal("QLX_file.txt.korvel-lock")))
        << "the side lock outlived the write";
}

// The file system keeps the locks itself and may not let a waiting lock call go; the bounded wait
// must still end, with the stated busy failure.
TEST_F(ShareReportsTest, TheWaitForALockEndsOnAFileSystemThatKeepsItsOwnLocks)
{
    std::ofstream(fs->InReal("QLX_file.txt"), std::ios::binary) << "x";
    std::optional<platform::LockedFile> held =
        platform::LockedFile::OpenForWrite(fs->InMount("QLX_file.txt"));
    std::future<std::string> send =
        std::async(std::launch::async, [&] { return anna->Say("hello"); });
    const bool ended = send.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
    held.reset();  // lets a wait that did not end go, so the test ends either way
    ASSERT_TRUE(ended) << "the wait for the lock did not end";
    EXPECT_EQ(send.get(), "Cannot create file \"" + fs->InMount("QLX_file.txt") +
                              "\". Device or resource busy");
}

// A lock service that fails for a moment (ENOLCK) is waited out by a writer, like a lock held
// elsewhere: the line goes in under the lock, and there is nothing to warn of.
TEST_F(ShareReportsTest, ALockServiceThatFailsForAMomentIsWaitedOut)
{
    EXPECT_EQ(anna->Run(&Chat::ClearSteps), "");
    const std::string before = OnServer();
    fs->Fail(FaultOp::Lock, "QLX_file.txt", ENOLCK, std::chrono::milliseconds(250));
    EXPECT_EQ(anna->Say("hello"), "");
    EXPECT_EQ(OnServer(), before + "\r\nAnna:  hello");
    EXPECT_EQ(anna->chat.TakeWarning(), std::nullopt);
}

// A lock call that the file system never answers, as an NFS lock service that waits for its status
// monitor (where writes use this wait), is given up at the deadline; the call left behind lets its
// lock go once the file system answers, so the next writer gets the file.
TEST_F(ShareReportsTest, ALockCallThatHangsIsGivenUpAtTheDeadline)
{
    std::ofstream(fs->InReal("QLX_file.txt"), std::ios::binary) << "x";
    const std::string path = fs->InMount("QLX_file.txt");
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    fs->StallOnly(FaultOp::Lock, "QLX_file.txt");
    std::future<int> lock = std::async(std::launch::async, [&] {
        return platform::LockBeforeEvenIfHung(
            fd, F_WRLCK, std::chrono::steady_clock::now() + platform::kLockWait);
    });
    const bool ended = lock.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
    ::close(fd);
    fs->Release("QLX_file.txt");  // lets a call that did not end go, so the test ends either way
    ASSERT_TRUE(ended) << "the wait stayed in the hung lock call";
    EXPECT_EQ(lock.get(), EBUSY);
    EXPECT_EQ(anna->Run(&Chat::ClearSteps), "") << "the lock the hung call got was not let go";
}

namespace {

// What this process has read so far, in bytes (/proc/self/io's rchar).
long long BytesReadSoFar()
{
    std::ifstream io("/proc/self/io");
    std::string key;
    long long value = 0;
    while (io >> key >> value)
        if (key == "rchar:") return value;
    return 0;
}

}  // namespace

// A share's client may report the size it cached a moment ago, short of the bytes already read
// past it (the kernel's SMB client does for a second while another computer writes). A tick and
// a send then read the file's last bytes as ever, never the whole history again.
TEST_F(ShareReportsTest, ASizeReportedFromACacheSendsNoOneToAWholeRead)
{
    std::string history = ClearedBy("Boris") + "\r\n";
    while (history.size() < (std::size_t{1} << 20)) history += "Boris:  an earlier line\r\n";
    std::ofstream(fs->InReal("QLX_file.txt"), std::ios::binary) << history;
    ASSERT_EQ(anna->Run(&Chat::RefreshSteps), "");
    ASSERT_EQ(anna->chat.History(), history);

    history += "Boris:  a new line\r\n";
    std::ofstream(fs->InReal("QLX_file.txt"), std::ios::binary | std::ios::app)
        << "Boris:  a new line\r\n";
    fs->Lag("QLX_file.txt", 100);  // the size reported falls short of the bytes Anna holds
    constexpr long long kFarLessThanTheFile = 64 << 10;
    long long before = BytesReadSoFar();
    EXPECT_EQ(anna->Run(&Chat::RefreshSteps), "");
    EXPECT_EQ(anna->chat.History(), history);
    EXPECT_LT(BytesReadSoFar() - before, kFarLessThanTheFile) << "the tick read the whole file";

    before = BytesReadSoFar();
    EXPECT_EQ(anna->Say("hello"), "");
    EXPECT_LT(BytesReadSoFar() - before, kFarLessThanTheFile) << "the send read the whole file";
    EXPECT_EQ(OnServer(), history + "Anna:  hello\r\n");
    EXPECT_EQ(anna->chat.History(), history + "Anna:  hello\r\n");
}
