#include "DesignPalette.h"

#include <algorithm>
#include <cmath>

namespace qm {

namespace {

double Luminance(QColor c)
{
    const auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

// Selected text on its highlight: the desktop's pair when it reads; otherwise
// the desktop's text on its highlight made darker (under light text) or lighter
// (under dark text), with room for the smoothing of the letters, as far as the
// colour allows; last, black or white text, whichever reads on it.
void MakeSelectionReadable(QPalette& palette, QPalette::ColorGroup group, const QPalette& desktop)
{
    constexpr double kWithRoom = kReadableContrast + 1.0;
    QColor back = desktop.color(group, QPalette::Highlight);
    QColor text = desktop.color(group, QPalette::HighlightedText);
    if (ContrastRatio(text, back) < kReadableContrast) {
        const bool lightText = text.lightnessF() >= 0.5;
        for (int i = 0; i < 12 && ContrastRatio(text, back) < kWithRoom; ++i)
            back = lightText ? back.darker(110) : back.lighter(110);
    }
    if (ContrastRatio(text, back) < kReadableContrast)
        text = ContrastRatio(Qt::white, back) >= ContrastRatio(Qt::black, back) ? QColor(Qt::white)
                                                                               : QColor(Qt::black);
    palette.setColor(group, QPalette::Highlight, back);
    palette.setColor(group, QPalette::HighlightedText, text);
}

} // namespace

double ContrastRatio(QColor a, QColor b)
{
    const double la = Luminance(a);
    const double lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QPalette DesignPalette(const QPalette& desktop)
{
    // Light faces for what the design leaves to the look (the list's header,
    // bevels), white for what it fixes; every text black.
    const QColor face(0xef, 0xef, 0xef);
    QPalette palette(face, Qt::white);
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        palette.setColor(group, QPalette::WindowText, Qt::black);
        palette.setColor(group, QPalette::Text, Qt::black);
        palette.setColor(group, QPalette::ButtonText, Qt::black);
        palette.setColor(group, QPalette::Base, Qt::white);
        palette.setColor(group, QPalette::AlternateBase, QColor(0xf7, 0xf7, 0xf7));
        palette.setColor(group, QPalette::PlaceholderText, QColor(0x6e, 0x6e, 0x6e));
        palette.setColor(group, QPalette::BrightText, Qt::white);
        palette.setColor(group, QPalette::Link, QColor(0x00, 0x00, 0xee));
        palette.setColor(group, QPalette::LinkVisited, QColor(0x55, 0x1a, 0x8b));
        MakeSelectionReadable(palette, group, desktop);
    }
    // Disabled text (the folder box while results go beside each input) stays
    // grey on white, never the desktop's, which may be light.
    palette.setColor(QPalette::Disabled, QPalette::Window, Qt::white);
    palette.setColor(QPalette::Disabled, QPalette::Base, Qt::white);
    palette.setColor(QPalette::Disabled, QPalette::Button, face);
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(QPalette::Disabled, role, QColor(0x75, 0x75, 0x75));
    palette.setColor(QPalette::Disabled, QPalette::Highlight, QColor(0xd0, 0xd0, 0xd0));
    palette.setColor(QPalette::Disabled, QPalette::HighlightedText, Qt::black);
    return palette;
}

QPalette SkinSurfacePalette(const QPalette& desktop)
{
    QPalette palette = desktop;
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        palette.setColor(group, QPalette::Window, desktop.color(group, QPalette::Button));
        palette.setColor(group, QPalette::WindowText, desktop.color(group, QPalette::ButtonText));
    }
    return palette;
}

} // namespace qm
