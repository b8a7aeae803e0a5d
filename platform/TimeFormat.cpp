#include "platform/TimeFormat.h"

#include <vector>

namespace platform {
namespace {

// One piece of a format: literal text, or a conversion with its flags.
struct Piece {
    char conversion = 0;  // 0 for literal text
    std::string flags;
    std::string text;
};

class Expander {
public:
    Expander(std::string_view timeFormat, std::string_view ampmFormat)
        : timeFormat_(timeFormat), ampmFormat_(ampmFormat)
    {
    }

    // Moves the pieces out, so an Expander is good for one call.
    std::vector<Piece> Expand()
    {
        Add(timeFormat_, 0);
        return std::move(pieces_);
    }

private:
    // %X inside the time format would name the format itself; the depth stops such a loop.
    static constexpr int kMaxDepth = 4;

    void Literal(std::string_view text)
    {
        // Neighbouring literals join into one piece, even across nested formats; a conversion ends
        // the run.
        if (pieces_.empty() || pieces_.back().conversion != 0) pieces_.push_back({});
        pieces_.back().text += text;
    }

    void Add(std::string_view format, int depth)
    {
        for (std::size_t i = 0; i < format.size(); ++i) {
            if (format[i] != '%') {
                Literal(format.substr(i, 1));
                continue;
            }
            std::string flags;
            std::size_t j = i + 1;
            constexpr std::string_view kFlags = "_-0^#";
            while (j < format.size() && kFlags.find(format[j]) != std::string_view::npos)
                flags += format[j++];
            while (j < format.size() && format[j] >= '0' && format[j] <= '9') ++j;  // a width
            while (j < format.size() && (format[j] == 'E' || format[j] == 'O'))
                ++j;  // alternatives
            if (j >= format.size()) {
                Literal(format.substr(i));
                return;
            }
            Conversion(format[j], flags, depth);
            i = j;
        }
    }

    void Conversion(char conversion, const std::string& flags, int depth)
    {
        switch (conversion) {
        case '%': Literal("%"); return;
        case 'n': Literal("\n"); return;
        case 't': Literal("\t"); return;
        case 'T': Add("%H:%M:%S", depth + 1); return;
        case 'R': Add("%H:%M", depth + 1); return;
        case 'r': Add(ampmFormat_.empty() ? "%I:%M:%S %p" : ampmFormat_, depth + 1); return;
        case 'X': Add(depth < kMaxDepth ? timeFormat_ : "%H:%M:%S", depth + 1); return;
        // Conversions such as %S stay in the list too, as a piece's position tells the order
        // later.
        default: pieces_.push_back({conversion, flags, {}});
        }
    }

    std::string_view timeFormat_;
    std::string_view ampmFormat_;
    std::vector<Piece> pieces_;
};

bool Has(const std::string& flags, char flag) { return flags.find(flag) != std::string::npos; }

}  // namespace

TimeFormat ParseTimeFormat(std::string_view timeFormat, std::string_view ampmFormat)
{
    const std::vector<Piece> pieces = Expander(timeFormat, ampmFormat).Expand();
    const std::size_t none = pieces.size();
    std::size_t hour = none, minute = none, dayText = none;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        const char c = pieces[i].conversion;
        if (hour == none && (c == 'H' || c == 'I' || c == 'k' || c == 'l'))
            hour = i;
        else if (hour != none && minute == none && c == 'M')
            minute = i;
        if (dayText == none && (c == 'p' || c == 'P')) dayText = i;
    }

    TimeFormat result;
    if (hour == none || minute == none) return result;

    const Piece& hourPiece = pieces[hour];
    const bool padded = hourPiece.conversion == 'H' || hourPiece.conversion == 'I';
    // glibc pads %H and %I with zeros and %k and %l with blanks; "-" and "_" drop the zero, "0"
    // asks for it.
    result.leadingZero = padded ? !Has(hourPiece.flags, '-') && !Has(hourPiece.flags, '_')
                                : Has(hourPiece.flags, '0');
    result.twelveHour =
        hourPiece.conversion == 'I' || hourPiece.conversion == 'l' || dayText != none;

    result.separator.clear();
    for (std::size_t i = hour + 1; i < minute; ++i) result.separator += pieces[i].text;

    if (dayText != none) {
        const Piece& dayPiece = pieces[dayText];
        result.dayTextShown = true;
        result.dayTextFirst = dayText < hour;
        if (Has(dayPiece.flags, '^'))
            result.dayTextCase = TimeFormat::TextCase::Upper;
        else if (dayPiece.conversion == 'P' || Has(dayPiece.flags, '#'))
            result.dayTextCase = TimeFormat::TextCase::Lower;
    }
    return result;
}

}  // namespace platform
