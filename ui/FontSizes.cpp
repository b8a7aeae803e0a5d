#include "ui/FontSizes.h"

#include <cstdint>

namespace ui {
namespace {

// a * b / c rounded to the nearest whole number, halves away from zero; c > 0.
int MulDiv(int a, int b, int c)
{
    const std::int64_t product = std::int64_t{a} * b;
    const std::int64_t magnitude = ((product < 0 ? -product : product) * 2 + c) / (std::int64_t{c} * 2);
    return static_cast<int>(product < 0 ? -magnitude : magnitude);
}

} // namespace

int PointsFromPixels(int pixelHeight, int pixelsPerInch)
{
    return MulDiv(pixelHeight, 72, pixelsPerInch);
}

int PixelsFromPoints(int points, int pixelsPerInch)
{
    return MulDiv(points, pixelsPerInch, 72);
}

int SteppedPixelHeight(int pixelHeight, int step, int pixelsPerInch)
{
    const int points = PointsFromPixels(pixelHeight, pixelsPerInch);
    if (step > 0 && points >= kLargestPoints) return pixelHeight;
    if (step < 0 && points <= kSmallestPoints) return pixelHeight;
    return PixelsFromPoints(points + step, pixelsPerInch);
}

} // namespace ui
