#pragma once
// Conversion between Windows-1251, the program's only text encoding, and the encodings around it:
// UTF-8 for file names and the screen, the locale's own encoding for texts the system gives us.
// Backed by iconv; nothing here is a hand-written table.
#include <string>
#include <string_view>

namespace platform {

// Every Windows-1251 byte has a character except 0x98, which becomes U+FFFD.
std::string Cp1251ToUtf8(std::string_view cp1251);

// Characters that Windows-1251 lacks become "?", as Windows itself stores them; malformed UTF-8
// sequences become "?" too. Never fails.
std::string Utf8ToCp1251(std::string_view utf8);

// Text in the named iconv encoding (for instance nl_langinfo(CODESET)) to Windows-1251, with "?"
// for what it lacks.
std::string ToCp1251(std::string_view text, const char* fromEncoding);

} // namespace platform
