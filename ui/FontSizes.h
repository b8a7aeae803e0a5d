#pragma once
// Font sizes in points and character heights in pixels, converted the way the windows' font
// sizes were always reckoned: each way rounded to the nearest whole number, halves away from zero.
// The history font moves in whole points between kSmallestPoints and kLargestPoints.

namespace ui {

inline constexpr int kSmallestPoints = 7;
inline constexpr int kLargestPoints = 12;

int PointsFromPixels(int pixelHeight, int pixelsPerInch);
int PixelsFromPoints(int points, int pixelsPerInch);

// The character height after one press of the larger (+1) or smaller (-1) font button: one point
// more or less, or the height unchanged when the size is already at its limit (or past it).
int SteppedPixelHeight(int pixelHeight, int step, int pixelsPerInch);

}  // namespace ui
