#pragma once
// The date of a stamp, in Windows-1251, by a locale's strftime-style short date format.
//
// Each piece of the date is written as the locale writes it wherever Windows-1251 can hold it.
// A piece it cannot hold is written as the C locale writes it, so that every stamp carries a date
// that can be read: a field (digits, month and day names) in the C locale's form, Latin digits
// and English names; a text between two fields as "/", the C locale's date separator; a text
// before the first field or after the last is left out, as the C locale has none there.
#include <locale.h>

#include <ctime>
#include <string>

namespace platform {

// The C locale, made once: what a piece is written in when the user's locale cannot give it.
locale_t CLocale();

// `locale` is the locale to write in; `codeset` the encoding it writes in, or empty when its
// bytes are to be taken as they are (the C locale, whose texts are ASCII).
std::string DateStamp(const std::string& format, const std::tm& when, locale_t locale,
                      const std::string& codeset);

}  // namespace platform
