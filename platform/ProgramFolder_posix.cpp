#include "platform/ProgramFolder.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <vector>

namespace platform {
namespace {

// The executable's full name; "" when /proc cannot tell.
std::string ExecutablePath()
{
    std::vector<char> buffer(4096);
    for (;;) {
        const ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (length < 0) return {};
        if (static_cast<std::size_t>(length) < buffer.size()) {
            std::string path(buffer.data(), static_cast<std::size_t>(length));
            // An executable replaced while it runs (an update) is reported with this mark.
            constexpr std::string_view kDeleted = " (deleted)";
            struct stat info = {};
            if (path.ends_with(kDeleted) && ::stat(path.c_str(), &info) != 0)
                path.resize(path.size() - kDeleted.size());
            return path;
        }
        buffer.resize(buffer.size() * 2);
    }
}

std::string WithSlash(std::string folder)
{
    if (folder.empty() || folder.back() != '/') folder += '/';
    return folder;
}

std::string HomeFolder()
{
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') return home;
    std::vector<char> buffer(16384);
    struct passwd entry = {};
    struct passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 &&
        found != nullptr && found->pw_dir != nullptr)
        return found->pw_dir;
    return {};
}

}  // namespace

std::string ProgramFolder()
{
    const std::string path = ExecutablePath();
    return path.substr(0, path.rfind('/') + 1);  // npos + 1 == 0: nothing
}

std::string ProgramFileName()
{
    const std::string path = ExecutablePath();
    return path.substr(path.rfind('/') + 1);
}

std::string UserConfigFolder()
{
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config != nullptr && config[0] == '/')
        return WithSlash(config);
    return WithSlash(HomeFolder()) + ".config/";
}

bool CanWriteIn(const std::string& folder)
{
    // Creating a file takes the right to write in the folder and to search it; the effective
    // ids are the ones the creation will be judged by.
    const char* name = folder.empty() ? "." : folder.c_str();
    struct stat info = {};
    return ::stat(name, &info) == 0 && S_ISDIR(info.st_mode) &&
           ::faccessat(AT_FDCWD, name, W_OK | X_OK, AT_EACCESS) == 0;
}

bool IsRegularFile(const std::string& path)
{
    struct stat info = {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

void MakeFolders(const std::string& folder)
{
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
}

bool CanRead(const std::string& file)
{
    return ::faccessat(AT_FDCWD, file.c_str(), R_OK, AT_EACCESS) == 0;
}

}  // namespace platform
