/*
 * Scales an integer by a fraction in 64-bit arithmetic, rounding the magnitude and restoring the
 * sign last.
 */
#include "ui/MulDiv.h"

#include <cstdlib>

namespace ui {

int MulDiv(int value, int numerator, int denominator)
{
    const long long product = static_cast<long long>(value) * numerator;
    const long long half = std::llabs(denominator) / 2;
    const bool negative = (product < 0) != (denominator < 0);
    // 5 × 1 ÷ 2 gives (5 + 1) / 2 = 3, and -5 gives -3.
    const long long magnitude = (std::llabs(product) + half) / std::llabs(denominator);
    return static_cast<int>(negative ? -magnitude : magnitude);
}

}  // namespace ui
