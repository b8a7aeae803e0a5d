#include "chat/FileFailures.h"

#include "platform/FilePaths.h"
#include "platform/SystemErrorText.h"

namespace chat {

namespace {

platform::Failure FileFailure(const char* what, const std::string& localPath, int errorCode)
{
    return platform::Failure(std::string(what) + " \"" + platform::AbsolutePath(localPath) +
                             "\". " + platform::SystemErrorText(errorCode));
}

} // namespace

platform::Failure CannotOpenFile(const std::string& localPath, int errorCode)
{
    return FileFailure("Cannot open file", localPath, errorCode);
}

platform::Failure CannotCreateFile(const std::string& localPath, int errorCode)
{
    return FileFailure("Cannot create file", localPath, errorCode);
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
