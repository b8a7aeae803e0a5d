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

} // namespace chat
