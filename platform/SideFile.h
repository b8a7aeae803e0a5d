#pragma once
// Replaces a small file as a whole without ever leaving it empty or half written: the new
// content goes to a side file beside it, is flushed, and is then renamed over the old one.
// The replacement gets fresh permissions (0666 less the umask), not those of the old file.
//
// Every writer has a side file of its own, under a name made up for it, so that several
// processes may replace one file at the same moment (two instances started from one program
// folder on a network drive): none disturbs another's side file, each rename puts one whole
// content in place, and the last rename wins. A writer that dies before its rename leaves its
// side file behind; nobody can tell such a file from one still being written, so it stays.
#include <chrono>
#include <string>
#include <string_view>

namespace platform {

// The file that `path` names once symbolic links in its own name are followed, link after link
// (folders on the way are the system's to follow): `path` itself when it is no link. The file need
// not exist. Throws OsError (ELOOP for links that go round).
std::string FileBehindLinks(const std::string& path);

class SideFile {
public:
    // Creates a new side file "<path>.new-XXXXXX" beside `path`, the X's chosen at random. A
    // folder that the file system reports as held elsewhere for a moment (EBUSY, ETXTBSY on a
    // network share) is waited for, up to `wait`. Throws OsError.
    explicit SideFile(std::string path, std::chrono::milliseconds wait = {});
    SideFile(const SideFile&) = delete;
    SideFile& operator=(const SideFile&) = delete;
    // Removes the side file when Commit was not reached or failed; `path` is then as it was.
    ~SideFile();

    // Throws OsError when the data cannot all be written (a full disk).
    void Write(std::string_view data);
    // Gives the side file the permission bits and the group of the open file `model`, so that
    // the rename leaves the file's rights as they were. Throws OsError when the file system will
    // not have them (a group this process is not in).
    void TakeRightsOf(int model);
    // Flushes the side file to the disk and renames it over `path`. Throws OsError.
    void Commit();
    // Makes sure the written content is on the file system's disk and closes the side file;
    // Commit does it first when it was not done. A file system that has no flush to offer (the
    // desktop's GVfs mounts) has its close tell. Throws OsError.
    void Flush();

private:
    // "<path>.new-XXXXXX", the X's chosen at random.
    static std::string NewSidePath(const std::string& path);

    std::string path_;
    std::string sidePath_;
    int fd_ = -1;  // on Windows the file's handle, which Windows keeps within 32 bits
    bool committed_ = false;
};

}  // namespace platform
