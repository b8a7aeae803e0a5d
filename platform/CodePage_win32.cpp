#include "platform/CodePage.h"

#include "platform/WidePath_win32.h"

#include <windows.h>

#include <algorithm>
#include <cstdlib>

namespace platform {
namespace {

constexpr UINT kCp1251 = 1251;
// Windows gives byte 0x98, which Windows-1251 leaves without a character, the control character
// U+0098; the program, as on Linux, shows it as a byte it cannot read and never writes it.
constexpr wchar_t kUnassigned = 0x0098;
constexpr wchar_t kReplacement = 0xFFFD;

bool IsAscii(std::string_view text)
{
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// To Windows-1251 with "?" for each character it lacks (one for a pair of surrogates, one
// character), never a look-alike in its place; `lacking` tells whether any was.
std::string InCp1251(std::wstring wide, bool& lacking)
{
    lacking = false;
    std::wstring in;
    in.reserve(wide.size());
    for (std::size_t i = 0; i < wide.size(); ++i) {
        const wchar_t c = wide[i];
        const bool pair = c >= 0xD800 && c <= 0xDBFF && i + 1 < wide.size() &&
                          wide[i + 1] >= 0xDC00 && wide[i + 1] <= 0xDFFF;
        if (pair) ++i;
        const bool lone = c >= 0xD800 && c <= 0xDFFF && !pair;
        if (pair || lone || c == kUnassigned || c == kReplacement) {
            lacking = true;
            in += L'?';
        } else {
            in += c;
        }
    }
    if (in.empty()) return {};
    const int size = static_cast<int>(in.size());
    BOOL usedDefault = FALSE;
    const int length = ::WideCharToMultiByte(kCp1251, WC_NO_BEST_FIT_CHARS, in.data(), size,
                                             nullptr, 0, "?", &usedDefault);
    std::string out(static_cast<std::size_t>(length), '\0');
    ::WideCharToMultiByte(kCp1251, WC_NO_BEST_FIT_CHARS, in.data(), size, out.data(), length, "?",
                          &usedDefault);
    lacking = lacking || usedDefault;
    return out;
}

// The code page an encoding's name gives ("UTF-8", "CP1251", "windows-1252", "KOI8-R",
// "ISO-8859-7"), 0 when unknown and for ASCII's names, whose bytes past 0x7F Windows would fold.
UINT CodePageNamed(std::string_view encoding)
{
    std::string folded;
    for (char c : encoding) {
        if (c == '-' || c == '_') continue;
        folded += static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    }
    if (folded == "UTF8") return CP_UTF8;
    if (folded == "KOI8R") return 20866;
    if (folded == "KOI8U") return 21866;
    const auto numbered = [&](std::string_view prefix) -> UINT {
        if (!folded.starts_with(prefix) || folded.size() == prefix.size()) return 0;
        return static_cast<UINT>(std::strtoul(folded.c_str() + prefix.size(), nullptr, 10));
    };
    if (const UINT part = numbered("ISO8859")) return part <= 15 ? 28590 + part : 0;
    if (const UINT page = numbered("WINDOWS")) return page;
    return numbered("CP");
}

}  // namespace

std::string Cp1251ToUtf8(std::string_view cp1251)
{
    if (IsAscii(cp1251)) return std::string(cp1251);
    std::wstring wide = WideFrom(cp1251, kCp1251);
    std::replace(wide.begin(), wide.end(), kUnassigned, kReplacement);
    return Utf8(wide);
}

std::string Utf8ToCp1251(std::string_view utf8)
{
    if (IsAscii(utf8)) return std::string(utf8);
    bool lacking = false;
    return InCp1251(Wide(utf8), lacking);
}

std::optional<std::string> Utf8ToCp1251Exactly(std::string_view utf8)
{
    if (IsAscii(utf8)) return std::string(utf8);
    bool lacking = false;
    std::string cp1251 = InCp1251(Wide(utf8), lacking);
    if (lacking) return std::nullopt;
    return cp1251;
}

std::string ToCp1251(std::string_view text, const char* fromEncoding)
{
    return Utf8ToCp1251(ToUtf8(text, fromEncoding));
}

std::string ToUtf8(std::string_view text, const char* fromEncoding)
{
    if (IsAscii(text)) return std::string(text);
    const bool unnamed = fromEncoding == nullptr || *fromEncoding == '\0';
    const UINT codePage = unnamed ? CP_UTF8 : CodePageNamed(fromEncoding);
    if (codePage == CP_UTF8) return std::string(text);
    if (codePage == 0 || !::IsValidCodePage(codePage)) {
        // An encoding Windows does not know: only its ASCII part can be trusted.
        std::string out(text);
        std::replace_if(
            out.begin(), out.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; },
            '?');
        return out;
    }
    return Utf8(WideFrom(text, codePage));
}

}  // namespace platform
