/*
 * Builds the time stamp from the locale's pieces held in the object.
 */
#include "platform/LocaleStamps.h"

#include <cstdio>

namespace platform {
namespace {

std::string TwoDigits(int value)
{
    char text[16];
    std::snprintf(text, sizeof text, "%02d", value);
    return text;
}

}  // namespace

std::string LocaleStamps::Time(const std::tm& when) const
{
    // Wraps any hour into 0 to 23: -1 gives 23, 24 gives 0.
    const int hour = (when.tm_hour % 24 + 24) % 24;
    // On a 12-hour clock 0 and 12 show as 12, 13 as 1.
    const int shownHour = twelveHour ? (hour % 12 == 0 ? 12 : hour % 12) : hour;
    std::string time = leadingZero ? TwoDigits(shownHour) : std::to_string(shownHour);
    time += separator + TwoDigits(when.tm_min) + separator + TwoDigits(when.tm_sec);

    const std::string& dayText = hour < 12 ? morningText : afternoonText;
    if (!twelveHour || dayText.empty()) return time;
    return dayTextFirst ? dayText + " " + time : time + " " + dayText;
}

}  // namespace platform
