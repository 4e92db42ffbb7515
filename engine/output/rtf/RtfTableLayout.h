#pragma once
// Column widths of a table in twips: fixed and percentage widths from the
// document, the other columns sized by their text, the whole scaled down to the
// width available.

#include <QList>

class QTextTable;

namespace qm::engine {

struct RtfTableLayout {
    QList<int> columns; // width of each column, twips
    int left = 0;       // \trleft
    int padding = 0;    // cell padding, twips

    int width() const;
    // The width of `span` columns from `column` on.
    int spanWidth(int column, int span) const;
};

// charWidth: the width of an average character of the body text, twips.
RtfTableLayout LayoutTable(const QTextTable& table, int available, int charWidth);

} // namespace qm::engine
