#pragma once
// The failures of reading and writing the program's files, with their exact messages. The file
// name in a message is the absolute path that was tried, as the system names it (UTF-8).
#include <string>

#include "platform/Failure.h"

namespace chat {

platform::Failure CannotOpenFile(const std::string& localPath, int errorCode);
platform::Failure CannotCreateFile(const std::string& localPath, int errorCode);
platform::Failure StreamWriteError();
platform::Failure TextExceedsCapacity();
// Two failures of one operation reported together, in one box: each message a line of its own,
// the first ended as the box ends the last.
platform::Failure BothFailures(const platform::Failure& first, const platform::Failure& second);
// Not a failure of an operation but a warning: the history file's file system keeps no locks,
// so the chat goes on without them, and lines written at the same moment may be lost.
platform::Failure LinesMayBeLost(const std::string& localPath);

} // namespace chat
