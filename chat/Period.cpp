#include "chat/Period.h"

#include "platform/CodePage.h"
#include "platform/Failure.h"

namespace chat {

namespace {

int HexDigit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

[[noreturn]] void NotAnInteger(const std::string& text)
{
    throw platform::Failure("'" + platform::Cp1251ToUtf8(text) + "' is not a valid integer value");
}

}  // namespace

std::int32_t ParsePeriod(const std::string& text)
{
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ') ++i;

    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';

    const std::string_view rest = std::string_view(text).substr(i);
    std::size_t prefix = 0;
    if (rest.starts_with("0x") || rest.starts_with("0X"))
        prefix = 2;
    else if (rest.starts_with("$") || rest.starts_with("x") || rest.starts_with("X"))
        prefix = 1;

    const std::string_view digits = rest.substr(prefix);
    if (digits.empty()) NotAnInteger(text);

    if (prefix > 0) {
        // Up to eight hexadecimal digits, taken as the bit pattern of a signed 32-bit number.
        if (digits.size() > 8) NotAnInteger(text);
        std::uint32_t pattern = 0;
        for (char c : digits) {
            const int digit = HexDigit(c);
            if (digit < 0) NotAnInteger(text);
            pattern = pattern << 4 | static_cast<std::uint32_t>(digit);
        }
        if (negative) pattern = 0u - pattern;
        return static_cast<std::int32_t>(pattern);
    }

    const std::int64_t limit = negative ? 2147483648LL : 2147483647LL;
    std::int64_t value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') NotAnInteger(text);
        value = value * 10 + (c - '0');
        if (value > limit) NotAnInteger(text);
    }
    return static_cast<std::int32_t>(negative ? -value : value);
}

}  // namespace chat
