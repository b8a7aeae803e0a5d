#pragma once
// The failures of reading and writing the program's files, with their exact messages. The file
// name in a message is the absolute path that was tried, as the system names it (UTF-8).
#include <string>

#include "platform/ErrorCodes.h"
#include "platform/Failure.h"

namespace platform {

// What the program was doing with a file when the system refused it: that decides the message.
enum class FileStep {
    Open,    // opening and reading: "Cannot open file"
    Create,  // opening for writing, and putting a new file in place: "Cannot create file"
    Write,   // writing the content: "Stream write error"
};

Failure FileStepFailure(FileStep what, const std::string& localPath, int errorCode);

// The one place where a system refusal (OsError) becomes the failure the user reads:
// runs `step` and reports a refusal as the failure of `what` on `localPath`.
template <class Step>
decltype(auto) AsFileStep(FileStep what, const std::string& localPath, Step&& step)
{
    try {
        return step();
    } catch (const OsError& error) {
        throw FileStepFailure(what, localPath, error.Code());
    }
}

Failure CannotOpenFile(const std::string& localPath, int errorCode);
Failure CannotCreateFile(const std::string& localPath, int errorCode);
Failure StreamWriteError();
Failure TextExceedsCapacity();
// Two failures of one operation reported together, in one box: each message a line of its own,
// the first ended as the box ends the last.
Failure BothFailures(const Failure& first, const Failure& second);
// Not a failure of an operation but a warning: the history file's file system keeps no locks,
// so the chat goes on without them. Writers are still kept apart (by the side lock), but a
// refresh may meet a line half written and show it so until the next one.
Failure RefreshesUnlocked(const std::string& localPath);

}  // namespace platform
