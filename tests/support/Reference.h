#pragma once
// Plain, obviously correct models of the readers the fuzz targets and the reliability tests
// check the real code against. They favour being easy to read over being fast.
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace reference {

// The history text a file's bytes show: every byte, NUL bytes included, every CR LF kept, every
// lone CR and lone LF made a CR LF.
inline std::string ShownText(std::string_view raw)
{
    std::string out;
    out.reserve(raw.size());
    for (std::size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] == '\r') {
            out += "\r\n";
            if (i + 1 < raw.size() && raw[i + 1] == '\n') ++i;
        } else if (raw[i] == '\n') {
            out += "\r\n";
        } else {
            out += raw[i];
        }
    }
    return out;
}

// Whether every CR is followed by an LF and every LF preceded by a CR.
inline bool OnlyCrLfBreaks(std::string_view text)
{
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n')) return false;
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) return false;
    }
    return true;
}

// The lines of a settings file: split at CR LF, lone CR and lone LF, no empty line for a break at
// the very end, nothing from the first NUL on.
inline std::vector<std::string> SettingsLines(std::string_view text)
{
    std::vector<std::string> lines;
    std::string line;
    bool open = false;  // characters since the last break
    for (std::size_t i = 0; i < text.size() && text[i] != '\0'; ++i) {
        if (text[i] == '\r' || text[i] == '\n') {
            lines.push_back(line);
            line.clear();
            open = false;
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else {
            line += text[i];
            open = true;
        }
    }
    if (open) lines.push_back(line);
    return lines;
}

// The refresh period: leading spaces, a sign, then decimal digits in the signed 32-bit range, or
// "$", "x", "X", "0x", "0X" and one to eight hexadecimal digits as a 32-bit pattern. The numbers
// themselves are left to strtoll and strtoul.
inline std::optional<std::int32_t> Period(const std::string& text)
{
    std::size_t i = text.find_first_not_of(' ');
    if (i == std::string::npos) return std::nullopt;
    bool negative = false;
    if (text[i] == '+' || text[i] == '-') negative = text[i++] == '-';
    const std::string body = text.substr(i);
    const auto all = [](const std::string& s, const char* allowed) {
        return !s.empty() && s.find_first_not_of(allowed) == std::string::npos;
    };

    for (const char* prefix : {"0x", "0X", "$", "x", "X"}) {
        if (body.rfind(prefix, 0) != 0) continue;
        const std::string digits = body.substr(std::string_view(prefix).size());
        if (!all(digits, "0123456789abcdefABCDEF") || digits.size() > 8) return std::nullopt;
        auto pattern = static_cast<std::uint32_t>(std::strtoul(digits.c_str(), nullptr, 16));
        if (negative) pattern = ~pattern + 1;
        return static_cast<std::int32_t>(pattern);
    }

    if (!all(body, "0123456789")) return std::nullopt;
    errno = 0;
    const long long value = std::strtoll(((negative ? "-" : "") + body).c_str(), nullptr, 10);
    if (errno == ERANGE || value < INT32_MIN || value > INT32_MAX) return std::nullopt;
    return static_cast<std::int32_t>(value);
}

// Whether `text` is well-formed UTF-8: no stray continuation bytes, no overlong forms, no
// surrogates, nothing past U+10FFFF.
inline bool IsUtf8(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size()) {
        const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
        const unsigned char lead = byte(i);
        std::size_t length = 0;
        std::uint32_t point = 0;
        if (lead < 0x80)
            length = 1, point = lead;
        else if ((lead & 0xE0) == 0xC0)
            length = 2, point = lead & 0x1F;
        else if ((lead & 0xF0) == 0xE0)
            length = 3, point = lead & 0x0F;
        else if ((lead & 0xF8) == 0xF0)
            length = 4, point = lead & 0x07;
        else
            return false;
        if (i + length > text.size()) return false;
        for (std::size_t k = 1; k < length; ++k) {
            if ((byte(i + k) & 0xC0) != 0x80) return false;
            point = point << 6 | (byte(i + k) & 0x3F);
        }
        constexpr std::uint32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
        if (point < kSmallest[length] || point > 0x10FFFF) return false;
        if (point >= 0xD800 && point <= 0xDFFF) return false;
        i += length;
    }
    return true;
}

}  // namespace reference
