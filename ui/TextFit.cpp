/*
 * Condenses a widget's font in steps until a text measures within the given width.
 */
#include "ui/TextFit.h"

#include <QFont>
#include <QFontMetrics>
#include <QString>
#include <QWidget>

namespace ui {
namespace {

constexpr int kNarrowest = 85;

bool Fits(const QFont& font, const QString& text, int width)
{
    const QFontMetrics metrics(font);
    const QRect ink = metrics.boundingRect(text);
    // right() is the last inked pixel, so a width of 50 allows at most 49.
    return ink.left() >= 0 && ink.right() < width && metrics.horizontalAdvance(text) <= width;
}

}  // namespace

void NarrowToFit(QWidget& control, const QString& text, int width)
{
    QFont font = control.font();
    if (Fits(font, text, width)) return;
    // If no stretch fits, the narrowest one tried is still set.
    for (int stretch = 99; stretch > kNarrowest && !Fits(font, text, width); --stretch)
        font.setStretch(stretch);
    control.setFont(font);
}

}  // namespace ui
