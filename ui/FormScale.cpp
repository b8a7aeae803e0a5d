/*
 * Scales designed lengths, sizes and rectangles by the ratio of the present text height to the
 * designed one, which ScaleForDensity works out by measuring the same font family at both pixel
 * heights.
 */
#include "ui/FormScale.h"

#include "ui/Fonts.h"
#include "ui/MulDiv.h"

#include <QFontMetrics>

namespace ui {

FormScale::FormScale(int fontHeight, int textHeight, int designedTextHeight)
    : fontHeight_(fontHeight), textHeight_(textHeight), designedTextHeight_(designedTextHeight)
{
}

int FormScale::operator()(int designed) const
{
    return MulDiv(designed, textHeight_, designedTextHeight_);
}

QSize FormScale::operator()(QSize designed) const
{
    return {(*this)(designed.width()), (*this)(designed.height())};
}

QRect FormScale::operator()(const QRect& designed) const
{
    const int left = (*this)(designed.x());
    const int top = (*this)(designed.y());
    // The edges are scaled, not the width, so rectangles that share an edge still meet after
    // rounding. At 16 to 12, x 1 and width 1 give edges 1 and 3, so width 2.
    const int right = (*this)(designed.x() + designed.width());
    const int bottom = (*this)(designed.y() + designed.height());
    return {left, top, right - left, bottom - top};
}

FormScale ScaleForDensity(int dpi, const QString& family, int designedFontHeight,
                          int designedTextHeight)
{
    const int fontHeight = MulDiv(designedFontHeight, dpi, 96);
    const int measuredDesign = QFontMetrics(WindowsFont(family, designedFontHeight)).height();
    const int measuredNow = QFontMetrics(WindowsFont(family, fontHeight)).height();
    // Without a measured height to divide by, the ratio stays one, though the font height still
    // follows the density.
    const int textHeight = measuredDesign > 0
                               ? MulDiv(designedTextHeight, measuredNow, measuredDesign)
                               : designedTextHeight;
    return FormScale(fontHeight, textHeight, designedTextHeight);
}

}  // namespace ui
