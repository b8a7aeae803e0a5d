#pragma once
// The rounding the original window library used for every size it scaled: Windows' MulDiv.

namespace ui {

// value × numerator ÷ denominator, computed without overflow and rounded to the nearest whole
// number, halves away from zero. The denominator is not 0.
int MulDiv(int value, int numerator, int denominator);

}  // namespace ui
