#include "platform/LocaleStamps.h"

#include "platform/CodePage.h"
#include "platform/WidePath_win32.h"

#include <windows.h>

#include <optional>
#include <stdexcept>
#include <vector>

// The pieces come from the regional settings (GetLocaleInfoEx): the time's 12- or 24-hour clock,
// leading zero, separator and the place and texts of morning and afternoon; the date is the
// short date format, written by GetDateFormatEx. Windows keeps them as wide text; what goes into
// a stamp is Windows-1251, with the same stand-ins as on Linux where it lacks a character.
namespace platform {
namespace {

std::wstring Info(const wchar_t* locale, LCTYPE type)
{
    wchar_t text[128] = {};
    const int length = ::GetLocaleInfoEx(locale, type, text, static_cast<int>(std::size(text)));
    return length > 0 ? std::wstring(text, static_cast<std::size_t>(length - 1)) : std::wstring();
}

std::optional<std::string> InCp1251(const std::wstring& text)
{
    return Utf8ToCp1251Exactly(Utf8(text));
}

const wchar_t* NameOf(const std::shared_ptr<void>& locale)
{
    return locale ? static_cast<const std::wstring*>(locale.get())->c_str() : LOCALE_NAME_INVARIANT;
}

SYSTEMTIME AsSystemTime(const std::tm& when)
{
    SYSTEMTIME time = {};
    time.wYear = static_cast<WORD>(when.tm_year + 1900);
    time.wMonth = static_cast<WORD>(when.tm_mon + 1);
    time.wDay = static_cast<WORD>(when.tm_mday);
    time.wDayOfWeek = static_cast<WORD>(when.tm_wday);
    return time;
}

// One picture ("dd", "MMMM", "'г.'", ".") as the locale writes it.
std::wstring Format(const wchar_t* locale, const SYSTEMTIME& date, const std::wstring& picture)
{
    wchar_t text[256] = {};
    const int length = ::GetDateFormatEx(locale, 0, &date, picture.c_str(), text,
                                         static_cast<int>(std::size(text)), nullptr);
    return length > 0 ? std::wstring(text, static_cast<std::size_t>(length - 1)) : std::wstring();
}

struct Piece {
    bool field;
    std::wstring picture;
};

// The picture's fields (runs of one of d, M, y, g) and the literal text between them.
std::vector<Piece> SplitPicture(const std::wstring& picture)
{
    std::vector<Piece> pieces;
    bool quoted = false;
    for (std::size_t i = 0; i < picture.size(); ++i) {
        const wchar_t c = picture[i];
        if (c == L'\'') quoted = !quoted;
        const bool field =
            !quoted && c != L'\'' && std::wstring_view(L"dMyg").find(c) != std::wstring_view::npos;
        const bool sameField =
            field && !pieces.empty() && pieces.back().field && pieces.back().picture.back() == c;
        if (sameField || (!field && !pieces.empty() && !pieces.back().field))
            pieces.back().picture += c;
        else
            pieces.push_back({field, std::wstring(1, c)});
    }
    return pieces;
}

}  // namespace

LocaleStamps LocaleStamps::FromUserLocale()
{
    wchar_t name[LOCALE_NAME_MAX_LENGTH] = {};
    if (::GetUserDefaultLocaleName(name, LOCALE_NAME_MAX_LENGTH) > 0) {
        try {
            return FromLocale(Utf8(name));
        } catch (const std::runtime_error&) {
        }
    }
    return LocaleStamps();
}

LocaleStamps LocaleStamps::FromLocale(const std::string& name)
{
    const std::wstring wide = Wide(name);
    if (!::IsValidLocaleName(wide.c_str()))
        throw std::runtime_error("The locale \"" + name + "\" is not installed");

    LocaleStamps stamps;
    stamps.locale_ = std::make_shared<std::wstring>(wide);
    const wchar_t* locale = wide.c_str();
    stamps.twelveHour = Info(locale, LOCALE_ITIME) == L"0";
    stamps.leadingZero = Info(locale, LOCALE_ITLZERO) == L"1";
    stamps.dayTextFirst = Info(locale, LOCALE_ITIMEMARKPOSN) == L"1";
    const auto separator = InCp1251(Info(locale, LOCALE_STIME));
    if (separator && !separator->empty()) stamps.separator = *separator;
    if (stamps.twelveHour) {
        const auto morning = InCp1251(Info(locale, LOCALE_S1159));
        const auto afternoon = InCp1251(Info(locale, LOCALE_S2359));
        const bool apart = morning && afternoon && *morning != *afternoon;
        stamps.morningText = apart ? *morning : "AM";
        stamps.afternoonText = apart ? *afternoon : "PM";
    }
    stamps.dateFormat = Utf8(Info(locale, LOCALE_SSHORTDATE));
    return stamps;
}

std::string LocaleStamps::Date(const std::tm& when) const
{
    // Each piece as the locale writes it where Windows-1251 holds it, else as the invariant
    // locale does (Latin digits, English names), a literal between two fields as "/".
    const wchar_t* locale = NameOf(locale_);
    const SYSTEMTIME date = AsSystemTime(when);
    // A default-made object has no locale: day.month.year.
    const std::vector<Piece> pieces = SplitPicture(locale_ ? Wide(dateFormat) : L"dd.MM.yyyy");
    std::string stamp;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        const Piece& piece = pieces[i];
        if (const auto text = InCp1251(Format(locale, date, piece.picture))) {
            stamp += *text;
        } else if (piece.field) {
            stamp += Utf8ToCp1251(Utf8(Format(LOCALE_NAME_INVARIANT, date, piece.picture)));
        } else if (i > 0 && i + 1 < pieces.size()) {
            stamp += "/";
        }
    }
    return stamp;
}

std::tm LocalNow()
{
    SYSTEMTIME now = {};
    ::GetLocalTime(&now);
    std::tm local = {};
    local.tm_year = now.wYear - 1900;
    local.tm_mon = now.wMonth - 1;
    local.tm_mday = now.wDay;
    local.tm_wday = now.wDayOfWeek;
    local.tm_hour = now.wHour;
    local.tm_min = now.wMinute;
    local.tm_sec = now.wSecond;
    local.tm_isdst = -1;
    return local;
}

}  // namespace platform
