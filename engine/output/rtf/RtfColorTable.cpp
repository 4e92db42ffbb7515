/*
 * Numbers colours in order of first use and writes them as the RTF colour table once the body has
 * finished numbering them.
 */
#include "RtfColorTable.h"

#include "RtfOutput.h"

namespace qm::engine {

int RtfColorTable::indexOf(const QColor& color)
{
    // Alpha is forced opaque so colours differing only in alpha share a number.
    const QRgb rgb = color.rgb() | 0xFF000000u;
    const auto found = m_index.constFind(rgb);
    if (found != m_index.constEnd())
        return *found;
    m_colors.append(rgb);
    // The size after the append makes the first colour 1.
    const int index = int(m_colors.size());
    m_index.insert(rgb, index);
    return index;
}

void RtfColorTable::write(RtfOutput& out) const
{
    out.open();
    out.word("colortbl");
    // This empty first entry is colour 0.
    out.raw(";");
    for (const QRgb rgb : m_colors) {
        out.word("red", qRed(rgb));
        out.word("green", qGreen(rgb));
        out.word("blue", qBlue(rgb));
        out.raw(";");
    }
    out.close();
    out.newline();
}

} // namespace qm::engine
