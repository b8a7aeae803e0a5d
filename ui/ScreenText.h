#pragma once
// The one crossing between the program's Windows-1251 texts and the screen's Unicode.
#include <QString>
#include <string>
#include <string_view>

namespace ui {

// A NUL byte shows as the history's mark for it (kNulMark).
QString FromCp1251(std::string_view cp1251);
// Characters Windows-1251 lacks become "?".
std::string ToCp1251(const QString& text);

}  // namespace ui
