/*
 * Converts between slider values in kMin..kMax and pixel positions. TruncateToInt guards each
 * double-to-int step, so NaN or huge products never reach an undefined conversion.
 */
#include "controls/SliderGeometry.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace SliderGeometry
{
int TruncateToInt(double value)
{
    if (std::isnan(value))
        return 0;
    if (value >= double(INT_MAX))
        return INT_MAX;
    if (value <= double(INT_MIN))
        return INT_MIN;
    return int(value);
}

int ThumbX(double value, int clientWidth, int thumbWidth, bool hasThumb)
{
    if (!hasThumb)
        return TruncateToInt(double(clientWidth) * value / kMax);
    const int travel = clientWidth - thumbWidth;
    const int x = TruncateToInt(double(travel) * value / kMax);
    if (x < 0)
        return 0;
    return std::min(x, travel);
}

std::optional<double> ValueFromPos(int x, int clientWidth, int thumbWidth, bool hasThumb)
{
    if (clientWidth <= 0)
        return std::nullopt;
    if (!hasThumb)
    {
        // Example: x = 150, clientWidth 200 gives 75. Positions outside the area are clamped to
        // the range.
        const long long scaled = static_cast<long long>(kMax) * x / clientWidth;
        return double(std::clamp<long long>(scaled, kMin, kMax));
    }
    const int half = thumbWidth / 2;
    // Example: thumb 20, clientWidth 220, so half is 10. x = 5 gives 0, x = 215 gives 100, and x =
    // 120 gives 110 * 100 / 200 = 55.
    if (x < half)
        return double(kMin);
    if (x > clientWidth - half)
        return double(kMax);
    const int travel = clientWidth - thumbWidth;
    // Reached only when half <= x <= clientWidth - half, such as thumb 20, width 20, x = 10.
    if (travel <= 0)
        return std::nullopt;
    return std::clamp(double(x - half) * kMax / travel, double(kMin), double(kMax));
}

std::optional<double> ProgramValue(double value)
{
    // The negated test also rejects NaN.
    if (!(value >= 0))
        return std::nullopt;
    return std::trunc(std::clamp(value, double(kMin), double(kMax)));
}
} // namespace SliderGeometry
