// Locks and write failures seen from a second process.
#include "platform/LockedFile.h"

#include "platform/Failure.h"
#include "Child.h"
#include "InChild.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cerrno>
#include <csignal>
#include <string>

using namespace std::chrono_literals;
using platform::LockedFile;

namespace {

constexpr auto kShortWait = 20ms;

int ErrorOf(auto open)
{
    try {
        open();
        return 0;
    } catch (const platform::OsError& error) {
        return error.Code();
    }
}

class LockedFileProcessTest : public ::testing::Test {
protected:
    TempDir dir;
    std::string path = dir.File("QLX_file.txt");
    void SetUp() override { dir.Write("QLX_file.txt", "history"); }
};

TEST_F(LockedFileProcessTest, AnotherProcessesLocksExcludeThisOne)
{
    for (const bool childWrites : {false, true}) {
        Pipe held, release;
        ChildProcess child([&] {
            const LockedFile file =
                childWrites ? LockedFile::OpenForWrite(path) : LockedFile::OpenForRead(path);
            held.Post();
            release.Wait();
            return 0;
        });
        ASSERT_EQ(held.Wait(), 1) << "the child could not take its lock";

        EXPECT_EQ(ErrorOf([&] { LockedFile::OpenForRead(path, kShortWait); }),
                  childWrites ? EBUSY : 0);
        EXPECT_EQ(ErrorOf([&] { LockedFile::OpenForWrite(path, kShortWait); }), EBUSY);

        release.Post();
        EXPECT_EQ(child.Join(), 0);
        EXPECT_EQ(ErrorOf([&] { LockedFile::OpenForWrite(path, kShortWait); }), 0)
            << "the lock outlived the process that held it";
    }
}

TEST_F(LockedFileProcessTest, ThisProcessesWriteExcludesAnother)
{
    const LockedFile file = LockedFile::OpenForWrite(path);
    const int childError = RunInChild([&] {
        return ErrorOf([&] { LockedFile::OpenForRead(path, kShortWait); });
    });
    EXPECT_EQ(childError, EBUSY);
}

TEST_F(LockedFileProcessTest, AFullDiskStopsTheWriteAndKeepsWhatWasWritten)
{
    // A file size limit makes the system refuse the bytes past it, as a full disk would.
    const int childError = RunInChild([&] {
        if (!LimitFileSize(16)) return 100;
        return ErrorOf([&] {
            const LockedFile file = LockedFile::OpenForWrite(path);
            file.WriteAt(file.Size(), std::string(100, 'x'));
        });
    });
    EXPECT_EQ(childError, EFBIG);
    EXPECT_EQ(dir.Read("QLX_file.txt"), "history" + std::string(9, 'x'));
}

} // namespace
