#pragma once
// The one crossing between the program's Windows-1251 texts and the screen's Unicode.
#include <QChar>
#include <QString>
#include <string>
#include <string_view>

namespace ui {

// A NUL byte shows as U+2400 SYMBOL FOR NULL ("␀"): a history file may hold NUL bytes, and the
// history area shows them where they are, as marks, with all the text after them.
QString FromCp1251(std::string_view cp1251);
// Characters Windows-1251 lacks become "?".
std::string ToCp1251(const QString& text);

// The mark shown for a NUL byte (see FromCp1251).
inline constexpr char16_t kNulMark = u'\u2400';

// The character the history shows for one byte of its text: the byte's Windows-1251 character,
// or kNulMark for a NUL. A table built once from FromCp1251, so the history view converts the
// few characters it draws without a call per character.
QChar HistoryCharacter(unsigned char byte);
// A piece of the history text as the history shows it: each CR LF one line break ("\n"), each
// other byte its HistoryCharacter.
QString HistoryScreenText(std::string_view cp1251);

} // namespace ui
