#include "platform/LockedFile.h"

#include "platform/Failure.h"
#include "support/FailureOf.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <chrono>
#include <optional>
#include <string>
#include <thread>

using namespace std::chrono_literals;
using platform::LockedFile;

namespace {

// How long a test lets an open wait where the answer is known to be "busy".
constexpr auto kShortWait = 20ms;

enum class Use { Read, Write };

// The returned object owns the lock, so the caller decides how long it is held. The short default
// wait keeps rows that expect EBUSY quick.
LockedFile Open(Use use, const std::string& path, std::chrono::milliseconds wait = kShortWait)
{
    return use == Use::Read ? LockedFile::OpenForRead(path, wait)
                            : LockedFile::OpenForWrite(path, wait);
}

// The errno an open fails with, 0 when it succeeds.
int OpenError(Use use, const std::string& path, std::chrono::milliseconds wait = kShortWait)
{
    // The opened file is a temporary that dies at the end of its statement, so a successful probe
    // leaves no lock behind to disturb the next one.
    return ErrorOf([&] { Open(use, path, wait); });
}

class LockedFileTest : public ::testing::Test {
protected:
    TempDir dir;
    // Must stay declared after dir, since members are initialised in order of declaration and this
    // one calls dir.
    std::string path = dir.File("QLX_file.txt");
    void SetUp() override { dir.Write("QLX_file.txt", "history"); }
};

TEST_F(LockedFileTest, ReadersGoTogetherAndWritesExcludeEveryone)
{
    const struct {
        Use held, wanted;
        int error;
    } cases[] = {
        {Use::Read, Use::Read, 0},
        {Use::Read, Use::Write, EBUSY},
        {Use::Write, Use::Read, EBUSY},
        {Use::Write, Use::Write, EBUSY},
    };
    for (const auto& c : cases) {
        // An optional lets the lock be dropped at a chosen point by reset, without leaving the
        // scope.
        std::optional<LockedFile> held = Open(c.held, path);
        EXPECT_EQ(OpenError(c.wanted, path), c.error)
            << "held " << (c.held == Use::Read ? "read" : "write") << ", wanted "
            << (c.wanted == Use::Read ? "read" : "write");
        held.reset();
        // Probes with a write, because a leftover lock of either kind would refuse it; a read
        // would not notice a leftover read lock.
        EXPECT_EQ(OpenError(Use::Write, path), 0) << "the lock outlived its holder";
    }
}

TEST_F(LockedFileTest, MovingTheHolderKeepsTheLockAndAssignmentReleasesTheOldOne)
{
    LockedFile first = LockedFile::OpenForWrite(path);
    // Ownership passes to the new object while the old one is still alive, so the lock must
    // neither be dropped by the move nor stay tied to the source.
    LockedFile moved = std::move(first);
    EXPECT_EQ(OpenError(Use::Read, path), EBUSY);

    TempDir other;
    const std::string otherPath = other.File("other.txt");
    // Assigning has two effects to check: the lock on the first file goes, and the one on the
    // second file arrives and stays.
    moved = LockedFile::OpenForWrite(otherPath);
    EXPECT_EQ(OpenError(Use::Read, path), 0);
    EXPECT_EQ(OpenError(Use::Read, otherPath), EBUSY);
}

TEST_F(LockedFileTest, WaitsForALockThatIsReleasedSoon)
{
    std::optional<LockedFile> held = LockedFile::OpenForWrite(path);
    // The main thread must not touch held between here and the join, as the releaser resets it
    // without any other synchronisation.
    std::thread releaser([&] {
        std::this_thread::sleep_for(50ms);
        held.reset();
    });
    // The 10 s are a ceiling, far above the 50 ms until the release, so a slow machine does not
    // fail the test. The join is needed before the scope ends: destroying a joinable std::thread
    // terminates the program.
    EXPECT_EQ(OpenError(Use::Read, path, 10s), 0);
    releaser.join();
}

TEST_F(LockedFileTest, GivesUpWithBusyOnceTheWaitHasPassed)
{
    const LockedFile held = LockedFile::OpenForWrite(path);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(OpenError(Use::Write, path, 150ms), EBUSY);
    const auto waited = std::chrono::steady_clock::now() - start;
    // The lower bound is exact, since giving up early would be wrong; the upper one leaves 5 s for
    // a loaded machine.
    EXPECT_GE(waited, 150ms);
    EXPECT_LT(waited, 150ms + 5s) << "the wait is not bounded";
}

TEST_F(LockedFileTest, OpeningFailsWithTheSystemsReason)
{
    EXPECT_EQ(OpenError(Use::Read, dir.File("missing.txt")), ENOENT);
    EXPECT_EQ(OpenError(Use::Read, dir.Slash()), EISDIR);
    // A write creates a missing file, so ENOENT takes a missing folder here, whereas for a read a
    // missing file is enough.
    EXPECT_EQ(OpenError(Use::Write, dir.File("no/such/folder.txt")), ENOENT);
    EXPECT_EQ(OpenError(Use::Write, dir.Slash()), EISDIR);
}

TEST_F(LockedFileTest, OpenForWriteCreatesButNeverTruncates)
{
    LockedFile::OpenForWrite(path);
    EXPECT_EQ(dir.Read("QLX_file.txt"), "history");

    LockedFile::OpenForWrite(dir.File("new.txt"));
    EXPECT_TRUE(std::filesystem::exists(dir.File("new.txt")));
    EXPECT_EQ(dir.Read("new.txt"), "");
}

TEST_F(LockedFileTest, ReadAllTakesTheWholeFileIntoTheReusedString)
{
    // Starts longer than the file, so leftovers would show: 100000 bytes must shrink to the 7 of
    // "history".
    std::string into(100000, 'z');
    LockedFile::OpenForRead(path).ReadAll(into);
    EXPECT_EQ(into, "history");

    // 10 MiB of a non-ASCII byte, then a NUL and a tail: the content must not end at the NUL.
    const std::string big(10 << 20, '\xC0');
    dir.Write("big.txt", big + std::string(1, '\0') + "tail");
    LockedFile::OpenForRead(dir.File("big.txt")).ReadAll(into);
    EXPECT_EQ(into, big + std::string(1, '\0') + "tail");

    dir.Write("empty.txt", "");
    LockedFile::OpenForRead(dir.File("empty.txt")).ReadAll(into);
    EXPECT_EQ(into, "");
}

TEST_F(LockedFileTest, ReadAllReadsPastTheSizeTheSystemReports)
{
    // Files under /proc report a size of 0 and still have content.
    std::string into;
    LockedFile::OpenForRead("/proc/self/status").ReadAll(into);
    // With position 0, rfind can match at the very start alone, so this means "begins with".
    EXPECT_EQ(into.rfind("Name:", 0), 0u);
    EXPECT_NE(into.find("\nPid:"), std::string::npos);
}

TEST_F(LockedFileTest, ReadAllSeesWhatWasAddedAfterTheOpen)
{
    const LockedFile file = LockedFile::OpenForRead(path);
    // The file grows from 7 to 19 bytes after the open, so a length remembered from the open would
    // cut the text.
    dir.Write("QLX_file.txt", "history, longer now");
    std::string into;
    file.ReadAll(into);
    EXPECT_EQ(into, "history, longer now");
}

TEST_F(LockedFileTest, AppendAddsAtTheEndAndReplaceTakesTheWholeFile)
{
    {
        const LockedFile file = LockedFile::OpenForWrite(path);
        file.Append("\r\nline");
        file.Append("+");
    }
    EXPECT_EQ(dir.Read("QLX_file.txt"), "history\r\nline+");
    LockedFile::OpenForWrite(path).Replace(path, "new");
    EXPECT_EQ(dir.Read("QLX_file.txt"), "new");
    LockedFile::OpenForWrite(path).Replace(path, "");
    EXPECT_EQ(dir.Read("QLX_file.txt"), "");
}

// The new content is a new file renamed over the name, so it must come with the old file's
// rights: everyone who could write the history before can write it after a clear.
TEST_F(LockedFileTest, ReplaceKeepsTheFilesRightsAndLeavesNoSideFile)
{
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    const gid_t group = 65534;  // a group of its own, not this process's
    ASSERT_EQ(::chown(path.c_str(), static_cast<uid_t>(-1), group), 0);
    struct stat before = {};
    ASSERT_EQ(::stat(path.c_str(), &before), 0);

    LockedFile::OpenForWrite(path).Replace(path, "new");

    struct stat after = {};
    ASSERT_EQ(::stat(path.c_str(), &after), 0);
    EXPECT_EQ(dir.Read("QLX_file.txt"), "new");
    EXPECT_NE(after.st_ino, before.st_ino) << "not put in place by a rename";
    EXPECT_EQ(after.st_mode & 07777, 0640u);
    EXPECT_EQ(after.st_gid, group);
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.Path()))
        ++files;
    EXPECT_EQ(files, 1u);
}

// Another file put in the name's place after the open (by a program that takes no lock) is not
// replaced by a rename: the steps in place go through the file held, and leave it holding the new
// content alone.
TEST_F(LockedFileTest, ReplaceInPlaceWhenTheNameNoLongerNamesTheFileHeld)
{
    const LockedFile file = LockedFile::OpenForWrite(path);
    std::string read;
    file.ReadAll(read);
    dir.Write("other", "someone else's");
    ASSERT_EQ(::rename(dir.File("other").c_str(), path.c_str()), 0);

    file.Replace(path, "new");
    EXPECT_EQ(dir.Read("QLX_file.txt"), "someone else's");
    file.ReadAll(read);
    EXPECT_EQ(read, "new");
}

// A writer that takes no lock (another program, a second mount of the share) rewrites the file
// between this instance's read and its write: the line goes at the end the file has then, and no
// gap of NUL bytes opens where the longer file used to end.
TEST_F(LockedFileTest, AppendFollowsTheEndWhereverAnotherWriterMovedIt)
{
    const LockedFile file = LockedFile::OpenForWrite(path);
    std::string read;
    // By now the handle has read 7 bytes. The file then shrinks to 2, so the append has to start
    // at 2; starting at 7 would leave five NUL bytes between.
    file.ReadAll(read);
    ASSERT_EQ(read, "history");

    dir.Write("QLX_file.txt", "hi");  // shorter now
    file.Append("\r\nmine");
    EXPECT_EQ(dir.Read("QLX_file.txt"), "hi\r\nmine");

    dir.Write("QLX_file.txt", "a longer history");
    file.Append("\r\nmine");
    EXPECT_EQ(dir.Read("QLX_file.txt"), "a longer history\r\nmine");
}

TEST_F(LockedFileTest, WritingThroughAReadHandleFailsAndChangesNothing)
{
    const LockedFile file = LockedFile::OpenForRead(path);
    const std::function<void(const LockedFile&)> writes[] = {
        [](const LockedFile& f) { f.Append("x"); },
        [this](const LockedFile& f) { f.Replace(path, "x"); }};
    for (const auto& write : writes) {
        try {
            write(file);
            ADD_FAILURE() << "wrote through a read-only handle";
        } catch (const platform::OsError& error) {
            EXPECT_EQ(error.Code(), EBADF);
            EXPECT_STREQ(error.what(), "Bad file descriptor");
        }
    }
    EXPECT_EQ(dir.Read("QLX_file.txt"), "history");
}

}  // namespace
