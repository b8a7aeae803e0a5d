/*
 * Measures the 256 byte values in a font and keeps the table under the font's key, so a later call
 * with an equal font finds it without measuring again.
 */
#include "ui/history/HistoryFont.h"

#include <QFontMetricsF>
#include <QHash>
#include <cmath>

#include "ui/history/HistoryCharacters.h"
#include "ui/history/HistoryMarks.h"

namespace ui {

const CharWidths& HistoryWidths(const QFont& font)
{
    static QHash<QString, CharWidths> measured;
    const QString key = font.key();
    const auto found = measured.constFind(key);
    if (found != measured.constEnd()) return *found;

    const QFontMetricsF metrics(font);
    CharWidths widths;
    for (int byte = 0; byte < 256; ++byte) {
        const auto c = static_cast<unsigned char>(byte);
        const qreal width = IsMarked(c) ? MarkWidth(metrics)
                                        : metrics.horizontalAdvance(QString(HistoryCharacter(c)));
        // Rounded to the nearest 64th: 7.3 pixels become 467, and the widths along a line add up
        // in whole numbers.
        widths.of[byte] = static_cast<std::int32_t>(std::lround(width * 64));
    }
    // Tab stops as the text fields always had them: every 80 pixels.
    widths.tabStop = 80 * 64;
    return *measured.insert(key, widths);
}

}  // namespace ui
