#pragma once
// Column widths of a table in twips: fixed and percentage widths from the
// document, the other columns sized by their text, the whole scaled down to the
// width available. Writers that lay tables out themselves (RTF, DOCX) get it
// from the walk, once a table.

#include <QList>

class QTextTable;

namespace qm::engine {

struct TableLayout {
    QList<int> columns; // width of each column, twips
    int left = 0;       // indent of the table from the margin, twips
    int padding = 0;    // cell padding, twips

    int width() const;
    // The width of `span` columns from `column` on.
    int spanWidth(int column, int span) const;
};

// charWidth: the width of an average character of the body text, twips.
TableLayout LayoutTable(const QTextTable& table, int available, int charWidth);

} // namespace qm::engine
