#include "platform/NewFileRights.h"

#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

// The folder the name lies in, as the name gives it: links on the way are followed, as the open
// followed them.
std::string FolderOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

}  // namespace

void ShareWithFolderWriters(int fd, const std::string& path)
{
    struct stat folder = {};
    struct stat file = {};
    if (::stat(FolderOf(path).c_str(), &folder) != 0 || ::fstat(fd, &file) != 0) return;

    const bool groupWrites = (folder.st_mode & S_IWGRP) != 0;
    if ((groupWrites || (folder.st_mode & S_ISGID) != 0) && file.st_gid != folder.st_gid) {
        // Allowed when the creator is a member of the folder's group; otherwise the file keeps
        // the creator's group, and that group is given nothing below.
        if (::fchown(fd, static_cast<uid_t>(-1), folder.st_gid) == 0) file.st_gid = folder.st_gid;
    }

    mode_t mode = file.st_mode & 07777;
    if (groupWrites && file.st_gid == folder.st_gid) mode |= S_IRGRP | S_IWGRP;
    // Everyone: the members of the file's group too, whom the system judges by the group's bits.
    if ((folder.st_mode & S_IWOTH) != 0) mode |= S_IRGRP | S_IWGRP | S_IROTH | S_IWOTH;
    if (mode != (file.st_mode & 07777)) (void)::fchmod(fd, mode);
}

}  // namespace platform
