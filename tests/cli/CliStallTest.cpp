// korvel-cli on a share that stops answering: the fault file system stalls the history file.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>

#include "faultfs/FaultFsFixture.h"
#include "RunCli.h"

using CliStall = FaultFsTest;

// A send waits for the share as long as the window waits for its close, then gives up, saying
// so and that the line may still land; nothing of it is written once the share answers.
TEST_F(CliStall, ASendGivesUpOnAShareThatDoesNotAnswer)
{
    WriteFile(fs->InReal("QLX_file.txt"), "A:  before\r\n");
    fs->Stall("QLX_file.txt");
    const CliResult sent = RunCli({"send", "--folder", fs->MountSlash(), "--name", "A", "hi"});
    EXPECT_EQ(sent.status, 1);
    EXPECT_EQ(sent.err, "korvel-cli: Cannot create file \"" + fs->InMount("QLX_file.txt") +
                            "\". Connection timed out.\n"
                            "korvel-cli: 0 messages sent before it; not sent: hi (it may still "
                            "land once the share answers)\n");
    fs->Release("QLX_file.txt");
    EXPECT_EQ(ReadFile(fs->InReal("QLX_file.txt")), "A:  before\r\n");
}

// Follow waits for a stalled share silently, one call waiting, and goes on when it answers.
TEST_F(CliStall, FollowWaitsSilentlyForAShareThatStalls)
{
    WriteFile(fs->InReal("QLX_file.txt"), "A:  one\r\n");
    TempDir io;
    const pid_t follow = StartCli({"follow", "--folder", fs->MountSlash(), "--period", "20"},
                                  io.File("out"), io.File("err"));
    ASSERT_TRUE(WaitUntil([&] { return io.Read("out") == "A:  one\n"; })) << io.Read("out");
    fs->Stall("QLX_file.txt");
    ASSERT_TRUE(fs->AwaitStalled("QLX_file.txt"));
    std::ofstream(fs->InReal("QLX_file.txt"), std::ios::app | std::ios::binary) << "B:  two\r\n";
    EXPECT_EQ(fs->Waiting("QLX_file.txt"), 1);
    fs->Release("QLX_file.txt");
    EXPECT_TRUE(WaitUntil([&] { return io.Read("out") == "A:  one\nB:  two\n"; }))
        << io.Read("out");
    kill(follow, SIGTERM);
    ExitStatus(follow);
    EXPECT_EQ(io.Read("err"), "");
}

// A chat asked to end while its share hangs ends all the same, within the window's bound for
// its close, saying that the share did not answer; its session-end marker is never written.
TEST_F(CliStall, AChatEndsOnAShareThatHangs)
{
    WriteFile(fs->InReal("QLX_file.txt"), "A:  one\r\n");
    TempDir io;
    int typing[2];
    ASSERT_EQ(pipe2(typing, O_CLOEXEC), 0);
    const pid_t chat =
        StartCli({"chat", "--folder", fs->MountSlash(), "--name", "B", "--period", "20"},
                 io.File("out"), io.File("err"), "/dev/fd/" + std::to_string(typing[0]));
    close(typing[0]);
    ASSERT_TRUE(WaitUntil(
        [&] { return ReadFile(fs->InReal("QLX_file.txt")).find("B-") != std::string::npos; }));
    fs->Stall("QLX_file.txt");
    ASSERT_TRUE(fs->AwaitStalled("QLX_file.txt"));
    kill(chat, SIGTERM);
    EXPECT_EQ(ExitStatus(chat), 1);
    EXPECT_EQ(io.Read("err"), "korvel-cli: Cannot create file \"" + fs->InMount("QLX_file.txt") +
                                  "\". Connection timed out.\n");
    close(typing[1]);
    fs->Release("QLX_file.txt");
    const std::string history = ReadFile(fs->InReal("QLX_file.txt"));
    EXPECT_EQ(std::count(history.begin(), history.end(), '{'), 1) << history;
}
