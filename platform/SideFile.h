#pragma once
// Replaces a small file as a whole without ever leaving it empty or half written: the new
// content goes to a side file beside it, is flushed, and is then renamed over the old one.
#include <string>
#include <string_view>

namespace platform {

class SideFile {
public:
    // Creates "<path>.new" beside `path`, replacing a stale one. Throws OsError.
    explicit SideFile(std::string path);
    SideFile(const SideFile&) = delete;
    SideFile& operator=(const SideFile&) = delete;
    // Removes the side file when Commit was not reached.
    ~SideFile();

    // Throws OsError when the data cannot all be written (a full disk).
    void Write(std::string_view data);
    // Flushes the side file and renames it over `path`. Throws OsError.
    void Commit();

private:
    std::string path_;
    std::string sidePath_;
    int fd_ = -1;
};

} // namespace platform
