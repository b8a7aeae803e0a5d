#pragma once
// Where the running program lies, and the user's own configuration folder.
#include <string>

namespace platform {

// The folder of the running executable, with a trailing "/". UTF-8.
std::string ProgramFolder();
// The executable's file name without its folder.
std::string ProgramFileName();
// $XDG_CONFIG_HOME, else $HOME/.config, with a trailing "/". UTF-8.
std::string UserConfigFolder();
// Whether files can be created in the folder by this process.
bool CanWriteIn(const std::string& folder);

} // namespace platform
