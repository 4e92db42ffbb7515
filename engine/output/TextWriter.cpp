// The document's text: UTF-8, list items with their bullet or number, a table
// row a line with its cells separated by tabs.
#include "TextWriter.h"

#include "ListNumbering.h"

#include <QIODevice>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextFrame>
#include <QTextList>
#include <QTextTable>

#include <algorithm>

namespace qm::engine {

// What goes before a list item's text: a bullet, or its number as the list
// counts, indented by its level.
QString ListMarker(const QTextBlock& block)
{
    const QTextList* list = block.textList();
    if (!list)
        return {};
    const QTextListFormat format = list->format();
    QString marker;
    switch (format.style()) {
    case QTextListFormat::ListDisc:
        marker = QStringLiteral("\u2022");
        break;
    case QTextListFormat::ListCircle:
        marker = QStringLiteral("\u25e6");
        break;
    case QTextListFormat::ListSquare:
        marker = QStringLiteral("\u25aa");
        break;
    default:
        // A list that starts elsewhere than at 1 (<ol start="4">) counts from there.
        marker = format.hasProperty(ListStartProperty)
                     ? format.numberPrefix() + ItemNumberText(format.style(),
                                                              format.intProperty(ListStartProperty) + list->itemNumber(block)) +
                           (format.numberSuffix().isNull() ? QStringLiteral(".") : format.numberSuffix())
                     : list->itemText(block);
        break;
    }
    return QString(2 * (qMax(1, format.indent()) - 1), u' ') + marker + u' ';
}

namespace {

// A block's text: pictures give their alternative text, line breaks within the
// paragraph stay line breaks, non-breaking spaces become spaces.
QString blockText(const QTextBlock& block)
{
    QString text;
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        const QTextCharFormat format = fragment.charFormat();
        if (format.isImageFormat()) {
            text += format.stringProperty(QTextFormat::ImageAltText);
            continue;
        }
        text += fragment.text();
    }
    for (QChar& c : text) {
        if (c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
            c = u'\n';
        else if (c == QChar::Nbsp)
            c = u' ';
    }
    text.remove(QChar::ObjectReplacementCharacter);
    text.prepend(ListMarker(block));
    return text;
}

void appendContent(QStringList& lines, QTextFrame::iterator it);

// Whether the cell holds a table of its own.
bool holdsTable(const QTextTableCell& cell)
{
    for (auto it = cell.begin(); !it.atEnd(); ++it)
        if (qobject_cast<QTextTable*>(it.currentFrame()))
            return true;
    return false;
}

// A cell's content as lines: its paragraphs, and the rows of a table in it.
QStringList cellLines(const QTextTableCell& cell)
{
    QStringList lines;
    appendContent(lines, cell.begin());
    return lines;
}

// A cell of a row of data on one line: its paragraphs joined by a space, so
// that no line break or tab of its own shifts the columns after it.
QString cellText(const QTextTableCell& cell)
{
    QStringList words;
    for (const QString& line : cellLines(cell)) {
        const QString simplified = line.simplified();
        if (!simplified.isEmpty())
            words << simplified;
    }
    return words.join(u' ');
}

// A table: a row of data is one line, its cells separated by tabs. A row that
// only lays out its content (one cell, or a cell that holds a table) has no
// columns to keep: its cells' lines come one after another, so a table inside
// keeps its own rows, and a cell with nothing in it gives no line.
void appendTable(QStringList& lines, QTextTable* table)
{
    for (int row = 0; row < table->rows(); ++row) {
        QList<QTextTableCell> cells;
        bool layout = false;
        for (int column = 0; column < table->columns(); ++column) {
            const QTextTableCell cell = table->cellAt(row, column);
            if (cell.row() != row || cell.column() != column)
                continue; // covered by a cell that spans it
            cells << cell;
            layout = layout || holdsTable(cell);
        }
        if (!layout && cells.size() > 1) {
            QStringList texts;
            for (const QTextTableCell& cell : cells)
                texts << cellText(cell);
            lines << texts.join(u'\t');
            continue;
        }
        for (const QTextTableCell& cell : cells) {
            const QStringList content = cellLines(cell);
            if (std::any_of(content.begin(), content.end(), [](const QString& line) { return !line.trimmed().isEmpty(); }))
                lines += content;
        }
    }
}

// The paragraphs and frames from `it` to the end of its frame. The empty
// paragraph a text document keeps before and after every table is scaffolding,
// not a paragraph of the message: it gives no line.
void appendContent(QStringList& lines, QTextFrame::iterator it)
{
    bool afterFrame = false;
    qsizetype emptyLine = -1; // the line of an empty paragraph just before
    for (; !it.atEnd(); ++it) {
        if (QTextFrame* child = it.currentFrame()) {
            if (emptyLine >= 0 && emptyLine == lines.size() - 1)
                lines.removeLast();
            if (auto* table = qobject_cast<QTextTable*>(child))
                appendTable(lines, table);
            else
                appendContent(lines, child->begin());
            afterFrame = true;
            emptyLine = -1; // the frame's lines are no empty paragraph to take back
            continue;
        }
        const QTextBlock block = it.currentBlock();
        const bool empty = block.length() <= 1 && !block.textList();
        if (empty && afterFrame) {
            afterFrame = false;
            continue;
        }
        afterFrame = false;
        emptyLine = empty ? lines.size() : -1;
        lines << blockText(block);
    }
}

} // namespace

void WritePlainText(const EngineDocument& document, const WriteOptions&, QIODevice& device)
{
    if (!document.text)
        return;
    QStringList lines;
    appendContent(lines, document.text->rootFrame()->begin());
    while (!lines.isEmpty() && lines.last().trimmed().isEmpty())
        lines.removeLast();
    QString text;
    for (const QString& line : lines) {
        // No spaces left at the ends of lines, which only the layout needed.
        qsizetype end = line.size();
        while (end > 0 && line.at(end - 1) == u' ')
            --end;
        text += QStringView(line).left(end);
        text += u'\n';
    }
    WriteAll(device, text.toUtf8());
}

} // namespace qm::engine
