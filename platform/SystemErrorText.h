#pragma once
// The operating system's own words for an error code, as they go into a failure message.
#include <string>
#include <string_view>

namespace platform {

// On Windows, FormatMessage's text for a Windows error code, in the system's language; on Linux,
// strerror's text in the language of the process's locale (the window layer sets it from the
// user's environment at start; a process that never sets one gets English), at most 256
// characters, with every trailing blank, line break and full stop removed (the error box adds its
// own full stop), as UTF-8: it goes into a failure's message, which is shown and never stored.
std::string SystemErrorText(int code);

// The trimming step alone: cut to 256 characters, then drop trailing blanks, line breaks and full
// stops. The text is UTF-8; a character takes one to four bytes.
std::string TrimSystemText(std::string_view utf8);

}  // namespace platform
