#pragma once
// The operating system's own words for an error code, as they go into a failure message.
#include <string>

namespace platform {

// strerror's text in the user's language, at most 256 characters, with every trailing blank,
// line break and full stop removed (the error box adds its own full stop), as Windows-1251.
std::string SystemErrorText(int code);

} // namespace platform
