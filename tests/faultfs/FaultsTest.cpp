// Each fault does what it says to the file it names, and nothing to others; clearing it brings
// the file back. Stalls hold an operation until released, and never the control commands.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <functional>
#include <thread>

#include "FaultFsFixture.h"

using faultfs::FaultOp;

namespace {

const char kName[] = "QLX_file.txt";

// One operation on a file in the mount; its errno, or 0 when it succeeded.
using Step = std::function<int(const std::string& file)>;

int Opening(const std::string& file) { return Fd(file, O_RDWR).Ok() ? 0 : errno; }

int Reading(const std::string& file)
{
    Fd fd(file, O_RDONLY);
    char buffer[16];
    if (!fd.Ok() || read(fd.Get(), buffer, sizeof buffer) < 0) return errno;
    return 0;
}

int Writing(const std::string& file)
{
    Fd fd(file, O_WRONLY | O_APPEND);
    if (!fd.Ok() || write(fd.Get(), "new", 3) != 3) return errno;
    return 0;
}

int Syncing(const std::string& file)
{
    Fd fd(file, O_WRONLY | O_APPEND);
    if (!fd.Ok() || write(fd.Get(), "new", 3) != 3 || fsync(fd.Get()) != 0) return errno;
    return 0;
}

int Closing(const std::string& file)
{
    Fd fd(file, O_WRONLY | O_APPEND);
    if (!fd.Ok() || write(fd.Get(), "new", 3) != 3) return errno;
    return fd.Close();
}

int Locking(const std::string& file)
{
    Fd fd(file, O_RDWR);
    struct flock lock = {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    if (!fd.Ok() || fcntl(fd.Get(), F_OFD_SETLK, &lock) != 0) return errno;
    return 0;
}

struct Case {
    const char* what;
    FaultOp op;
    int error;
    Step step;
    bool writeLands;  // the write is accepted and reaches the real file before the failure
};

const Case kCases[] = {
    {"open refused, held elsewhere", FaultOp::Open, EBUSY, Opening, false},
    {"read fails", FaultOp::Read, EIO, Reading, false},
    {"write, disk full", FaultOp::Write, ENOSPC, Writing, false},
    {"write, over quota", FaultOp::Write, EDQUOT, Writing, false},
    {"fsync reports a lost write", FaultOp::Fsync, EIO, Syncing, true},
    {"fsync reports the quota", FaultOp::Fsync, EDQUOT, Syncing, true},
    {"close reports a lost write", FaultOp::Close, EIO, Closing, true},
    {"close reports the quota", FaultOp::Close, EDQUOT, Closing, true},
    {"locks refused", FaultOp::Lock, ENOLCK, Locking, false},
};

}  // namespace

TEST_F(FaultFsTest, EachFaultStrikesItsOperationUntilCleared)
{
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        WriteFile(fs->InMount(kName), "old");
        WriteFile(fs->InMount("other.txt"), "old");
        fs->Fail(c.op, kName, c.error);

        EXPECT_EQ(c.step(fs->InMount(kName)), c.error);
        EXPECT_EQ(ReadFile(fs->InReal(kName)), c.writeLands ? "oldnew" : "old");
        EXPECT_GE(fs->Hits(kName), 1u);
        EXPECT_EQ(c.step(fs->InMount("other.txt")), 0);

        fs->Clear(kName);
        WriteFile(fs->InMount(kName), "old");
        EXPECT_EQ(c.step(fs->InMount(kName)), 0);
    }
}

// A network client reports a lost write only to the open that wrote: readers close cleanly.
TEST_F(FaultFsTest, LateFaultsSpareOpensThatDidNotWrite)
{
    WriteFile(fs->InMount(kName), "old");
    fs->Fail(FaultOp::Close, kName, EIO);
    fs->Fail(FaultOp::Fsync, kName, EIO);
    Fd reader(fs->InMount(kName), O_RDWR);
    ASSERT_TRUE(reader.Ok());
    EXPECT_EQ(fsync(reader.Get()), 0);
    EXPECT_EQ(reader.Close(), 0);
}

TEST_F(FaultFsTest, FaultForATimeEndsByItself)
{
    WriteFile(fs->InMount(kName), "old");
    fs->Fail(FaultOp::Open, kName, EBUSY, std::chrono::milliseconds(50));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (Opening(fs->InMount(kName)) == EBUSY && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(Opening(fs->InMount(kName)), 0);
}

TEST_F(FaultFsTest, ShortReadsAndWrites)
{
    WriteFile(fs->InMount(kName), "0123456789");
    fs->Short(FaultOp::Read, kName, 3);
    fs->Short(FaultOp::Write, kName, 4);
    Fd fd(fs->InMount(kName), O_RDWR);
    char buffer[16];
    EXPECT_EQ(read(fd.Get(), buffer, sizeof buffer), 3);
    EXPECT_EQ(pwrite(fd.Get(), "abcdefgh", 8, 0), 4);
    EXPECT_EQ(ReadFile(fs->InReal(kName)), "abcd456789");
}

// A size that lags: the name's attributes report less than the file holds, a read still gets all.
TEST_F(FaultFsTest, ALaggingSizeIsReportedButReadsReachTheEnd)
{
    WriteFile(fs->InMount(kName), "0123456789");
    fs->Lag(kName, 4);
    struct stat info = {};
    ASSERT_EQ(stat(fs->InMount(kName).c_str(), &info), 0);
    EXPECT_EQ(info.st_size, 6);
    Fd fd(fs->InMount(kName), O_RDONLY);
    ASSERT_EQ(fstat(fd.Get(), &info), 0);
    EXPECT_EQ(info.st_size, 6);
    char buffer[16];
    EXPECT_EQ(pread(fd.Get(), buffer, sizeof buffer, 0), 10);
    fs->Clear(kName);
    ASSERT_EQ(stat(fs->InMount(kName).c_str(), &info), 0);
    EXPECT_EQ(info.st_size, 10);
}

// A stalled operation waits until released, while the rest of the mount and the commands go on.
// (Both names are known to the kernel: see README.md on new names.)
TEST_F(FaultFsTest, StallHoldsAnOperationUntilReleased)
{
    WriteFile(fs->InMount(kName), "old");
    WriteFile(fs->InMount("other.txt"), "other");
    fs->Stall(kName);
    std::atomic<bool> done = false;
    std::thread reader([&] {
        EXPECT_EQ(ReadFile(fs->InMount(kName)), "old");
        done = true;
    });
    ASSERT_TRUE(fs->AwaitStalled(kName));

    std::atomic<bool> otherDone = false;
    std::thread otherReader([&] {
        EXPECT_EQ(ReadFile(fs->InMount("other.txt")), "other");
        otherDone = true;
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!otherDone && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_TRUE(otherDone);
    EXPECT_FALSE(done);

    fs->Release(kName);
    reader.join();
    otherReader.join();
    EXPECT_TRUE(done);
    EXPECT_EQ(fs->Waiting(kName), 0);
}

// "*" stalls the whole mount, its root folder too; a stall for a time lets each operation go by
// itself.
TEST_F(FaultFsTest, StallOfTheWholeMountAndStallForATime)
{
    fs->Stall("*");
    std::thread lister([&] { EXPECT_TRUE(std::filesystem::is_directory(fs->Mount())); });
    ASSERT_TRUE(fs->AwaitStalled("*"));
    fs->Release("*");
    lister.join();

    fs->Stall(kName, std::chrono::milliseconds(1));
    WriteFile(fs->InMount(kName), "slow");
    EXPECT_EQ(ReadFile(fs->InMount(kName)), "slow");
    EXPECT_GE(fs->Hits(kName), 1u);
}

// The calls are counted by the thread that made them: a test shows that one thread never waits
// on the share.
TEST_F(FaultFsTest, CountsTheCallsOfEachThread)
{
    const long self = gettid();
    const std::uint64_t before = fs->CallsFrom(self);
    long other = 0;
    std::thread([&] {
        other = gettid();
        WriteFile(fs->InMount(kName), "from another thread");
    }).join();
    EXPECT_EQ(fs->CallsFrom(self), before);
    EXPECT_GE(fs->CallsFrom(other), 1u);
    EXPECT_EQ(ReadFile(fs->InMount(kName)), "from another thread");
    EXPECT_GT(fs->CallsFrom(self), before);
}

// Stopping the file system lets a stalled operation go: a failed test never leaves a process
// hanging on the mount.
TEST_F(FaultFsTest, StopsWhileAnOperationIsStalled)
{
    WriteFile(fs->InMount(kName), "old");
    fs->Stall(kName);
    const std::string file = fs->InMount(kName);
    // The read ends, with an error or with no bytes: the file system is gone.
    std::thread reader([file] {
        const int fd = open(file.c_str(), O_RDONLY);
        char byte;
        if (fd >= 0) {
            (void)read(fd, &byte, 1);
            close(fd);
        }
    });
    ASSERT_TRUE(fs->AwaitStalled(kName));
    fs.reset();
    reader.join();
}

TEST_F(FaultFsTest, ShellControl)
{
    WriteFile(fs->InMount(kName), "old");
    const std::string ctl = std::string(FAULTFS_PROGRAM) + " ctl " + fs->ControlSocket() + " ";
    EXPECT_EQ(std::system((ctl + "fail open QLX_file.txt EBUSY >/dev/null").c_str()), 0);
    EXPECT_EQ(Opening(fs->InMount(kName)), EBUSY);
    EXPECT_NE(std::system((ctl + "fail open QLX_file.txt ENOTANERROR >/dev/null").c_str()), 0);
    EXPECT_EQ(std::system((ctl + "clear >/dev/null").c_str()), 0);
    EXPECT_EQ(Opening(fs->InMount(kName)), 0);
}
