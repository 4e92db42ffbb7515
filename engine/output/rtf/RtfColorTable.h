#pragma once
// The colours a document uses, numbered from 1 in order of first use (0 is the
// reader's automatic colour).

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

} // namespace qm::engine
