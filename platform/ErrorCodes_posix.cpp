/*
 * Binds the program's portable error codes to errno values.
 */
#include "platform/ErrorCodes.h"

#include <cerrno>

namespace platform {

const int kErrorBusy = EBUSY;
const int kErrorInUse = EBUSY;
const int kErrorTimedOut = ETIMEDOUT;
const int kErrorNoLocks = ENOLCK;
const int kErrorTooLarge = EFBIG;

// Covers kErrorBusy and kErrorInUse at once, as both are EBUSY here.
bool HeldElsewhere(int code) { return code == EBUSY || code == ETXTBSY; }

}  // namespace platform
