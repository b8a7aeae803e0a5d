/*
 * Converts pixel heights to whole points and back, so that a font step is made in points.
 */
#include "ui/FontSizes.h"

#include "ui/MulDiv.h"

namespace ui {

int PointsFromPixels(int pixelHeight, int pixelsPerInch)
{
    return MulDiv(pixelHeight, 72, pixelsPerInch);
}

int PixelsFromPoints(int points, int pixelsPerInch) { return MulDiv(points, pixelsPerInch, 72); }

int SteppedPixelHeight(int pixelHeight, int step, int pixelsPerInch)
{
    const int points = PointsFromPixels(pixelHeight, pixelsPerInch);
    if (step > 0 && points >= kLargestPoints) return pixelHeight;
    if (step < 0 && points <= kSmallestPoints) return pixelHeight;
    // At 96 pixels per inch, 11 pixels round to 8 points; one step up makes 9, which is 12 pixels.
    return PixelsFromPoints(points + step, pixelsPerInch);
}

}  // namespace ui
