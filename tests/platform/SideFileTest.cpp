/*
 * Checks that new content gathered in a side file reaches the named file only through Commit, and
 * that a failure or an early end leaves the old content in place. Each test starts from a folder
 * holding one settings file, drives a SideFile through construction, Write and Commit, then reads
 * the file back and usually looks for leftovers beside it. Failures that need a resource limit or
 * another user's ids are brought about in a child process, whose result carries the error code
 * back for comparison.
 */
#include "platform/SideFile.h"

#include "platform/Failure.h"
#include "support/Child.h"
#include "support/FailureOf.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <string>

namespace {

class SideFileTest : public ::testing::Test {
protected:
    TempDir dir;
    std::string path = dir.File("QLX_Settings.dat");
    void SetUp() override { dir.Write("QLX_Settings.dat", "C:/\r\nGurvo\r\n250\r\n"); }
    // Whether anything but the file itself is in the folder.
    bool SideFileLeft() const
    {
        // Counts the folder's entries, the settings file being one of them, so a single side file
        // left behind makes two. It relies on that file existing: without it, one leftover would
        // count as 1 and go unnoticed.
        return std::distance(std::filesystem::directory_iterator(dir.Path()), {}) > 1;
    }
};

TEST_F(SideFileTest, CommitReplacesTheFileWhole)
{
    {
        platform::SideFile side(path);
        side.Write("X:/TEMP/\r\n");
        side.Write("Name\r\n500\r\n");
        EXPECT_EQ(dir.Read("QLX_Settings.dat"), "C:/\r\nGurvo\r\n250\r\n")
            << "replaced before the commit";
        // The block ends after this, so the checks below also cover what the destructor does after
        // a commit.
        side.Commit();
    }
    EXPECT_EQ(dir.Read("QLX_Settings.dat"), "X:/TEMP/\r\nName\r\n500\r\n");
    EXPECT_FALSE(SideFileLeft());
}

// Two writers of one file at once, as two instances started from one program folder are: each
// has a side file of its own, so neither takes the other's away, and the last rename wins.
TEST_F(SideFileTest, TwoWritersAtOnceEachPutTheirOwnContent)
{
    platform::SideFile first(path);
    platform::SideFile second(path);
    first.Write("X:/first/\r\nAnna\r\n250\r\n");
    second.Write("X:/second/\r\nBoris\r\n500\r\n");
    first.Commit();
    EXPECT_EQ(dir.Read("QLX_Settings.dat"), "X:/first/\r\nAnna\r\n250\r\n");
    second.Commit();
    EXPECT_EQ(dir.Read("QLX_Settings.dat"), "X:/second/\r\nBoris\r\n500\r\n");
    EXPECT_FALSE(SideFileLeft());
}

TEST_F(SideFileTest, CreatesTheFileWhenMissing)
{
    const std::string fresh = dir.File("fresh.dat");
    platform::SideFile side(fresh);
    // Nothing was written, so the commit has to create an empty file rather than skip the work.
    side.Commit();
    EXPECT_TRUE(std::filesystem::exists(fresh));
    EXPECT_EQ(dir.Read("fresh.dat"), "");
}

TEST_F(SideFileTest, AnAbandonedSideFileLeavesTheOldFile)
{
    {
        platform::SideFile side(path);
        // Leaving the block without Commit is what abandons the side file.
        side.Write("half");
    }
    EXPECT_EQ(dir.Read("QLX_Settings.dat"), "C:/\r\nGurvo\r\n250\r\n");
    EXPECT_FALSE(SideFileLeft());
}

TEST_F(SideFileTest, AFullDiskFailsTheWriteAndLeavesTheOldFile)
{
    const int childError = RunInChild([&] {
        // The limit is set in the child so that it cannot hamper this process's own writes. With 8
        // bytes allowed, the 100-byte write cannot fit; 100 as the result marks a limit that could
        // not be set, apart from the expected EFBIG.
        if (!LimitFileSize(8)) return 100;
        return ErrorOf([&] {
            platform::SideFile side(path);
            side.Write(std::string(100, 'x'));
            side.Commit();
        });
    });
    EXPECT_EQ(childError, EFBIG);
    EXPECT_EQ(dir.Read("QLX_Settings.dat"), "C:/\r\nGurvo\r\n250\r\n");
    EXPECT_FALSE(SideFileLeft());
}

TEST_F(SideFileTest, CreationFailsWithTheSystemsReason)
{
    try {
        // The constructor itself must throw, before any Write or Commit.
        platform::SideFile side(dir.File("no/such/folder.dat"));
        FAIL() << "created a file in a missing folder";
    } catch (const platform::OsError& error) {
        EXPECT_EQ(error.Code(), ENOENT);
    }
    // Another user may not write in a folder that only its owner, root, may write in.
    if (geteuid() != 0) GTEST_SKIP() << "taking another user's ids needs root";
    // With 0755 others may enter the folder but not create entries in it, so EACCES comes from
    // making the side file, not from reaching the path.
    std::filesystem::permissions(dir.Path(), std::filesystem::perms(0755));
    const int childError = RunInChild([&] {
        if (!BecomeNobody()) return 100;
        return ErrorOf([&] { platform::SideFile side(path); });
    });
    EXPECT_EQ(childError, EACCES);
    EXPECT_EQ(dir.Read("QLX_Settings.dat"), "C:/\r\nGurvo\r\n250\r\n");
}

}  // namespace
