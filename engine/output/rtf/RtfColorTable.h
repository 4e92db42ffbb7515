#pragma once
// The colours a document uses, numbered from 1 in order of first use (0 is the
// reader's automatic colour).

#include <QBrush>
#include <QColor>
#include <QHash>
#include <QList>

namespace qm::engine {

class RtfOutput;

class RtfColorTable {
public:
    // The number of a colour (alpha ignored), adding it on first use.
    int indexOf(const QColor& color);

    // {\colortbl;\redR\greenG\blueB;...}
    void write(RtfOutput& out) const;

private:
    QList<QRgb> m_colors;
    QHash<QRgb, int> m_index;
};

// Whether a brush paints a visible colour (set, not fully transparent).
inline bool IsVisibleBrush(const QBrush& brush)
{
    return brush.style() != Qt::NoBrush && brush.color().alpha() != 0;
}

} // namespace qm::engine
