#include "ui/history/HistoryFont.h"

#include <QFontMetricsF>
#include <QHash>
#include <cmath>

#include "ui/history/HistoryCharacters.h"

namespace ui {

QFont HistoryDrawingFont(const QFont& font)
{
    QFont drawing = font;
    drawing.setKerning(false);
    drawing.setStyleStrategy(QFont::StyleStrategy(drawing.styleStrategy() | QFont::PreferNoShaping));
    return drawing;
}

const CharWidths& HistoryWidths(const QFont& drawingFont)
{
    static QHash<QString, CharWidths> measured;
    const QString key = drawingFont.key();
    const auto found = measured.constFind(key);
    if (found != measured.constEnd()) return *found;

    const QFontMetricsF metrics(drawingFont);
    CharWidths widths;
    for (int byte = 0; byte < 256; ++byte) {
        if (!IsDrawn(static_cast<unsigned char>(byte))) continue;
        const QString character(HistoryCharacter(static_cast<unsigned char>(byte)));
        widths.of[byte] = static_cast<std::int32_t>(std::lround(metrics.horizontalAdvance(character) * 64));
    }
    // Tab stops as the text fields always had them: every 80 pixels.
    widths.tabStop = 80 * 64;
    return *measured.insert(key, widths);
}

} // namespace ui
