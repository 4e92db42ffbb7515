#pragma once
// Lengths of the text document (CSS pixels, 96 to the inch) in twips.

#include <QtGlobal>

namespace qm::engine {

inline constexpr int TwipsPerPixel = 15;
inline constexpr int MaxTwips = 31680; // 22 inches, the largest page a word processor takes

inline int PixelsToTwips(qreal pixels)
{
    const qreal twips = pixels * TwipsPerPixel;
    if (!(twips > -MaxTwips)) // also NaN
        return twips < 0 ? -MaxTwips : 0;
    return twips > MaxTwips ? MaxTwips : qRound(twips);
}

} // namespace qm::engine
