#pragma once
// The marks the history view draws for the bytes that have no picture of their own: a control
// byte (0x01 to 0x1F, the tab aside) shows as a small box, NUL as a box struck through, so that
// nothing the file holds is invisible. They are drawn here rather than taken from a font: few
// fonts have the control pictures (U+2400 and on), and a missing one would show as nothing or as
// an empty box that says nothing.
#include <QFontMetricsF>
#include <QPainter>

namespace ui {

// Whether the byte shows as a mark.
inline bool IsMarked(unsigned char byte) { return byte < 0x20 && byte != '\t'; }
// The room a mark takes: as wide as a digit, the width a reader expects of one character.
qreal MarkWidth(const QFontMetricsF& metrics);
// Draws the mark of `byte` in the box from `left`, `width` wide, standing on `baseline`, in the
// painter's pen.
void DrawMark(QPainter& painter, unsigned char byte, qreal left, qreal width, qreal baseline,
              const QFontMetricsF& metrics);

}  // namespace ui
