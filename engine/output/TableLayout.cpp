/*
 * Lays out a table's columns in twips. LayoutTable measures the text of each cell that spans one
 * column, then settles on a table width from the format's own width or from the column
 * constraints. Fixed and percentage columns get their widths first, the remaining width is split
 * by natural width, and the whole is scaled down to fit the room. width and spanWidth add up the
 * stored column widths.
 */
#include "TableLayout.h"

#include "engine/document/Units.h"

#include <QTextTable>

#include <numeric>

namespace qm::engine {

namespace {

constexpr int MeasuredCharacters = 100; // a longer paragraph wraps anyway

// The natural width of a cell's text: its longest paragraph; a nested table
// or frame asks for all the room there is (-1).
int measureCell(const QTextTableCell& cell)
{
    int longest = 0;
    for (auto it = cell.begin(); !it.atEnd(); ++it) {
        if (it.currentFrame())
            return -1;
        // length() counts the block's separator, hence the minus one.
        longest = qMax(longest, it.currentBlock().length() - 1);
        if (longest >= MeasuredCharacters)
            return MeasuredCharacters;
    }
    return longest;
}

} // namespace

int TableLayout::width() const
{
    return std::accumulate(columns.begin(), columns.end(), 0);
}

int TableLayout::spanWidth(int column, int span) const
{
    int total = 0;
    // A span running past the last column is cut off there.
    for (int c = column; c < column + span && c < columns.size(); ++c)
        total += columns[c];
    return total;
}

TableLayout LayoutTable(const QTextTable& table, int available, int charWidth)
{
    const QTextTableFormat format = table.format();
    const int columnCount = qMax(1, table.columns());
    TableLayout layout;
    layout.padding = qMax(0, PixelsToTwips(format.cellPadding()));
    layout.left = qMax(0, PixelsToTwips(format.leftMargin()));
    // A column's minimum is the padding on both sides plus one character.
    const int minimum = 2 * layout.padding + qMax(1, charWidth);
    // The room never drops below every column at its minimum, even when less is available.
    const int room = qMax(available - layout.left, minimum * columnCount);

    // What the text of each column asks for.
    QList<int> natural(columnCount, minimum);
    for (int r = 0; r < table.rows(); ++r) {
        for (int c = 0; c < columnCount; ++c) {
            const QTextTableCell cell = table.cellAt(r, c);
            // Cells that span several columns, and slots covered by another cell's span, are
            // skipped, so they never widen a column.
            if (!cell.isValid() || cell.row() != r || cell.column() != c || cell.columnSpan() != 1)
                continue;
            const int characters = measureCell(cell);
            // For example, 10 characters at a charWidth of 100 with padding 50 give 12 × 100 + 100
            // = 1300 twips, which allows two characters of slack.
            const int wanted = characters < 0 ? room : (characters + 2) * charWidth + 2 * layout.padding;
            natural[c] = qMax(natural[c], qMin(wanted, room));
        }
    }

    const QList<QTextLength> constraints = format.columnWidthConstraints();
    const auto constraintOf = [&](int c) {
        return c < constraints.size() ? constraints[c] : QTextLength();
    };

    int tableWidth = 0;
    switch (format.width().type()) {
    case QTextLength::FixedLength: tableWidth = PixelsToTwips(format.width().rawValue()); break;
    case QTextLength::PercentageLength:
        // A percentage of the room, with the percentage kept between 0 and 100.
        tableWidth = qRound(room * qBound(0.0, format.width().rawValue(), 100.0) / 100.0);
        break;
    default: {
        // Summed in 64 bits so that large fixed widths cannot overflow before they are capped at
        // the room.
        qint64 wanted = 0;
        for (int c = 0; c < columnCount; ++c) {
            const QTextLength length = constraintOf(c);
            if (length.type() == QTextLength::FixedLength)
                wanted += PixelsToTwips(length.rawValue());
            else if (length.type() == QTextLength::PercentageLength)
                wanted += qRound(room * length.rawValue() / 100.0);
            else
                wanted += natural[c];
        }
        tableWidth = int(qMin<qint64>(wanted, room));
    }
    }
    tableWidth = qMax(tableWidth, minimum * columnCount);

    // Fixed and percentage columns first, the rest shared by natural width.
    layout.columns.resize(columnCount);
    qint64 taken = 0;
    qint64 naturalRest = 0;
    for (int c = 0; c < columnCount; ++c) {
        const QTextLength length = constraintOf(c);
        if (length.type() == QTextLength::FixedLength)
            layout.columns[c] = qMax(minimum, PixelsToTwips(length.rawValue()));
        else if (length.type() == QTextLength::PercentageLength)
            layout.columns[c] = qMax(minimum, int(qRound(tableWidth * qBound(0.0, length.rawValue(), 100.0) / 100.0)));
        else {
            layout.columns[c] = 0;
            naturalRest += natural[c];
            continue;
        }
        taken += layout.columns[c];
    }
    // The rest can be negative when fixed columns exceed the table width; the shares then fall
    // back to the minimum, and the final scaling below brings the total back down.
    const qint64 rest = tableWidth - taken;
    for (int c = 0; c < columnCount; ++c) {
        if (layout.columns[c] != 0)
            continue;
        // The shares are proportional to natural width and rounded down: a rest of 6000 with
        // natural widths 1000 and 2000 gives 2000 and 4000.
        const qint64 share = naturalRest > 0 ? rest * natural[c] / naturalRest : 0;
        layout.columns[c] = int(qMax<qint64>(minimum, share));
    }

    // Never wider than the room there is.
    const qint64 total = layout.width();
    // Every column is scaled by room/total and rounded down, so the total ends at most at the
    // room, with each column at least 1 twip.
    if (total > room) {
        for (int& w : layout.columns)
            w = int(qMax<qint64>(1, qint64(w) * room / total));
    }
    return layout;
}

} // namespace qm::engine
