#include "platform/CodePage.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace platform {
namespace {

constexpr const char* kCp1251 = "CP1251";
constexpr const char* kUtf8 = "UTF-8";
constexpr std::string_view kReplacementUtf8 = "\xEF\xBF\xBD";  // U+FFFD

// One iconv descriptor, opened once per thread and per direction: opening costs far more than
// converting a short text, and paths are converted at every read of the history.
class Converter {
public:
    Converter(const char* to, const char* from) : cd_(iconv_open(to, from))
    {
        if (cd_ == reinterpret_cast<iconv_t>(-1))
            throw std::runtime_error(std::string("iconv cannot convert from ") + from + " to " +
                                     to);
    }
    ~Converter() { iconv_close(cd_); }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    // The descriptor in its initial shift state.
    iconv_t Fresh()
    {
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        return cd_;
    }

private:
    iconv_t cd_;
};

bool IsAscii(std::string_view text)
{
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// What to do at a spot iconv refuses: skip that many input bytes and write the replacement.
struct Repair {
    std::size_t skip;
    std::string_view replacement;
};

// Converts the whole text in one iconv pass, stopping only where the input cannot be converted;
// `repair(rest, incomplete)` says how to step over that spot. `outSize` is a first guess at the
// output's size; the output grows when it is too small.
template <class RepairFn>
std::string Run(iconv_t cd, std::string_view in, std::size_t outSize, RepairFn repair)
{
    std::string out(std::max<std::size_t>(outSize, 16), '\0');
    char* inPtr = const_cast<char*>(in.data());
    std::size_t inLeft = in.size();
    std::size_t used = 0;
    while (inLeft > 0) {
        char* outPtr = out.data() + used;
        std::size_t outLeft = out.size() - used;
        const std::size_t result = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
        const int error = errno;
        used = static_cast<std::size_t>(outPtr - out.data());
        if (result != static_cast<std::size_t>(-1)) break;
        if (error == E2BIG) {
            out.resize(out.size() * 2);
            continue;
        }
        // EILSEQ: a malformed or unconvertible sequence; EINVAL: the text ends inside one.
        const Repair fix = repair(std::string_view(inPtr, inLeft), error == EINVAL);
        if (out.size() - used < fix.replacement.size())
            out.resize(out.size() * 2 + fix.replacement.size());
        std::memcpy(out.data() + used, fix.replacement.data(), fix.replacement.size());
        used += fix.replacement.size();
        inPtr += fix.skip;
        inLeft -= fix.skip;
    }
    out.resize(used);
    return out;
}

// The length of the well-formed UTF-8 character at the start of `text`, 0 when it is malformed.
std::size_t Utf8CharLength(std::string_view text)
{
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const auto tail = [&](std::size_t i) { return i < text.size() && (byte(i) & 0xC0) == 0x80; };
    const unsigned char lead = byte(0);
    if (lead < 0x80) return 1;
    if (lead >= 0xC2 && lead <= 0xDF) return tail(1) ? 2 : 0;
    if (lead >= 0xE0 && lead <= 0xEF) {
        if (!tail(1) || !tail(2)) return 0;
        if (lead == 0xE0 && byte(1) < 0xA0) return 0;   // overlong
        if (lead == 0xED && byte(1) >= 0xA0) return 0;  // surrogate
        return 3;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        if (!tail(1) || !tail(2) || !tail(3)) return 0;
        if (lead == 0xF0 && byte(1) < 0x90) return 0;   // overlong
        if (lead == 0xF4 && byte(1) >= 0x90) return 0;  // past U+10FFFF
        return 4;
    }
    return 0;
}

// One "?" for each character Windows-1251 lacks, and for each byte that starts no character.
Repair QuestionMarkForUtf8(std::string_view rest, bool incomplete)
{
    if (incomplete) return {rest.size(), "?"};
    const std::size_t length = Utf8CharLength(rest);
    return {length == 0 ? 1 : length, "?"};
}

bool NamesUtf8(std::string_view encoding)
{
    std::string folded;
    for (char c : encoding) {
        if (c == '-' || c == '_') continue;
        folded += static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    }
    return folded == "UTF8";
}

}  // namespace

std::string Cp1251ToUtf8(std::string_view cp1251)
{
    if (IsAscii(cp1251)) return std::string(cp1251);
    thread_local Converter converter(kUtf8, kCp1251);
    // Cyrillic letters take two bytes in UTF-8; a few signs take three and grow the output.
    return Run(converter.Fresh(), cp1251, cp1251.size() * 2, [](std::string_view, bool) {
        return Repair{1, kReplacementUtf8};
    });
}

std::string Utf8ToCp1251(std::string_view utf8)
{
    if (IsAscii(utf8)) return std::string(utf8);
    thread_local Converter converter(kCp1251, kUtf8);
    // Every input byte yields at most one output byte.
    return Run(converter.Fresh(), utf8, utf8.size(), QuestionMarkForUtf8);
}

std::optional<std::string> Utf8ToCp1251Exactly(std::string_view utf8)
{
    if (IsAscii(utf8)) return std::string(utf8);
    thread_local Converter converter(kCp1251, kUtf8);
    bool lacking = false;
    std::string cp1251 =
        Run(converter.Fresh(), utf8, utf8.size(), [&](std::string_view rest, bool incomplete) {
            lacking = true;
            return QuestionMarkForUtf8(rest, incomplete);
        });
    if (lacking) return std::nullopt;
    return cp1251;
}

std::string ToCp1251(std::string_view text, const char* fromEncoding)
{
    // Through UTF-8, which holds every character, so that a character Windows-1251 lacks becomes
    // one "?" whatever its length in the source encoding.
    return Utf8ToCp1251(ToUtf8(text, fromEncoding));
}

std::string ToUtf8(std::string_view text, const char* fromEncoding)
{
    if (IsAscii(text)) return std::string(text);
    if (fromEncoding == nullptr || *fromEncoding == '\0' || NamesUtf8(fromEncoding))
        return std::string(text);
    iconv_t cd = iconv_open(kUtf8, fromEncoding);
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        // An encoding iconv does not know: only its ASCII part can be trusted.
        std::string out(text);
        std::replace_if(
            out.begin(), out.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; },
            '?');
        return out;
    }
    std::string utf8;
    try {
        utf8 = Run(cd, text, text.size() * 2, [](std::string_view rest, bool incomplete) {
            return Repair{incomplete ? rest.size() : 1, "?"};
        });
    } catch (...) {
        iconv_close(cd);
        throw;
    }
    iconv_close(cd);
    return utf8;
}

}  // namespace platform
