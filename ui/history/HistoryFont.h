#pragma once
// The font the history view draws with, and the width of each byte's character in it.
//
// The view places every character itself (wrapping, caret, selection), so what it draws must
// advance exactly by the widths it reckons with: kerning is off, and the widths are the font's own
// advances, whole 64ths of a pixel as the text engine keeps them. Control characters take no room
// and are not drawn, except the tab (it reaches the next tab stop) and NUL (it shows its mark).
#include <QFont>

#include "ui/history/HistoryLayout.h"

namespace ui {

// `font` made fit for drawing character by character as measured.
QFont HistoryDrawingFont(const QFont& font);
// The widths of the 256 byte values in `drawingFont`, measured once per font.
const CharWidths& HistoryWidths(const QFont& drawingFont);
// Whether the byte's character is drawn: NUL shows its mark, other control characters nothing.
inline bool IsDrawn(unsigned char byte) { return byte == 0 || byte >= 0x20; }

} // namespace ui
