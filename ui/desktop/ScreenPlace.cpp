#include "ui/desktop/ScreenPlace.h"

#include <QGuiApplication>
#include <QScreen>
#include <algorithm>

namespace ui {
namespace {

// The stated coordinate, moved just enough for [at, at + length) to lie within [first, end); a
// length past the area keeps the start at `first`.
int Nearest(int at, int length, int first, int end)
{
    return std::max(first, std::min(at, end - length));
}

}  // namespace

QPoint NearestPlaceWithin(const QRect& stated, const QRect& available)
{
    return {
        Nearest(stated.x(), stated.width(), available.x(), available.x() + available.width()),
        Nearest(stated.y(), stated.height(), available.y(), available.y() + available.height())};
}

QPoint PlaceOnScreen(const QRect& stated)
{
    const QScreen* screen = QGuiApplication::screenAt(stated.topLeft());
    if (screen == nullptr) screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) return stated.topLeft();
    return NearestPlaceWithin(stated, screen->availableGeometry());
}

}  // namespace ui
