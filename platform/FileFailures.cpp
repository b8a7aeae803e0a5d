#include "platform/FileFailures.h"

#include "platform/ErrorCodes.h"
#include "platform/FilePaths.h"
#include "platform/SystemErrorText.h"

namespace platform {

namespace {

Failure FileFailure(const char* what, const std::string& localPath, int errorCode)
{
    return Failure(std::string(what) + " \"" + AbsolutePath(localPath) + "\". " +
                       SystemErrorText(errorCode),
                   HeldElsewhere(errorCode));
}

}  // namespace

Failure FileStepFailure(FileStep what, const std::string& localPath, int errorCode)
{
    switch (what) {
    case FileStep::Open: return CannotOpenFile(localPath, errorCode);
    case FileStep::Create: return CannotCreateFile(localPath, errorCode);
    case FileStep::Write:
        // A write refused because someone else holds the file (LockedFile::Append) wrote nothing
        // that stays: the file is busy, as an open would have found it, and may simply be tried
        // again.
        if (errorCode == kErrorBusy) return CannotCreateFile(localPath, errorCode);
        break;
    }
    return StreamWriteError();  // the system's reason is not part of this message
}

Failure CannotOpenFile(const std::string& localPath, int errorCode)
{
    return FileFailure("Cannot open file", localPath, errorCode);
}

Failure CannotCreateFile(const std::string& localPath, int errorCode)
{
    return FileFailure("Cannot create file", localPath, errorCode);
}

Failure RefreshesUnlocked(const std::string& localPath)
{
    return Failure(FileFailure("Cannot lock file", localPath, kErrorNoLocks).what() +
                   std::string("; a refresh may show a line half written until the next one"));
}

Failure BothFailures(const Failure& first, const Failure& second)
{
    std::string message = first.what();
    // Letters, digits and UTF-8 bytes sort above '.', so "denied" gains a full stop while
    // "denied." stays. Without the cast, a Cyrillic letter's bytes would be negative where char is
    // signed, and get none.
    if (!message.empty() && static_cast<unsigned char>(message.back()) > '.') message += '.';
    return Failure(message + "\n" + second.what());
}

Failure StreamWriteError() { return Failure("Stream write error"); }

Failure TextExceedsCapacity() { return Failure("Text exceeds memo capacity"); }

}  // namespace platform
