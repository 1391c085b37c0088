#pragma once
// Where the bitmap slider's thumb sits for a value, and which value a mouse position means.
// Plain arithmetic, kept apart from the window so every edge (a track no wider than the thumb,
// an empty client area, positions outside it) can be checked directly.

#include <optional>

namespace SliderGeometry
{
// The value range of every slider.
constexpr int kMin = 0;
constexpr int kMax = 100;

// A double truncated toward zero and saturated to the int range; NaN gives 0.
int TruncateToInt(double value);

// The thumb's left edge for a value: the thumb travels over clientWidth - thumbWidth pixels
// and never leaves the client area on the right; 0 when it cannot travel. Without a thumb
// (thumbWidth 0) it is the plain proportion of the client width.
int ThumbX(double value, int clientWidth, int thumbWidth, bool hasThumb);

// The value a mouse x means, so that the thumb's centre follows the mouse and the two ends
// give kMin and kMax exactly. No value when the client area is empty, or when the thumb cannot
// travel and x lies between its two halves. Always within kMin..kMax.
std::optional<double> ValueFromPos(int x, int clientWidth, int thumbWidth, bool hasThumb);

// What SetValue makes of a value set by the program: nothing for a negative value or NaN,
// otherwise clamped to the range and truncated to a whole number.
std::optional<double> ProgramValue(double value);
} // namespace SliderGeometry
