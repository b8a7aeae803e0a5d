// Without faults the mount behaves as the real folder behind it would: what is written through it
// lands there byte for byte, names, links, rights and owners pass through, and the locks that the
// history file takes exclude each other as on a local disk.
#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <thread>

#include "support/Child.h"
#include "FaultFsFixture.h"

namespace {

// In a child: become `user` of group `group`, with no other groups.
bool BecomeUser(uid_t user, gid_t group)
{
    return setgroups(0, nullptr) == 0 && setresgid(group, group, group) == 0 &&
           setresuid(user, user, user) == 0;
}

int TryLock(int fd, short type)
{
    struct flock lock = {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    return fcntl(fd, F_OFD_SETLK, &lock) == 0 ? 0 : errno;
}

// The kernel tells a FUSE file system of a last close after close() has returned, so a lock that
// goes with it is free a moment later, not at once.
int TryLockFor(int fd, short type, std::chrono::seconds patience)
{
    const auto end = std::chrono::steady_clock::now() + patience;
    int error = TryLock(fd, type);
    while (error == EAGAIN && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        error = TryLock(fd, type);
    }
    return error;
}

}  // namespace

TEST_F(FaultFsTest, WritesReadsAndRenamesPassThrough)
{
    const std::string file = fs->InMount("a.txt");
    WriteFile(file, "one\r\n");
    EXPECT_EQ(ReadFile(fs->InReal("a.txt")), "one\r\n");
    EXPECT_EQ(ReadFile(file), "one\r\n");

    // A change behind the mount (another computer) shows at once.
    WriteFile(fs->InReal("a.txt"), "changed");
    EXPECT_EQ(ReadFile(file), "changed");

    ASSERT_EQ(rename(file.c_str(), fs->InMount("b.txt").c_str()), 0);
    EXPECT_FALSE(std::filesystem::exists(fs->InReal("a.txt")));
    EXPECT_EQ(ReadFile(fs->InReal("b.txt")), "changed");
    EXPECT_TRUE(std::filesystem::is_directory(fs->Mount()));
}

// An append goes to the file's real end, also when another writer shortened the file behind the
// mount after it was opened: no hole of NUL bytes.
TEST_F(FaultFsTest, AppendGoesToTheRealEnd)
{
    const std::string file = fs->InMount("h.txt");
    WriteFile(file, "0123456789");
    Fd appender(file, O_WRONLY | O_APPEND);
    ASSERT_TRUE(appender.Ok());
    WriteFile(fs->InReal("h.txt"), "abc");
    ASSERT_EQ(write(appender.Get(), "+", 1), 1);
    EXPECT_EQ(ReadFile(fs->InReal("h.txt")), "abc+");
}

TEST_F(FaultFsTest, NoFollowRefusesALink)
{
    WriteFile(fs->InMount("target.txt"), "t");
    ASSERT_EQ(symlink("target.txt", fs->InMount("link.txt").c_str()), 0);
    EXPECT_TRUE(std::filesystem::is_symlink(fs->InReal("link.txt")));
    EXPECT_FALSE(Fd(fs->InMount("link.txt"), O_RDWR | O_NOFOLLOW).Ok());
    EXPECT_EQ(errno, ELOOP);
    EXPECT_TRUE(Fd(fs->InMount("link.txt"), O_RDONLY).Ok());
}

TEST_F(FaultFsTest, ModesAndOwnersPassThrough)
{
    if (geteuid() != 0) GTEST_SKIP() << "giving files to other users needs root";
    const std::string file = fs->InMount("m.txt");
    ASSERT_TRUE(Fd(file, O_WRONLY | O_CREAT, 0640).Ok());
    struct stat info = {};
    ASSERT_EQ(stat(fs->InReal("m.txt").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u & ~static_cast<unsigned>(umask(umask(0))));
    ASSERT_EQ(chmod(file.c_str(), 0604), 0);
    ASSERT_EQ(chown(file.c_str(), 4321, 4322), 0);
    ASSERT_EQ(stat(fs->InReal("m.txt").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0604u);
    EXPECT_EQ(info.st_uid, 4321u);
    EXPECT_EQ(info.st_gid, 4322u);

    // Another user: the rights are checked as on a local disk, and what the user makes is theirs,
    // in the folder's group when the folder is setgid.
    ASSERT_EQ(mkdir(fs->InMount("open").c_str(), 0777), 0);
    ASSERT_EQ(chmod(fs->InMount("open").c_str(), 01777), 0);
    ASSERT_EQ(mkdir(fs->InMount("group").c_str(), 0777), 0);
    ASSERT_EQ(chown(fs->InMount("group").c_str(), 0, 4242), 0);
    ASSERT_EQ(chmod(fs->InMount("group").c_str(), 02777), 0);
    const std::string answer = InChild([&] {
        if (!BecomeUser(12345, 12346)) return std::string("cannot become the user");
        std::string result;
        result += Fd(file, O_WRONLY).Ok() ? "written " : std::to_string(errno) + " ";
        result +=
            Fd(fs->InMount("open/u.txt"), O_WRONLY | O_CREAT, 0644).Ok() ? "open " : "no-open ";
        result +=
            Fd(fs->InMount("group/u.txt"), O_WRONLY | O_CREAT, 0664).Ok() ? "group" : "no-group";
        return result;
    });
    EXPECT_EQ(answer, std::to_string(EACCES) + " open group");
    ASSERT_EQ(stat(fs->InReal("open/u.txt").c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, 12345u);
    EXPECT_EQ(info.st_gid, 12346u);
    ASSERT_EQ(stat(fs->InReal("group/u.txt").c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, 12345u);
    EXPECT_EQ(info.st_gid, 4242u);
}

// Open-file-description locks: two opens in one process exclude each other; readers share; a
// lock lasts until the last close of its open, not the first close of a copy of the descriptor.
TEST_F(FaultFsTest, LocksExcludeBetweenOpensOfOneProcess)
{
    const std::string file = fs->InMount("l.txt");
    WriteFile(file, "x");
    Fd first(file, O_RDWR);
    Fd second(file, O_RDWR);
    ASSERT_TRUE(first.Ok() && second.Ok());

    ASSERT_EQ(TryLock(first.Get(), F_RDLCK), 0);
    EXPECT_EQ(TryLock(second.Get(), F_RDLCK), 0);
    EXPECT_EQ(TryLock(second.Get(), F_UNLCK), 0);
    ASSERT_EQ(TryLock(first.Get(), F_WRLCK), 0);
    EXPECT_EQ(TryLock(second.Get(), F_RDLCK), EAGAIN);

    close(dup(first.Get()));
    EXPECT_EQ(TryLock(second.Get(), F_WRLCK), EAGAIN);
    first.Close();
    EXPECT_EQ(TryLockFor(second.Get(), F_WRLCK, std::chrono::seconds(10)), 0);
}

TEST_F(FaultFsTest, LocksExcludeBetweenProcesses)
{
    const std::string file = fs->InMount("l.txt");
    WriteFile(file, "x");
    Pipe locked;
    Pipe done;
    ChildProcess holder([&] {
        Fd fd(file, O_RDWR);
        if (TryLock(fd.Get(), F_WRLCK) != 0) return 1;
        locked.Post();
        done.Wait();
        return 0;
    });
    ASSERT_EQ(locked.Wait(), 1);
    Fd mine(file, O_RDWR);
    EXPECT_EQ(TryLock(mine.Get(), F_RDLCK), EAGAIN);
    done.Post();
    EXPECT_EQ(holder.Join(), 0);
    EXPECT_EQ(TryLockFor(mine.Get(), F_WRLCK, std::chrono::seconds(10)), 0);
}
