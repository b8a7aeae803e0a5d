#pragma once
// Where the history file lies on this system, taken from the folder as the user typed it.
//
// `Path` holds the folder in Windows-1251, which is what the settings file stores; a letter that
// Windows-1251 lacks is a "?" there, and a folder such as "/media/jürgen/chat/" could never be
// reached through it. So the window hands over the folder exactly as typed as well, `typedPath`
// in UTF-8, and the history file is looked for there, and named so in messages. `typedPath`
// counts only while it still stands for `Path`, that is while it converts to it: a `Path` set in
// any other way (loaded from the settings file, or set by a test) is used on its own.
#include <string>

#include "chat/MainFields.h"

namespace chat {

// The history folder as it is to be used, UTF-8.
std::string TypedFolder(const MainFields& fields);

// The history file's name on this system (platform/FilePaths.h): the typed folder followed
// directly by "QLX_file.txt".
std::string LocalHistoryFileName(const MainFields& fields);

}  // namespace chat
