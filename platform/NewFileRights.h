#pragma once
// The rights of a file the program has just created in a shared folder.
//
// A file is created with 0666 less the creator's umask, owned by the creator and, unless the
// folder says otherwise, by the creator's own group: usually 0644, which only its creator may
// write. In a folder that a team shares, every other member's next write would then fail. So a
// file created there is opened up to everyone who may write the folder:
//   - a folder that its group may write, or whose group is handed down (setgid), passes its
//     group to the file, where the system did not already (some network file systems do not);
//   - the file's group may then read and write it when the folder's group may write the folder;
//   - everyone may read and write it when everyone may write the folder (a 1777 folder), the
//     members of the file's group included, whatever group that is.
// Rights are only ever added, whatever the umask; what cannot be changed (a file system with
// fixed rights, a group the creator is not a member of) is left as it is. Only for a file just
// created: an existing file's rights are never changed.
#include <string>

namespace platform {

// `fd` is the file just created as `path`.
void ShareWithFolderWriters(int fd, const std::string& path);

}  // namespace platform
