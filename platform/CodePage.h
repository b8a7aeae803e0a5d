#pragma once
// Conversion between Windows-1251, the program's only text encoding, and the encodings around it:
// UTF-8 for file names and the screen, the locale's own encoding for texts the system gives us.
// Backed by iconv on Linux and by MultiByteToWideChar/WideCharToMultiByte on Windows; nothing here
// is a hand-written table.
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// Every Windows-1251 byte has a character except 0x98, which becomes U+FFFD.
std::string Cp1251ToUtf8(std::string_view cp1251);

// Characters that Windows-1251 lacks become "?", as Windows itself stores them; malformed UTF-8
// sequences become "?" too. Never fails.
std::string Utf8ToCp1251(std::string_view utf8);

// The same, or nothing when Windows-1251 lacks a character of the text (or it is malformed):
// for texts that are shown in another form rather than with "?".
std::optional<std::string> Utf8ToCp1251Exactly(std::string_view utf8);

// Text in the named iconv encoding (for instance nl_langinfo(CODESET)) to Windows-1251, with "?"
// for what it lacks.
std::string ToCp1251(std::string_view text, const char* fromEncoding);

// Text in the named iconv encoding to UTF-8, with "?" for what cannot be read in it (text named
// UTF-8 passes as it is): for texts the system gives that go to the screen only.
std::string ToUtf8(std::string_view text, const char* fromEncoding);

}  // namespace platform
