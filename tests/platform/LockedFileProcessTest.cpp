// Locks and write failures seen from a second process.
#include "platform/LockedFile.h"

#include "support/Child.h"
#include "support/FailureOf.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>

#include <cerrno>
#include <csignal>
#include <functional>
#include <string>

using namespace std::chrono_literals;
using platform::LockedFile;

namespace {

constexpr auto kShortWait = 20ms;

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
    const int childError =
        RunInChild([&] { return ErrorOf([&] { LockedFile::OpenForRead(path, kShortWait); }); });
    EXPECT_EQ(childError, EBUSY);
}

// A file size limit makes the system refuse the bytes past it, as a full disk would: the append
// writes what fits, the next write fails, and the append takes back what it wrote.
TEST_F(LockedFileProcessTest, AFullDiskStopsTheAppendAndItsBytesAreTakenBack)
{
    const int childError = RunInChild([&] {
        if (!LimitFileSize(16)) return 100;
        return ErrorOf([&] { LockedFile::OpenForWrite(path).Append(std::string(100, 'x')); });
    });
    EXPECT_EQ(childError, EFBIG);
    EXPECT_EQ(dir.Read("QLX_file.txt"), "history");
}

namespace {

// The other writer of the next test: a process without the size limit, which acts on the file
// when asked and answers when done. It is asked from the limited process's SIGXFSZ handler, which
// the system runs as soon as the append's write has failed, before the append goes on.
int askFd = -1;
int doneFd = -1;

void AskTheOtherWriter(int)
{
    const int saved = errno;
    char byte = 1;
    (void)!write(askFd, &byte, 1);
    (void)!read(doneFd, &byte, 1);
    errno = saved;
}

}  // namespace

// Only bytes that are still the file's last ones, where the append put them, are taken back:
// what another writer (one our lock does not bind) wrote meanwhile is never cut, and a file it
// rewrote shorter is not cut to a length it no longer has, which would leave NUL bytes.
TEST_F(LockedFileProcessTest, AFailedAppendTakesBackOnlyItsOwnBytes)
{
    struct Row {
        const char* what;
        std::function<void()> otherWriter;
        std::string after;
    };
    const auto writeFile = [&](int flags, const std::string& bytes) {
        const int fd = open(path.c_str(), O_WRONLY | flags);
        (void)!::write(fd, bytes.data(), bytes.size());
        close(fd);
    };
    const Row rows[] = {
        {"nobody else wrote", [] {}, "history"},
        {"another appended after ours began", [&] { writeFile(O_APPEND, "|theirs"); },
         "history" + std::string(9, 'x') + "|theirs"},
        {"another rewrote the file shorter", [&] { writeFile(O_TRUNC, "peer"); }, "peer"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        dir.Write("QLX_file.txt", "history");
        const int childError = RunInChild([&] {
            int ask[2], done[2];
            if (pipe(ask) != 0 || pipe(done) != 0) return 101;
            ChildProcess other([&] {
                char byte = 0;
                if (read(ask[0], &byte, 1) != 1) return 0;
                row.otherWriter();
                return ::write(done[1], &byte, 1) == 1 ? 0 : 1;
            });
            askFd = ask[1];
            doneFd = done[0];
            if (!LimitFileSize(16)) return 100;
            std::signal(SIGXFSZ, AskTheOtherWriter);
            return ErrorOf([&] { LockedFile::OpenForWrite(path).Append(std::string(100, 'x')); });
        });
        EXPECT_EQ(childError, EFBIG);
        EXPECT_EQ(dir.Read("QLX_file.txt"), row.after);
    }
}

}  // namespace
