#pragma once
// The characters the history shows for the bytes of its Windows-1251 text, one character a byte.
#include <QChar>
#include <QString>
#include <string_view>

namespace ui {

// A NUL byte shows as U+2400 SYMBOL FOR NULL ("␀"): a history file may hold NUL bytes, and the
// history area shows them where they are, as marks, with all the text after them.
inline constexpr char16_t kNulMark = u'\u2400';

// The character the history shows for one byte of its text: the byte's Windows-1251 character,
// or kNulMark for a NUL. A table built once, so the history view converts the few characters it
// draws without a call per character.
QChar HistoryCharacter(unsigned char byte);
// A piece of the history text as the history shows it: each CR LF one line break ("\n"), each
// other byte its HistoryCharacter.
QString HistoryScreenText(std::string_view cp1251);

}  // namespace ui
