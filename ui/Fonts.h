#pragma once
// The fonts the windows name (Tahoma, Lucida Sans Unicode, MS Sans Serif) are Windows fonts.
// Here each maps to a close, installed substitute that has Cyrillic.
#include <QFont>
#include <QString>

namespace ui {

// A font of the named Windows family with the given character height in pixels.
QFont WindowsFont(const QString& family, int pixelHeight);

}  // namespace ui
