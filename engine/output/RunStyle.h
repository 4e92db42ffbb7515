#pragma once
// A run's character format as word processors spell it: the font as a number
// of the document's font table, the size in half points, the few styles they
// all know, and its colours, each written only where it differs from the
// default.

#include <QBrush>
#include <QColor>
#include <QFont>
#include <QTextCharFormat>

#include <optional>

namespace qm::engine {

class FontTable;

// Whether a brush paints a visible colour (set, not fully transparent).
inline bool IsVisibleBrush(const QBrush& brush)
{
    return brush.style() != Qt::NoBrush && brush.color().alpha() != 0;
}

// The size of the document's default font in half points (12 points when it
// names none).
int DefaultHalfPoints(const QFont& font);

struct RunStyle {
    int font = 0;       // in the font table; 0 is the default font
    int halfPoints = 24;
    bool bold = false;
    bool italic = false;
    bool strike = false;
    QTextCharFormat::UnderlineStyle underline = QTextCharFormat::NoUnderline;
    QFont::Capitalization caps = QFont::MixedCase;
    std::optional<QColor> color; // none: the reader's automatic colour
    std::optional<QColor> shade; // the background, when it has one
    QTextCharFormat::VerticalAlignment vertical = QTextCharFormat::AlignNormal; // only super- and subscript
};

// The style of a run. The font is added to the table on first use. A cell's
// shading (cellShade, invalid outside a shaded cell) is written once, on the
// cell, not again on its text.
RunStyle ResolveRunStyle(const QTextCharFormat& format, const QColor& cellShade, FontTable& fonts,
                         int defaultHalfPoints);

} // namespace qm::engine
