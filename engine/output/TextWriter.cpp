// The document's text: UTF-8, list items with their bullet or number, a table
// row a line with its cells separated by tabs.
#include "TextWriter.h"

#include <QIODevice>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextFrame>
#include <QTextList>
#include <QTextTable>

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
        marker = list->itemText(block);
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

void appendFrame(QStringList& lines, QTextFrame* frame);

// A cell's content on one line.
QString cellText(const QTextTableCell& cell)
{
    QStringList lines;
    for (auto it = cell.begin(); !it.atEnd(); ++it) {
        if (QTextFrame* child = it.currentFrame())
            appendFrame(lines, child);
        else
            lines << blockText(it.currentBlock());
    }
    QStringList words;
    for (const QString& line : lines) {
        const QString simplified = line.simplified();
        if (!simplified.isEmpty())
            words << simplified;
    }
    return words.join(u' ');
}

// A table: one line per row, its cells separated by tabs.
void appendTable(QStringList& lines, QTextTable* table)
{
    for (int row = 0; row < table->rows(); ++row) {
        QStringList cells;
        for (int column = 0; column < table->columns(); ++column) {
            const QTextTableCell cell = table->cellAt(row, column);
            if (cell.row() != row || cell.column() != column)
                continue; // covered by a cell that spans it
            cells << cellText(cell);
        }
        lines << cells.join(u'\t');
    }
}

void appendFrame(QStringList& lines, QTextFrame* frame)
{
    for (auto it = frame->begin(); !it.atEnd(); ++it) {
        if (QTextFrame* child = it.currentFrame()) {
            if (auto* table = qobject_cast<QTextTable*>(child))
                appendTable(lines, table);
            else
                appendFrame(lines, child);
        } else {
            lines << blockText(it.currentBlock());
        }
    }
}

} // namespace

void WritePlainText(const EngineDocument& document, const WriteOptions&, QIODevice& device)
{
    if (!document.text)
        return;
    QStringList lines;
    appendFrame(lines, document.text->rootFrame());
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
