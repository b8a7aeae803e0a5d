/*
 * Builds the messages for failed file operations as values that the caller throws or reports. Open
 * and create failures share one helper, which joins the step, the quoted absolute path and the
 * system's reason; the other messages are fixed or built from existing failures.
 */
#include "chat/FileFailures.h"

#include <cerrno>

#include "platform/FilePaths.h"
#include "platform/SystemErrorText.h"

namespace chat {

namespace {

platform::Failure FileFailure(const char* what, const std::string& localPath, int errorCode)
{
    // The error code comes in as an argument, so resolving the path cannot disturb it through
    // errno.
    return platform::Failure(std::string(what) + " \"" + platform::AbsolutePath(localPath) +
                             "\". " + platform::SystemErrorText(errorCode));
}

} // namespace

platform::Failure FileStepFailure(FileStep what, const std::string& localPath, int errorCode)
{
    // Write leaves the switch for the return below, which also covers a value outside the
    // enumerators.
    switch (what) {
    case FileStep::Open:
        return CannotOpenFile(localPath, errorCode);
    case FileStep::Create:
        return CannotCreateFile(localPath, errorCode);
    case FileStep::Write:
        break;
    }
    return StreamWriteError();  // the system's reason is not part of this message
}

platform::Failure CannotOpenFile(const std::string& localPath, int errorCode)
{
    return FileFailure("Cannot open file", localPath, errorCode);
}

platform::Failure CannotCreateFile(const std::string& localPath, int errorCode)
{
    return FileFailure("Cannot create file", localPath, errorCode);
}

platform::Failure LinesMayBeLost(const std::string& localPath)
{
    return platform::Failure(FileFailure("Cannot lock file", localPath, ENOLCK).what() +
                             std::string("; lines may be lost on this folder"));
}

platform::Failure BothFailures(const platform::Failure& first, const platform::Failure& second)
{
    std::string message = first.what();
    // "failed" gains a dot, while "failed." and "(5)" stay as they are; the cast makes UTF-8
    // bytes, negative where char is signed, count as above '.'.
    if (!message.empty() && static_cast<unsigned char>(message.back()) > '.') message += '.';
    return platform::Failure(message + "\n" + second.what());
}

platform::Failure StreamWriteError()
{
    return platform::Failure("Stream write error");
}

platform::Failure TextExceedsCapacity()
{
    return platform::Failure("Text exceeds memo capacity");
}

} // namespace chat
