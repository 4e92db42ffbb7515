#pragma once
// The window's design is written in twips: 15 twips make one logical pixel.

#include <QRect>
#include <QtMath>

namespace qm {

inline constexpr int kTwipsPerPixel = 15;

inline int twips(int value) { return qRound(double(value) / kTwipsPerPixel); }

inline QRect twipsRect(int left, int top, int width, int height)
{
    return QRect(twips(left), twips(top), twips(width), twips(height));
}

} // namespace qm
