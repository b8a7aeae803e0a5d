#include "platform/ErrorCodes.h"

#include <windows.h>

namespace platform {

// What Windows reports when another program holds a range of the file: a lock waited for in vain.
const int kErrorBusy = ERROR_LOCK_VIOLATION;
const int kErrorInUse = ERROR_SHARING_VIOLATION;
const int kErrorTimedOut = WAIT_TIMEOUT;
const int kErrorNoLocks = ERROR_NOT_SUPPORTED;
const int kErrorTooLarge = ERROR_FILE_TOO_LARGE;

bool HeldElsewhere(int code)
{
    return code == ERROR_LOCK_VIOLATION || code == ERROR_SHARING_VIOLATION;
}

}  // namespace platform
