/*
 * Resolves a Qt character format into a RunStyle: a font index from the FontTable, a size in half
 * points, the on/off styles and the colours. DefaultHalfPoints gives the baseline size, which
 * ResolveRunStyle uses for text with no size of its own.
 */
#include "RunStyle.h"

#include "FontTable.h"

namespace qm::engine {

namespace {

// Qt's relative font sizes (<small>, <big>, headings): factor per step.
qreal sizeAdjustmentFactor(int adjustment)
{
    // Adjustments from -2 to 4 map to indexes 0 to 6, and values outside that range are clamped:
    // adjustment 1 gives index 3, so 12 points becomes 14.4, which is 29 half points.
    static constexpr qreal Factors[7] = {0.7, 0.8, 1.0, 1.2, 1.5, 2.0, 2.4};
    return Factors[qBound(0, adjustment + 2, 6)];
}

int halfPointsOf(const QTextCharFormat& format, int defaultHalfPoints)
{
    // A size of its own wins over the relative size of the element (a heading
    // with a style sheet's font size shows at that size, as in browsers).
    qreal points = defaultHalfPoints / 2.0;
    if (format.hasProperty(QTextFormat::FontPointSize) && format.fontPointSize() > 0)
        points = format.fontPointSize();
    else if (format.hasProperty(QTextFormat::FontPixelSize) && format.intProperty(QTextFormat::FontPixelSize) > 0)
        points = format.intProperty(QTextFormat::FontPixelSize) * 0.75;
    else if (format.hasProperty(QTextFormat::FontSizeAdjustment))
        points *= sizeAdjustmentFactor(format.intProperty(QTextFormat::FontSizeAdjustment));
    // The result stays between 2 and 3276 half points, which is 1 to 1638 points.
    return qBound(2, qRound(points * 2), 3276);
}

} // namespace

int DefaultHalfPoints(const QFont& font)
{
    qreal points = 12;
    if (font.pointSizeF() > 0)
        points = font.pointSizeF();
    else if (font.pixelSize() > 0)
        points = font.pixelSize() * 0.75;
    return qBound(2, qRound(points * 2), 3276);
}

RunStyle ResolveRunStyle(const QTextCharFormat& format, const QColor& cellShade, FontTable& fonts,
                         int defaultHalfPoints)
{
    RunStyle style;
    // A font family list wins. Fixed-pitch text without one maps to Courier New, and anything else
    // keeps font 0, the default.
    if (format.hasProperty(QTextFormat::FontFamilies))
        style.font = fonts.indexOf(format.property(QTextFormat::FontFamilies).toStringList());
    else if (format.fontFixedPitch())
        style.font = fonts.indexOf({QStringLiteral("Courier New")});
    style.halfPoints = halfPointsOf(format, defaultHalfPoints);
    // Bold only when a weight is set explicitly and is at least DemiBold.
    style.bold = format.hasProperty(QTextFormat::FontWeight) && format.fontWeight() >= QFont::DemiBold;
    style.italic = format.fontItalic();
    if (format.hasProperty(QTextFormat::TextUnderlineStyle))
        style.underline = format.underlineStyle();
    else if (format.fontUnderline())
        style.underline = QTextCharFormat::SingleUnderline;
    style.strike = format.fontStrikeOut();
    style.caps = format.fontCapitalization();
    if (IsVisibleBrush(format.foreground()))
        style.color = format.foreground().color();
    const QBrush background = format.background();
    // A background equal to the cell's shading is dropped; QColor::rgb() compares only red, green
    // and blue.
    if (IsVisibleBrush(background) && !(cellShade.isValid() && background.color().rgb() == cellShade.rgb()))
        style.shade = background.color();
    const QTextCharFormat::VerticalAlignment vertical = format.verticalAlignment();
    if (vertical == QTextCharFormat::AlignSuperScript || vertical == QTextCharFormat::AlignSubScript)
        style.vertical = vertical;
    return style;
}

} // namespace qm::engine
