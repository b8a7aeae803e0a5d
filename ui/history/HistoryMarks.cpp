#include "ui/history/HistoryMarks.h"

#include <algorithm>
#include <cmath>

namespace ui {

qreal MarkWidth(const QFontMetricsF& metrics)
{
    return std::max<qreal>(4, std::round(metrics.horizontalAdvance(QLatin1Char('0'))));
}

// A box on whole pixels from the baseline up to the height of a capital, a pixel in from either
// side, with a stroke from corner to corner for NUL.
void DrawMark(QPainter& painter, unsigned char byte, qreal left, qreal width, qreal baseline,
              const QFontMetricsF& metrics)
{
    const qreal height = std::max<qreal>(3, std::round(metrics.capHeight()));
    const QRectF box(std::round(left) + 1.5, std::round(baseline) - height + 0.5,
                     std::max<qreal>(1, std::round(width) - 3), height - 1);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setBrush(Qt::NoBrush);
    QPen pen = painter.pen();
    pen.setWidth(1);
    painter.setPen(pen);
    painter.drawRect(box);
    if (byte == 0) painter.drawLine(box.bottomLeft(), box.topRight());
    painter.restore();
}

}  // namespace ui
