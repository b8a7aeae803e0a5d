#pragma once
// Where a window of a stated place goes on the screen it is shown on. A window that fits the
// screen's available area (the screen without the desktop's panels) at its stated place stays
// there. One that does not is moved just enough to lie on it, keeping its size: the nearest place
// whose edges are within the area. A window larger than the area keeps its top-left corner on it,
// where the program's title strip and close controls are.
#include <QPoint>
#include <QRect>

namespace ui {

// The nearest place to `stated` for a window of its size within `available`.
QPoint NearestPlaceWithin(const QRect& stated, const QRect& available);

// The place for a window stated at `stated`, on the screen that holds the stated top-left corner
// (or the primary screen when none does).
QPoint PlaceOnScreen(const QRect& stated);

}  // namespace ui
