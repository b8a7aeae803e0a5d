#pragma once
// The width of each byte's character in the history's font, which the wrapping reckons with.
//
// Each character counts its own advance in the font, whole 64ths of a pixel as the text engine
// keeps them; a tab reaches the next tab stop; a control byte and NUL take the room of the mark
// the view draws for them (HistoryMarks.h). The lines on screen are then drawn shaped, kerning
// included (LineShapes.h), which moves their characters by a little from these sums.
#include <QFont>

#include "ui/history/HistoryLayout.h"

namespace ui {

// The widths of the 256 byte values in `font`, measured once per font.
const CharWidths& HistoryWidths(const QFont& font);

}  // namespace ui
