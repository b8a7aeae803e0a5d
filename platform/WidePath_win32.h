#pragma once
// Between the program's UTF-8 and Windows' own UTF-16, for the Windows files of the platform layer
// only: every name goes to the system through the wide-character calls, so that a folder named in
// any script is reached, not only those of the ANSI code page.
#include <string>
#include <string_view>

namespace platform {

// Text in the code page `codePage` (CP_UTF8, 1251, ...) to UTF-16.
std::wstring WideFrom(std::string_view text, unsigned codePage);
// UTF-8 to UTF-16; a malformed sequence becomes U+FFFD.
std::wstring Wide(std::string_view utf8);
// UTF-16 to UTF-8; a lone surrogate becomes U+FFFD.
std::string Utf8(std::wstring_view wide);

}  // namespace platform
