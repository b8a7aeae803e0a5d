#pragma once
// What a Windows-style path typed by the user names on this system. The text is converted from
// Windows-1251 to UTF-8 first.
//
// On Windows it names what it says: drive letters, "\\COMP/..." network paths and relative
// names are used as typed, and Windows reads them.
//
// On Linux: "\" counts as "/"; a leading drive letter "X:" names /mnt/x (so "C:/" is /mnt/c/,
// and "C:name", which Windows reads against the drive's current folder, is taken against its
// root, /mnt/c/name); a leading pair of separators and a computer name, "//COMP/rest", names
// /net/COMP/rest (the automounter's convention); anything else is used as it stands, relative to
// the current folder.
#include <string>
#include <string_view>

namespace platform {

std::string MapToLocalPath(std::string_view cp1251Path);
// The same for a path already in UTF-8: as the user typed it, with letters Windows-1251 lacks.
std::string MapUtf8ToLocalPath(std::string_view utf8Path);

// The absolute form of a local path, for messages: made absolute against the current folder and
// with "." and ".." folded, without touching the file system beyond the current folder's name.
// On Windows, as GetFullPathName gives it (every "/" a "\").
std::string AbsolutePath(const std::string& localPath);

}  // namespace platform
