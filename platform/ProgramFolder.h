#pragma once
// Where the running program lies, and the user's own configuration folder.
#include <string>

namespace platform {

// The folder of the running executable, with a trailing "/" (on Windows "\", from
// GetModuleFileName). UTF-8. Empty when the system does not tell (no /proc), so that files beside
// the program are looked for in the current folder.
std::string ProgramFolder();
// The executable's file name without its folder.
std::string ProgramFileName();
// $XDG_CONFIG_HOME when it is an absolute path, else $HOME/.config (the home folder from the
// user database when HOME is unset), with a trailing "/". UTF-8. The folder may not exist yet.
// On Windows, the user's application-data folder (roaming), with a trailing "\".
std::string UserConfigFolder();
// Whether files can be created in the folder by this process: it exists, and this process may
// write in it and search it. The superuser passes whatever the mode bits say, but not on a
// read-only file system. An empty text means the current folder.
bool CanWriteIn(const std::string& folder);
// Whether `path` names a regular file (links followed).
bool IsRegularFile(const std::string& path);
// Makes the folder and those above it that are missing; what cannot be made is left out
// silently, for the create that follows to report.
void MakeFolders(const std::string& folder);
// Whether this process may read the file (judged by its effective ids, as an open would be).
bool CanRead(const std::string& file);

}  // namespace platform
