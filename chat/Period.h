#pragma once
// The refresh period typed into Edit1, as a whole number.
#include <cstdint>
#include <string>

namespace chat {

// Optional leading spaces, an optional sign, then decimal digits within the signed 32-bit range,
// or "$", "x", "X", "0x" or "0X" and one to eight hexadecimal digits taken as a signed 32-bit
// pattern. Nothing may follow. Otherwise fails with "'<text>' is not a valid integer value".
// `text` is Windows-1251, like the field it comes from.
std::int32_t ParsePeriod(const std::string& text);

}  // namespace chat
