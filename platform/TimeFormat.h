#pragma once
// How a strftime-style time format (a locale's T_FMT) shows the time: which hour, with or without
// a leading zero, the separator after the hour, and where the morning/afternoon text stands.
// LocaleStamps builds its pieces from this; the parsing is apart so that formats no installed
// locale uses can be tried too.
#include <string>
#include <string_view>

namespace platform {

struct TimeFormat {
    enum class TextCase { AsIs, Lower, Upper };

    bool leadingZero = true;
    bool twelveHour = false;
    bool dayTextShown = false;  // the format has %p or %P
    bool dayTextFirst = false;  // ... and it stands before the hour
    TextCase dayTextCase = TextCase::AsIs;
    // The literal text between hour and minutes, in the format's encoding.
    std::string separator = ":";
};

// Reads `timeFormat`, expanding %T, %R, %r (as `ampmFormat`, or POSIX's "%I:%M:%S %p" when that is
// empty) and %X (as `timeFormat` itself). A format without an hour and minutes gives the defaults.
TimeFormat ParseTimeFormat(std::string_view timeFormat, std::string_view ampmFormat);

}  // namespace platform
