/*
 * Maps Windows-style paths by their text alone and makes paths absolute for messages.
 */
#include "platform/FilePaths.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace platform {
namespace {

bool IsAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

std::string MapUtf8ToLocalPath(std::string_view utf8Path)
{
    std::string path(utf8Path);
    // Must come first: the tests below look only for "/".
    std::replace(path.begin(), path.end(), '\\', '/');

    if (path.size() >= 2 && IsAsciiLetter(path[0]) && path[1] == ':') {
        std::string rest = path.substr(2);
        // Roots the rest, so "D:" alone gives /mnt/d/ and "D:a" gives /mnt/d/a.
        if (rest.empty() || rest.front() != '/') rest.insert(rest.begin(), '/');
        return std::string("/mnt/") + Lower(path[0]) + rest;
    }
    // A bare "//" or a third separator names no computer, so "///x" stays as it is.
    if (path.size() > 2 && path[0] == '/' && path[1] == '/' && path[2] != '/')
        return "/net/" + path.substr(2);
    return path;
}

std::string AbsolutePath(const std::string& localPath)
{
    std::error_code error;
    // The error_code form reports a failure through `error` instead of throwing filesystem_error.
    const std::filesystem::path absolute = std::filesystem::absolute(localPath, error);
    // Without a current folder (it was removed) the path is shown as it was tried.
    if (error) return std::filesystem::path(localPath).lexically_normal().string();
    return absolute.lexically_normal().string();
}

}  // namespace platform
