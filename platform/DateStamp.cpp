#include "platform/DateStamp.h"

#include "platform/CodePage.h"

#include <optional>
#include <string_view>
#include <vector>

namespace platform {
namespace {

// One piece of a format: a conversion with its flags, width and modifier ("%-d", "%Oy"), or the
// literal text between two conversions.
struct Piece {
    bool conversion;
    std::string text;
};

std::vector<Piece> SplitFormat(std::string_view format)
{
    std::vector<Piece> pieces;
    const auto literal = [&](std::string_view text) {
        if (pieces.empty() || pieces.back().conversion) pieces.push_back({false, {}});
        pieces.back().text += text;
    };
    for (std::size_t i = 0; i < format.size();) {
        if (format[i] != '%') {
            literal(format.substr(i++, 1));
            continue;
        }
        std::size_t j = i + 1;
        while (j < format.size() &&
               std::string_view("_-0^#").find(format[j]) != std::string_view::npos)
            ++j;
        while (j < format.size() && format[j] >= '0' && format[j] <= '9') ++j;
        while (j < format.size() && (format[j] == 'E' || format[j] == 'O')) ++j;
        if (j >= format.size()) {  // a "%" that starts no conversion stands for itself
            literal(format.substr(i));
            break;
        }
        pieces.push_back({true, std::string(format.substr(i, j + 1 - i))});
        i = j + 1;
    }
    return pieces;
}

// One conversion as `locale` writes it. A blank goes in front so that an empty result (a day text
// some locales leave empty) is not taken for a buffer too short, which strftime reports alike.
std::string Format(const std::string& conversion, const std::tm& when, locale_t locale)
{
    const std::string format = " " + conversion;
    std::string text;
    for (std::size_t size = 256; size <= 65536; size *= 4) {
        text.resize(size);
        const std::size_t length =
            strftime_l(text.data(), text.size(), format.c_str(), &when, locale);
        if (length > 0) return text.substr(1, length - 1);
    }
    return {};
}

}  // namespace

locale_t CLocale()
{
    static const locale_t c = newlocale(LC_ALL_MASK, "C", nullptr);
    return c;
}

std::string DateStamp(const std::string& format, const std::tm& when, locale_t locale,
                      const std::string& codeset)
{
    const auto inCp1251 = [&](const std::string& text) -> std::optional<std::string> {
        if (codeset.empty()) return text;
        return Utf8ToCp1251Exactly(ToUtf8(text, codeset.c_str()));
    };
    const std::vector<Piece> pieces = SplitFormat(format);
    std::string date;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        const Piece& piece = pieces[i];
        if (piece.conversion) {
            const std::optional<std::string> text = inCp1251(Format(piece.text, when, locale));
            date += text ? *text : Format(piece.text, when, CLocale());
            continue;
        }
        if (const std::optional<std::string> text = inCp1251(piece.text)) {
            date += *text;
        } else if (i > 0 && i + 1 < pieces.size()) {
            date += "/";  // pieces alternate, so this one lies between two conversions
        }
    }
    return date;
}

}  // namespace platform
