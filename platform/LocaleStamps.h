#pragma once
// The time and date stamps of the history lines, in the user's regional format (LC_TIME on
// Linux, the regional settings through GetLocaleInfo on Windows).
//
// Time is the hour (with a leading zero only when the locale's format has one), the locale's
// separator, two-digit minutes, the separator, two-digit seconds. Where the locale uses a 12-hour
// clock the hour runs 12, 1, ..., 11 and the morning or afternoon text stands, with one space,
// after the seconds or before the hour, where the locale's format places it. The date is the
// locale's short date format. Both come out as Windows-1251.
//
// Where Windows-1251 cannot hold a piece of the locale's form (Greek or Arabic day texts, Persian
// digits, Japanese separators), that piece takes the C locale's form instead, so that every stamp
// tells morning from afternoon and carries a readable date: the time separator becomes ":", the
// morning and afternoon texts "AM" and "PM", and the date's pieces as DateStamp.h says. A 12-hour
// clock whose texts cannot tell the two halves of the day apart (both empty, as some locales have
// them) takes "AM" and "PM" too. Every piece Windows-1251 can hold stays as the locale has it.
#include <ctime>
#include <memory>
#include <string>

namespace platform {

class LocaleStamps {
public:
    // The formats of the user's LC_TIME (from the environment, as setlocale(LC_TIME, "") reads it).
    static LocaleStamps FromUserLocale();
    // The formats of a named locale such as "ru_RU.UTF-8" (on Windows "ru-RU"). Throws
    // std::runtime_error when the locale is not installed.
    static LocaleStamps FromLocale(const std::string& name);

    std::string Time(const std::tm& when) const;
    std::string Date(const std::tm& when) const;

    // The pieces the time is built from, for the tests and for anyone curious. A default-made
    // object is a 24-hour clock with leading zeros and ":", and the date as day.month.year.
    bool leadingZero = true;
    bool twelveHour = false;
    bool dayTextFirst = false;    // the morning/afternoon text stands before the hour
    std::string separator = ":";  // Windows-1251
    // Windows-1251; shown only on a 12-hour clock.
    std::string morningText;
    std::string afternoonText;
    // The locale's short date format, strftime style, in the locale's own encoding (on Windows,
    // GetDateFormat's picture, such as "dd.MM.yyyy", in UTF-8).
    std::string dateFormat = "%d.%m.%Y";

private:
    std::shared_ptr<void> locale_;  // the locale the date is formatted in (a locale_t); none: "C"
    std::string codeset_;           // that locale's own encoding; none: the bytes stay as they are
};

// The current local time.
std::tm LocalNow();

}  // namespace platform
