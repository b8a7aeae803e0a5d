// The texts Windows gives: FormatMessage's reasons as they go into a failure, and the regional
// settings' time and date pieces.
#include "platform/CodePage.h"
#include "platform/LocaleStamps.h"
#include "platform/SystemErrorText.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <stdexcept>
#include <string>

namespace {

TEST(Win32SystemErrorText, IsFormatMessagesTextTrimmed)
{
    for (const DWORD code : {ERROR_FILE_NOT_FOUND, ERROR_ACCESS_DENIED, ERROR_SHARING_VIOLATION,
                             ERROR_LOCK_VIOLATION, ERROR_DISK_FULL}) {
        const std::string text = platform::SystemErrorText(static_cast<int>(code));
        ASSERT_FALSE(text.empty()) << code;
        EXPECT_EQ(std::string(" \t\r\n.").find(text.back()), std::string::npos) << text;
    }
    EXPECT_EQ(platform::SystemErrorText(0x7FFF1234), "Unknown error 2147422772");
}

std::tm At(int hour, int minute, int second)
{
    std::tm when = {};
    when.tm_year = 2024 - 1900;
    when.tm_mon = 2;  // March
    when.tm_mday = 5;
    when.tm_wday = 2;
    when.tm_hour = hour;
    when.tm_min = minute;
    when.tm_sec = second;
    return when;
}

// What Windows itself writes for the locale's long time and short date formats.
std::string WindowsTime(const wchar_t* locale, const std::tm& when)
{
    SYSTEMTIME time = {};
    time.wYear = 2024;
    time.wMonth = 3;
    time.wDay = 5;
    time.wHour = static_cast<WORD>(when.tm_hour);
    time.wMinute = static_cast<WORD>(when.tm_min);
    time.wSecond = static_cast<WORD>(when.tm_sec);
    wchar_t text[128] = {};
    ::GetTimeFormatEx(locale, 0, &time, nullptr, text, 128);
    char utf8[512] = {};
    ::WideCharToMultiByte(CP_UTF8, 0, text, -1, utf8, sizeof utf8, nullptr, nullptr);
    return platform::Utf8ToCp1251(utf8);
}

std::string WindowsDate(const wchar_t* locale)
{
    SYSTEMTIME date = {};
    date.wYear = 2024;
    date.wMonth = 3;
    date.wDay = 5;
    wchar_t text[128] = {};
    ::GetDateFormatEx(locale, DATE_SHORTDATE, &date, nullptr, text, 128, nullptr);
    char utf8[512] = {};
    ::WideCharToMultiByte(CP_UTF8, 0, text, -1, utf8, sizeof utf8, nullptr, nullptr);
    return platform::Utf8ToCp1251(utf8);
}

// Built from the pieces, the stamps read as Windows writes the user's formats, wherever
// Windows-1251 holds them.
TEST(Win32LocaleStamps, ReadAsWindowsWritesTheRegionalFormats)
{
    const struct {
        const char* locale;
        const wchar_t* wide;
    } cases[] = {
        {"ru-RU", L"ru-RU"}, {"de-DE", L"de-DE"}, {"en-US", L"en-US"}, {"ja-JP", L"ja-JP"}};
    for (const auto& c : cases) {
        const platform::LocaleStamps stamps = platform::LocaleStamps::FromLocale(c.locale);
        for (const std::tm& when : {At(9, 5, 7), At(21, 5, 7), At(0, 0, 0), At(12, 30, 59)})
            EXPECT_EQ(stamps.Time(when), WindowsTime(c.wide, when)) << c.locale;
        EXPECT_EQ(stamps.Date(At(9, 5, 7)), WindowsDate(c.wide)) << c.locale;
    }
    const platform::LocaleStamps us = platform::LocaleStamps::FromLocale("en-US");
    EXPECT_EQ(us.Time(At(21, 5, 7)), "9:05:07 PM");
    EXPECT_EQ(us.Time(At(0, 5, 7)), "12:05:07 AM");

    EXPECT_THROW(platform::LocaleStamps::FromLocale("xx-NOWHERE"), std::runtime_error);
    EXPECT_FALSE(platform::LocaleStamps::FromUserLocale().Date(platform::LocalNow()).empty());
}

// Where Windows-1251 lacks the morning and afternoon texts (Greek), AM and PM stand in; where it
// lacks a date's month name (Greek), the English one does.
TEST(Win32LocaleStamps, WhatWindows1251LacksTakesTheInvariantForm)
{
    platform::LocaleStamps greek = platform::LocaleStamps::FromLocale("el-GR");
    if (greek.twelveHour) {
        EXPECT_EQ(greek.morningText, "AM");
        EXPECT_EQ(greek.afternoonText, "PM");
    }
    greek.dateFormat = "d MMMM yyyy";
    EXPECT_EQ(greek.Date(At(9, 5, 7)), "5 March 2024");
}

TEST(Win32CodePage, TheUnassignedByteIsNoCharacterBothWays)
{
    EXPECT_EQ(platform::Cp1251ToUtf8("a\x98"
                                     "b"),
              "a\xEF\xBF\xBD"
              "b");
    EXPECT_EQ(platform::Utf8ToCp1251("a\xC2\x98"
                                     "b"),
              "a?b");  // U+0098, no look-alike
    EXPECT_EQ(platform::Utf8ToCp1251Exactly("\xC2\x98"), std::nullopt);
    EXPECT_EQ(platform::Utf8ToCp1251("\xC3\xA4"), "?");  // "ä", never a best-fit "a"
}

}  // namespace
