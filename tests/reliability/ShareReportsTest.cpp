// What a network share reports that a local disk does not, played by the fault file system
// (tests/faultfs): a write refused only at the flush or the close (a full disk or a quota on the
// server), and a share that keeps no locks (NFS without its lock service).
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <future>
#include <fstream>
#include <optional>

#include "FaultFs.h"
#include "Files.h"
#include "Participant.h"
#include "TempDir.h"
#include "platform/Failure.h"
#include "platform/LockedFile.h"

using chat::Chat;
using faultfs::FaultOp;

namespace {

class ShareReportsTest : public testing::Test {
protected:
    void SetUp() override
    {
        if (const std::string why = faultfs::FaultFs::Unavailable(); !why.empty()) GTEST_SKIP() << why;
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

} // namespace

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
            ASSERT_EQ(anna->Run(&Chat::Refresh), "");
            fs->Fail(op, "QLX_file.txt", error);

            EXPECT_EQ(anna->Say("hello"), "Stream write error");
            EXPECT_EQ(anna->fields.Edit, "hello");
            EXPECT_EQ(anna->Run(&Chat::StartSession), "Stream write error");
            EXPECT_EQ(anna->Run(&Chat::Clear), "Stream write error");
            EXPECT_EQ(anna->Run(&Chat::EndSession), "Stream write error");
            EXPECT_EQ(OnServer(), before);
            EXPECT_EQ(anna->chat.History(), before);

            fs->ClearAll();
            EXPECT_EQ(anna->Run(&Chat::Send), "");
            EXPECT_EQ(OnServer(), before + "Anna:  hello\r\n");
        }
    }
}

// Reads and writes go on without the lock, and the user is told once, after the first operation
// that met the share, that lines may be lost there.
TEST_F(ShareReportsTest, AShareWithoutLocksIsUsedAndTheUserToldOnce)
{
    fs->Fail(FaultOp::Lock, "QLX_file.txt", ENOLCK);
    EXPECT_EQ(anna->chat.TakeWarning(), std::nullopt);
    EXPECT_EQ(anna->Run(&Chat::Clear), "");
    const std::string warning = "Cannot lock file \"" + fs->InMount("QLX_file.txt") +
                                "\". No locks available; lines may be lost on this folder";
    EXPECT_EQ(anna->chat.TakeWarning(), warning);
    EXPECT_EQ(anna->Run(&Chat::StartSession), "");
    EXPECT_EQ(anna->Say("hello"), "");
    EXPECT_EQ(anna->Run(&Chat::Refresh), "");
    EXPECT_EQ(anna->chat.TakeWarning(), std::nullopt);
    EXPECT_EQ(OnServer(), ClearedBy("Anna") + "\r\n" + StartMarker("Anna") + "\r\nAnna:  hello");
    EXPECT_GT(fs->Hits("QLX_file.txt"), 0u);
}

// A FUSE client keeps the locks on this computer: instances here are kept apart, other computers'
// are not, and the user is told so once, after the first write; a local folder tells nothing.
TEST_F(ShareReportsTest, AClientThatKeepsItsLocksHereIsNamedOnce)
{
    EXPECT_EQ(anna->Run(&Chat::Refresh).rfind("Cannot open file", 0), 0u);  // no file yet
    EXPECT_EQ(anna->chat.TakeWarning(), std::nullopt) << "a read alone does not tell";
    EXPECT_EQ(anna->Run(&Chat::Clear), "");
    EXPECT_EQ(anna->chat.TakeWarning(),
              "File \"" + fs->InMount("QLX_file.txt") +
                  "\" is reached through a client that keeps its locks on this computer; lines "
                  "that two computers send at the same moment may be lost on this folder. Mount "
                  "the share with the kernel's SMB or NFS client (see the README)");
    EXPECT_EQ(anna->Say("hello"), "");
    EXPECT_EQ(anna->chat.TakeWarning(), std::nullopt);

    Participant local(programs.Slash(), "Boris", programs.Slash() + "anna/");
    EXPECT_EQ(local.Run(&Chat::Clear), "");
    EXPECT_EQ(local.Say("hello"), "");
    EXPECT_EQ(local.chat.TakeWarning(), std::nullopt);
}

// The file system keeps the locks itself and may not let a waiting lock call go; the bounded wait
// must still end, with the stated busy failure.
TEST_F(ShareReportsTest, TheWaitForALockEndsOnAFileSystemThatKeepsItsOwnLocks)
{
    std::ofstream(fs->InReal("QLX_file.txt"), std::ios::binary) << "x";
    std::optional<platform::LockedFile> held = platform::LockedFile::OpenForWrite(fs->InMount("QLX_file.txt"));
    std::future<std::string> send = std::async(std::launch::async, [&] {
        return anna->Say("hello");
    });
    const bool ended = send.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
    held.reset();  // lets a wait that did not end go, so the test ends either way
    ASSERT_TRUE(ended) << "the wait for the lock did not end";
    EXPECT_EQ(send.get(),
              "Cannot create file \"" + fs->InMount("QLX_file.txt") + "\". Device or resource busy");
}
