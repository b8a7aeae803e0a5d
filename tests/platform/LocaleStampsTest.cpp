/*
 * Checks how a locale is turned into time and date texts in Windows-1251, and what is shown when
 * that code page cannot hold the locale's own text. The tests take stamps from a named locale,
 * from the user's environment or from the defaults, in some cases change their fields, and compare
 * the formatted result with a fixed moment built by At. The named locales have to be installed,
 * since FromLocale throws for one that is not.
 */
#include "platform/LocaleStamps.h"

#include "platform/CodePage.h"
#include "ScopedEnv.h"

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>

namespace {

// The fields follow std::tm: years count from 1900 and months from 0, so 11 is December. The
// weekday is set by hand because nothing here calls mktime to work it out; 2 is Tuesday, which the
// rows that show a weekday rely on.
std::tm At(int hour, int minute, int second)
{
    std::tm when = {};
    when.tm_year = 2026 - 1900;
    when.tm_mon = 11;
    when.tm_mday = 15;
    when.tm_wday = 2;
    when.tm_hour = hour;
    when.tm_min = minute;
    when.tm_sec = second;
    return when;
}

// The four times cover both edges of a 12-hour clock: hour 0 shows as 12 with the morning text and
// hour 12 stays 12 with the afternoon text, while 13 becomes 01.
TEST(LocaleStamps, FollowTheInstalledLocales)
{
    const struct {
        std::string locale;
        std::string afternoon, midnight, noon, morning;  // 13:05:09, 0:05:09, 12:00:00, 9:30:05
        std::string date;
    } cases[] = {
        {"ru_RU.UTF-8", "13:05:09", "00:05:09", "12:00:00", "09:30:05", "15.12.2026"},
        {"de_DE.UTF-8", "13:05:09", "00:05:09", "12:00:00", "09:30:05", "15.12.2026"},
        {"en_GB.UTF-8", "13:05:09", "00:05:09", "12:00:00", "09:30:05", "15/12/26"},
        {"en_US.UTF-8", "01:05:09 PM", "12:05:09 AM", "12:00:00 PM", "09:30:05 AM", "12/15/2026"},
        {"C", "13:05:09", "00:05:09", "12:00:00", "09:30:05", "12/15/26"},
        // Locales whose texts Windows-1251 lacks: those pieces take the C locale's form. Greek
        // and Arabic day texts, an Arabic month name, Persian digits, Japanese and Chinese
        // separators and weekday; an Armenian 12-hour clock has no day texts of its own.
        {"el_GR.UTF-8", "01:05:09 PM", "12:05:09 AM", "12:00:00 PM", "09:30:05 AM", "15/12/2026"},
        {"ar_EG.UTF-8", "01:05:09 PM", "12:05:09 AM", "12:00:00 PM", "09:30:05 AM", "15 Dec, 2026"},
        {"fa_IR", "13:05:09", "00:05:09", "12:00:00", "09:30:05", "26/12/15"},
        {"ja_JP.UTF-8", "13:05:09", "00:05:09", "12:00:00", "09:30:05", "2026/12/15"},
        {"zh_HK.UTF-8", "PM 01:05:09", "AM 12:05:09", "PM 12:00:00", "AM 09:30:05",
         "2026/12/15/Tuesday"},
        {"hy_AM", "01:05:09 PM", "12:05:09 AM", "12:00:00 PM", "09:30:05 AM", "12/15/26"},
    };
    for (const auto& c : cases) {
        // The trace names the locale in a failure, as several rows expect the same texts.
        SCOPED_TRACE(c.locale);
        const platform::LocaleStamps stamps = platform::LocaleStamps::FromLocale(c.locale);
        EXPECT_EQ(stamps.Time(At(13, 5, 9)), c.afternoon);
        EXPECT_EQ(stamps.Time(At(0, 5, 9)), c.midnight);
        EXPECT_EQ(stamps.Time(At(12, 0, 0)), c.noon);
        EXPECT_EQ(stamps.Time(At(9, 30, 5)), c.morning);
        EXPECT_EQ(stamps.Date(At(13, 5, 9)), c.date);
    }
}

TEST(LocaleStamps, BuildTheTimeFromItsPieces)
{
    // The defaults, before a locale fills them in, are a 24-hour clock with leading zeros, ":"
    // between the pieces and a day.month.year date.
    platform::LocaleStamps stamps;
    EXPECT_EQ(stamps.Time(At(7, 8, 9)), "07:08:09");
    EXPECT_EQ(stamps.Date(At(7, 8, 9)), "15.12.2026");

    // The fields are changed step by step on one object, so each check below also depends on the
    // settings made before it.
    stamps.twelveHour = true;
    stamps.leadingZero = false;
    stamps.separator = ".";
    EXPECT_EQ(stamps.Time(At(0, 0, 0)), "12.00.00") << "an empty day text adds nothing";
    // 23 less 12 gives 11.
    EXPECT_EQ(stamps.Time(At(23, 59, 59)), "11.59.59");

    stamps.morningText = "\xE4\xEF";    // "дп"
    stamps.afternoonText = "\xEF\xEF";  // "пп"
    EXPECT_EQ(stamps.Time(At(11, 5, 0)), "11.05.00 \xE4\xEF");
    EXPECT_EQ(stamps.Time(At(12, 5, 0)), "12.05.00 \xEF\xEF");
    stamps.dayTextFirst = true;
    // Without the leading zero only the hour shrinks to "1"; minutes and seconds keep two digits.
    EXPECT_EQ(stamps.Time(At(1, 2, 3)), "\xE4\xEF 1.02.03");

    // The day texts and their order are still set here, so only the clock switch can keep them
    // out.
    stamps.twelveHour = false;
    EXPECT_EQ(stamps.Time(At(13, 2, 3)), "13.02.03") << "a 24-hour clock shows no day text";
}

TEST(LocaleStamps, GiveTheLocalesTextsInWindows1251)
{
    const platform::LocaleStamps english = platform::LocaleStamps::FromLocale("en_US.UTF-8");
    EXPECT_TRUE(english.twelveHour);
    EXPECT_EQ(english.morningText, "AM");
    EXPECT_EQ(english.afternoonText, "PM");

    platform::LocaleStamps russian = platform::LocaleStamps::FromLocale("ru_RU.UTF-8");
    EXPECT_EQ(russian.morningText, "");
    // The format is replaced because the locale's own date is all digits, and a month name is
    // needed to show that letters come out in Windows-1251.
    russian.dateFormat = "%d %B %Y";
    EXPECT_EQ(russian.Date(At(0, 0, 0)), platform::Utf8ToCp1251("15 декабря 2026"));
}

// Each piece of the date on its own: what Windows-1251 can hold stays as the locale writes it.
TEST(LocaleStamps, WriteTheDatesPiecesWindows1251LacksAsTheCLocaleDoes)
{
    const struct {
        std::string format, date;
    } cases[] = {
        {"%Y年%m月%d日", "2026/12/15"},    // a text between fields becomes "/"
        {"日%d.%m日", "15.12"},            // ... and before or after them goes
        {"%d %B %Y", "15 December 2026"},  // a month name in English
        {"%Od.%Om", "15.12"},              // Latin digits for the locale's own
        {"%A, %-d", "Tuesday, 15"},
        {"%d%%%", "15%%"},  // "%%" is a sign, and so is a last "%"
        {"(%d) - %m", "(15) - 12"},
    };
    // Only the format changes from row to row; month and weekday names still come from the
    // Japanese locale, whose characters Windows-1251 lacks, which is why "%A" gives "Tuesday".
    platform::LocaleStamps japanese = platform::LocaleStamps::FromLocale("ja_JP.UTF-8");
    for (const auto& c : cases) {
        japanese.dateFormat = c.format;
        EXPECT_EQ(japanese.Date(At(13, 5, 9)), c.date) << c.format;
    }
}

// A locale asked for by name must exist, unlike the user's own locale in the next test, where the
// same unknown name falls back to C.
TEST(LocaleStamps, RefuseALocaleThatIsNotInstalled)
{
    EXPECT_THROW(platform::LocaleStamps::FromLocale("xx_XX.UTF-8"), std::runtime_error);
}

// The afternoon time is enough to tell the locales apart: 01:05:09 PM can only come from en_US
// here, and 13:05:09 from ru_RU or C.
TEST(LocaleStamps, ReadTheUsersLocaleFromTheEnvironment)
{
    const struct {
        std::optional<std::string> all, time, lang;
        std::string afternoon;
    } cases[] = {
        {"en_US.UTF-8", "ru_RU.UTF-8", std::nullopt, "01:05:09 PM"},  // LC_ALL wins
        {std::nullopt, "en_US.UTF-8", "ru_RU.UTF-8", "01:05:09 PM"},
        {std::nullopt, std::nullopt, "en_US.UTF-8", "01:05:09 PM"},
        {"", "", "ru_RU.UTF-8", "13:05:09"},                      // empty counts as unset
        {std::nullopt, std::nullopt, "xx_XX.UTF-8", "13:05:09"},  // not installed: C
        {std::nullopt, std::nullopt, std::nullopt, "13:05:09"},
    };
    for (const auto& c : cases) {
        ScopedEnv env;
        // Every row sets all three variables, so the settings of the machine that runs the test
        // cannot decide the result.
        env.Set("LC_ALL", c.all);
        env.Set("LC_TIME", c.time);
        env.Set("LANG", c.lang);
        EXPECT_EQ(platform::LocaleStamps::FromUserLocale().Time(At(13, 5, 9)), c.afternoon)
            << c.all.value_or("-") << " " << c.time.value_or("-") << " " << c.lang.value_or("-");
    }
}

}  // namespace
