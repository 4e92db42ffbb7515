#pragma once
// The window's design is written in twips: 15 twips make one logical pixel.

#include <QRect>
#include <QtMath>

namespace qm {

inline constexpr int kTwipsPerPixel = 15;

inline int Twips(int value) { return qRound(double(value) / kTwipsPerPixel); }

inline QRect TwipsRect(int left, int top, int width, int height)
{
    return QRect(Twips(left), Twips(top), Twips(width), Twips(height));
}

} // namespace qm
