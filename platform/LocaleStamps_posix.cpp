/*
 * Gathers a locale's time and date conventions into the pieces a stamp is written from.
 * FromUserLocale resolves the environment to a name and leaves the rest to FromLocale, which
 * converts the separator and day texts to Windows-1251 but keeps the date format as the locale
 * gives it. The object holds on to the locale handle and codeset because Date formats with them
 * later.
 */
#include "platform/LocaleStamps.h"

#include "platform/CodePage.h"
#include "platform/DateStamp.h"
#include "platform/TimeFormat.h"

#include <langinfo.h>
#include <locale.h>

#include <stdexcept>

namespace platform {
namespace {

std::string InCase(std::string text, TimeFormat::TextCase textCase)
{
    // The texts are ASCII in the locales that have them; other letters keep their case.
    for (char& c : text) {
        if (textCase == TimeFormat::TextCase::Lower && c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (textCase == TimeFormat::TextCase::Upper && c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    }
    return text;
}

}  // namespace

LocaleStamps LocaleStamps::FromUserLocale()
{
    // Resolve the environment as setlocale(LC_TIME, "") does, then take that locale by name so
    // that its encoding (an LC_CTYPE matter) comes along.
    std::string name = "C";
    if (const locale_t user = newlocale(LC_TIME_MASK, "", nullptr)) {
        // The returned text belongs to the locale object, so it is copied into name before
        // freelocale.
        name = nl_langinfo_l(_NL_LOCALE_NAME(LC_TIME), user);  // glibc names what it resolved
        freelocale(user);
    }
    try {
        return FromLocale(name);
    } catch (const std::runtime_error&) {
        // Reached when the resolved name cannot be opened for both categories; "C" is always
        // there.
        return FromLocale("C");
    }
}

LocaleStamps LocaleStamps::FromLocale(const std::string& name)
{
    const locale_t handle = newlocale(LC_TIME_MASK | LC_CTYPE_MASK, name.c_str(), nullptr);
    if (handle == nullptr) throw std::runtime_error("The locale \"" + name + "\" is not installed");

    LocaleStamps stamps;
    // Copies of the object share this handle and the last one frees it; an exception further down
    // frees it too.
    stamps.locale_ =
        std::shared_ptr<void>(handle, [](void* l) { freelocale(static_cast<locale_t>(l)); });
    stamps.codeset_ = nl_langinfo_l(CODESET, handle);

    const char* codeset = stamps.codeset_.c_str();
    const auto inCp1251 = [codeset](const std::string& text) {
        return Utf8ToCp1251Exactly(ToUtf8(text, codeset));
    };
    const TimeFormat format =
        ParseTimeFormat(nl_langinfo_l(T_FMT, handle), nl_langinfo_l(T_FMT_AMPM, handle));
    stamps.leadingZero = format.leadingZero;
    stamps.twelveHour = format.twelveHour;
    stamps.dayTextFirst = format.dayTextFirst;
    stamps.separator = inCp1251(format.separator).value_or(":");
    if (format.twelveHour) {
        const auto morning = inCp1251(InCase(nl_langinfo_l(AM_STR, handle), format.dayTextCase));
        const auto afternoon = inCp1251(InCase(nl_langinfo_l(PM_STR, handle), format.dayTextCase));
        // The two texts are replaced as a pair, so that they always differ. A locale that leaves
        // both empty fails the last test and gets "AM" and "PM", or "am" and "pm" when the format
        // asks for lower case.
        if (format.dayTextShown && morning && afternoon && *morning != *afternoon) {
            stamps.morningText = *morning;
            stamps.afternoonText = *afternoon;
        } else {
            stamps.morningText = InCase("AM", format.dayTextCase);
            stamps.afternoonText = InCase("PM", format.dayTextCase);
        }
    }
    stamps.dateFormat = nl_langinfo_l(D_FMT, handle);
    return stamps;
}

std::string LocaleStamps::Date(const std::tm& when) const
{
    // An object not made by FromLocale holds no handle, so CLocale() stands in.
    const locale_t handle = locale_ ? static_cast<locale_t>(locale_.get()) : CLocale();
    return DateStamp(dateFormat, when, handle, codeset_);
}

std::tm LocalNow()
{
    const std::time_t now = std::time(nullptr);
    std::tm local = {};
    localtime_r(&now, &local);
    return local;
}

}  // namespace platform
