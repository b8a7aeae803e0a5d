#include "platform/Failure.h"

#include <system_error>

namespace platform {

// The generic category gives strerror's text without strerror's shared buffer.
OsError::OsError(int code) : std::runtime_error(std::generic_category().message(code)), code_(code)
{
}

}  // namespace platform
