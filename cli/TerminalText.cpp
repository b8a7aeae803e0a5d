/*
 * Converts text between the locale's encoding, UTF-8 and Windows-1251. The constructor settles
 * whether the locale counts as UTF-8; after that each conversion either takes the direct way or
 * goes by the codeset's name. A history line becomes UTF-8 first, with its control characters
 * spelled out, and only then the encoding of another locale.
 */
#include "cli/TerminalText.h"

#include <iconv.h>
#include <langinfo.h>

#include <algorithm>
#include <cctype>
#include <cerrno>

#include "platform/CodePage.h"

namespace cli {
namespace {

bool NamesUtf8OrAscii(std::string codeset)
{
    // Dashes, underscores and case do not count: "utf-8" becomes "UTF8", and "ANSI_X3.4-1968"
    // becomes the "ANSIX3.41968" compared with below.
    std::erase_if(codeset, [](char c) { return c == '-' || c == '_'; });
    std::transform(codeset.begin(), codeset.end(), codeset.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return codeset == "UTF8" || codeset == "ANSIX3.41968" || codeset == "ASCII" || codeset.empty();
}

std::size_t QuestionMarks(std::string_view text)
{
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '?'));
}

// UTF-8 to another encoding, "?" for what it lacks.
std::string FromUtf8(std::string_view utf8, const std::string& codeset)
{
    iconv_t cd = iconv_open(codeset.c_str(), "UTF-8");
    // With no converter for the codeset, the UTF-8 is given back unchanged.
    if (cd == reinterpret_cast<iconv_t>(-1)) return std::string(utf8);
    std::string out;
    char* in = const_cast<char*>(utf8.data());
    std::size_t inLeft = utf8.size();
    char buffer[4096];
    while (inLeft > 0) {
        char* outPtr = buffer;
        std::size_t outLeft = sizeof buffer;
        const std::size_t result = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
        // Kept at once, since the append below may allocate and change errno.
        const int error = errno;
        out.append(buffer, static_cast<std::size_t>(outPtr - buffer));
        // E2BIG means only that the buffer is full: iconv has already moved `in` past what it
        // converted, so the next round goes on from there.
        if (result != static_cast<std::size_t>(-1) || error == E2BIG) continue;
        // A character the encoding lacks, or the end of the text inside one: one "?", and on
        // past that character.
        out += '?';
        // Counts the lead byte and the continuation bytes after it: for the three bytes E2 82 AC
        // the skip is 3, which gives one "?" and not three.
        std::size_t skip = 1;
        while (skip < inLeft && (static_cast<unsigned char>(in[skip]) & 0xC0) == 0x80) ++skip;
        in += std::min(skip, inLeft);
        inLeft -= std::min(skip, inLeft);
    }
    iconv_close(cd);
    return out;
}

}  // namespace

TerminalText TerminalText::FromLocale() { return TerminalText(nl_langinfo(CODESET)); }

// The members are set in the order of their declaration, utf8_ first, so the name is tested before
// it is moved from; keep that order in the class.
TerminalText::TerminalText(std::string codeset)
    : utf8_(NamesUtf8OrAscii(codeset)), codeset_(std::move(codeset))
{
}

TerminalText::Typed TerminalText::ToCp1251(std::string_view typed) const
{
    Typed result;
    result.cp1251 =
        utf8_ ? platform::Utf8ToCp1251(typed) : platform::ToCp1251(typed, codeset_.c_str());
    // Every "?" typed stays one; the others stand for what the code page lacks.
    result.lacking =
        QuestionMarks(result.cp1251) - std::min(QuestionMarks(result.cp1251), QuestionMarks(typed));
    return result;
}

std::string TerminalText::ToUtf8(std::string_view typed) const
{
    return utf8_ ? std::string(typed) : platform::ToUtf8(typed, codeset_.c_str());
}

std::string TerminalText::Shown(std::string_view cp1251) const
{
    // Runs of ordinary bytes are converted whole; each control character between them is shown.
    std::string utf8;
    utf8.reserve(cp1251.size());
    std::size_t begin = 0;
    const auto convertUpTo = [&](std::size_t end) {
        utf8 += platform::Cp1251ToUtf8(cp1251.substr(begin, end - begin));
        // Leaves out the control character at `end`, which the caller writes in its visible form.
        begin = end + 1;
    };
    for (std::size_t i = 0; i < cp1251.size(); ++i) {
        const auto byte = static_cast<unsigned char>(cp1251[i]);
        if ((byte >= 0x20 || byte == '\t') && byte != 0x7F) continue;
        convertUpTo(i);
        if (byte == 0 && utf8_) {
            utf8 += "\xE2\x90\x80";  // "␀"
        } else {
            utf8 += '^';
            // Flipping bit 0x40 gives the caret letter: ESC 0x1B becomes 0x5B "[", DEL 0x7F
            // becomes 0x3F "?", NUL becomes "@".
            utf8 += static_cast<char>(byte ^ 0x40);
        }
    }
    convertUpTo(cp1251.size());
    return utf8_ ? utf8 : FromUtf8(utf8, codeset_);
}

std::string TerminalText::Message(std::string_view utf8) const
{
    return utf8_ ? std::string(utf8) : FromUtf8(utf8, codeset_);
}

}  // namespace cli
