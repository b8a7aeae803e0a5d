// The rights a history file gets when the program creates it: everyone who may write its folder
// may write it, whatever the creator's umask; an existing file keeps the rights it has.
#include "platform/LockedFile.h"

#include "support/Child.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

using platform::LockedFile;

namespace {

constexpr gid_t kTeam = 4242;  // a group of the test's own: root may give files any group
constexpr uid_t kUser = 4343;  // a user who is no member of it

struct Created {
    mode_t mode;
    gid_t group;
};

// The file that OpenForWrite creates in a folder of mode `folderMode` and group `folderGroup`,
// by root or by kUser, with `mask` as umask. A child process runs it: umask and user are the
// process's.
Created CreateIn(const TempDir& dir, mode_t folderMode, gid_t folderGroup, mode_t mask, bool asUser)
{
    const std::string folder = dir.File("folder");
    mkdir(folder.c_str(), 0700);
    (void)!chown(folder.c_str(), asUser ? kUser : 0, folderGroup);
    chmod(folder.c_str(), folderMode);  // after chown, which drops the setgid bit
    chmod(dir.Path().c_str(), 0755);
    const std::string name = folder + "/QLX_file.txt";
    const int status = RunInChild([&] {
        umask(mask);
        if (asUser && (setgroups(0, nullptr) != 0 || setresgid(kUser, kUser, kUser) != 0 ||
                       setresuid(kUser, kUser, kUser) != 0))
            return 100;
        LockedFile::OpenForWrite(name).Append("line");
        return 0;
    });
    struct stat info = {};
    const bool made = status == 0 && stat(name.c_str(), &info) == 0;
    std::filesystem::remove_all(folder);
    return made ? Created{static_cast<mode_t>(info.st_mode & 07777), info.st_gid} : Created{0, 0};
}

}  // namespace

TEST(NewFileRights, EveryoneWhoMayWriteTheFolderMayWriteTheFile)
{
    if (geteuid() != 0) GTEST_SKIP() << "giving folders to other users and groups needs root";
    const struct Row {
        const char* what;
        mode_t folderMode;
        gid_t folderGroup;
        mode_t umask;
        bool asUser;
        mode_t fileMode;
        gid_t fileGroup;
    } rows[] = {
        {"a private folder", 0755, kTeam, 022, false, 0644, 0},
        {"a group folder", 0775, kTeam, 022, false, 0664, kTeam},
        {"a group folder, strict umask", 0770, kTeam, 077, false, 0660, kTeam},
        {"a setgid group folder", 02775, kTeam, 027, false, 0660, kTeam},
        {"a setgid folder the group may only read", 02755, kTeam, 022, false, 0644, kTeam},
        {"a folder for everyone", 01777, kTeam, 022, false, 0666, kTeam},
        {"a folder for everyone, strict umask", 01777, kTeam, 077, false, 0666, kTeam},
        // Not a member of the folder's group: the file keeps the creator's, which gets nothing.
        {"a group folder of a group not the creator's", 0775, kTeam, 022, true, 0644, kUser},
        {"a folder for everyone, of a group not the creator's", 01777, kTeam, 022, true, 0666,
         kUser},
    };
    TempDir dir;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const Created created =
            CreateIn(dir, row.folderMode, row.folderGroup, row.umask, row.asUser);
        EXPECT_EQ(created.mode, row.fileMode) << std::oct << created.mode;
        EXPECT_EQ(created.group, row.fileGroup);
    }
}

TEST(NewFileRights, AnExistingFileKeepsItsRights)
{
    TempDir dir;
    chmod(dir.Path().c_str(), 01777);
    dir.Write("QLX_file.txt", "history");
    chmod(dir.File("QLX_file.txt").c_str(), 0600);
    LockedFile::OpenForWrite(dir.File("QLX_file.txt")).Append("\r\nline");
    struct stat info = {};
    ASSERT_EQ(stat(dir.File("QLX_file.txt").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    EXPECT_EQ(dir.Read("QLX_file.txt"), "history\r\nline");
}
