#include "DocumentFormats.h"

#include "ExportCopy.h"

#include "engine/SaveFile.h"
#include "engine/rtf/RtfWriter.h"
#include "support/Failure.h"

#include <QBuffer>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocumentWriter>
#include <QTextFrame>
#include <QTextList>
#include <QTextTable>

#include <tuple>
#include <vector>

namespace qm::engine {

std::optional<SaveFormat> SaveFormatFromCode(int code)
{
    switch (code) {
    case int(SaveFormat::Text):
    case int(SaveFormat::Rtf):
    case int(SaveFormat::Html):
    case int(SaveFormat::Pdf):
    case int(SaveFormat::OpenDocumentText):
        return SaveFormat(code);
    default:
        return std::nullopt;
    }
}

QString SaveFormatExtension(SaveFormat format)
{
    switch (format) {
    case SaveFormat::Text:
        return QStringLiteral("txt");
    case SaveFormat::Rtf:
        return QStringLiteral("rtf");
    case SaveFormat::Html:
        return QStringLiteral("html");
    case SaveFormat::Pdf:
        return QStringLiteral("pdf");
    case SaveFormat::OpenDocumentText:
        return QStringLiteral("odt");
    }
    return QStringLiteral("rtf");
}

std::optional<SaveFormat> SaveFormatFromExtension(const QString& extension)
{
    for (SaveFormat format : {SaveFormat::Rtf, SaveFormat::Pdf, SaveFormat::OpenDocumentText, SaveFormat::Html,
                              SaveFormat::Text}) {
        if (extension.compare(SaveFormatExtension(format), Qt::CaseInsensitive) == 0)
            return format;
    }
    return std::nullopt;
}

// ---- plain text -------------------------------------------------------------

namespace {

// What goes before a list item's text: a bullet, or its number as the list
// counts, indented by its level.
QString listMarker(const QTextBlock& block)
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
    text.prepend(listMarker(block));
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

QByteArray WritePlainText(const EngineDocument& document)
{
    if (!document.text)
        return {};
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
    return text.toUtf8();
}

// ---- OpenDocument text ------------------------------------------------------

namespace {

// The outermost table the block is in, or null.
QTextTable* outermostTable(const QTextBlock& block)
{
    QTextTable* outermost = nullptr;
    for (QTextFrame* frame = QTextCursor(block).currentFrame(); frame; frame = frame->parentFrame()) {
        if (auto* table = qobject_cast<QTextTable*>(frame))
            outermost = table;
    }
    return outermost;
}

// Qt's OpenDocument writer makes a table cell of every paragraph of a table, so
// a cell of two paragraphs, a list or a table of its own breaks the table's
// rows apart. Such a cell becomes one paragraph: its paragraphs as lines, list
// items with their bullet or number, the rows of a table inside as lines with
// the cells separated by tabs; text formats and pictures stay.
bool makeOneCellOneParagraph(QTextDocument& document)
{
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        QTextTable* table = outermostTable(block);
        if (!table)
            continue;
        const QTextTableCell cell = table->cellAt(block.position());
        if (!cell.isValid() || cell.firstCursorPosition().block() == cell.lastCursorPosition().block())
            continue;

        struct Run {
            QString text;
            QTextCharFormat format;
        };
        std::vector<Run> runs;
        const int first = cell.firstPosition();
        const int last = cell.lastPosition();
        const QTextBlockFormat blockFormat = document.findBlock(first).blockFormat();
        QTextBlock previous;
        for (QTextBlock b = document.findBlock(first); b.isValid() && b.position() <= last; b = b.next()) {
            if (previous.isValid()) {
                const QTextTable* inner = QTextCursor(b).currentTable();
                const bool sameRow = inner && inner != table && inner == QTextCursor(previous).currentTable() &&
                                     inner->cellAt(b.position()).row() == inner->cellAt(previous.position()).row() &&
                                     inner->cellAt(b.position()).column() != inner->cellAt(previous.position()).column();
                runs.push_back({sameRow ? QStringLiteral("\t") : QString(QChar::LineSeparator), b.charFormat()});
            }
            if (const QString marker = listMarker(b); !marker.isEmpty())
                runs.push_back({marker, b.charFormat()});
            for (auto it = b.begin(); !it.atEnd(); ++it)
                runs.push_back({it.fragment().text(), it.fragment().charFormat()});
            previous = b;
        }
        QTextCursor cursor(&document);
        cursor.setPosition(first);
        cursor.setPosition(last, QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
        cursor.setBlockFormat(blockFormat);
        for (const Run& run : runs) {
            if (run.format.isImageFormat()) {
                for (qsizetype i = 0; i < run.text.size(); ++i)
                    cursor.insertImage(run.format.toImageFormat());
            } else {
                cursor.insertText(run.text, run.format);
            }
        }
        return true;
    }
    return false;
}

// Qt's OpenDocument writer ends a list only when it meets the next paragraph
// outside it; when a table or the end of a table cell comes first, it ends the
// wrong element and the table lands inside the list, its cells broken apart. A
// list that is followed by anything but a paragraph of its own frame and cell
// gets an empty paragraph of a point's height after it.
void endListsBeforeFrames(QTextDocument& document)
{
    const auto placeOf = [](const QTextBlock& block) {
        const QTextCursor cursor(block);
        const QTextTable* table = cursor.currentTable();
        const QTextTableCell cell = table ? table->cellAt(block.position()) : QTextTableCell();
        return std::tuple(cursor.currentFrame(), cell.isValid() ? cell.row() : -1, cell.isValid() ? cell.column() : -1);
    };
    std::vector<int> ends;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        if (!block.textList())
            continue;
        const QTextBlock next = block.next();
        if (!next.isValid() || placeOf(next) != placeOf(block))
            ends.push_back(block.position() + block.length() - 1);
    }
    QTextBlockFormat spacer;
    spacer.setTopMargin(0);
    spacer.setBottomMargin(0);
    QTextCharFormat small;
    small.setFontPointSize(1);
    QTextCursor cursor(&document);
    for (auto it = ends.rbegin(); it != ends.rend(); ++it) {
        cursor.setPosition(*it);
        cursor.insertBlock(spacer, small);
    }
}

} // namespace

QByteArray WriteOdt(const EngineDocument& document)
{
    ExportCopy copy(document);
    // Each round takes at least one paragraph away; the bound only guards against
    // a document the cursor cannot change.
    for (int rounds = copy.text().blockCount(); rounds > 0 && makeOneCellOneParagraph(copy.text()); --rounds) {
    }
    endListsBeforeFrames(copy.text());
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QTextDocumentWriter writer(&buffer, "odf");
    if (!writer.write(&copy.text()))
        raise(err::PathFileAccess);
    return bytes;
}

// ---- any format ---------------------------------------------------------------

QByteArray WriteDocument(const EngineDocument& document, SaveFormat format)
{
    switch (format) {
    case SaveFormat::Text:
        return WritePlainText(document);
    case SaveFormat::Rtf:
        return WriteRtf(document);
    case SaveFormat::Html:
        return WriteHtml(document);
    case SaveFormat::Pdf:
        return WritePdf(document);
    case SaveFormat::OpenDocumentText:
        return WriteOdt(document);
    }
    return WriteRtf(document);
}

void SaveDocumentAs(const EngineDocument& document, const QString& path, SaveFormat format)
{
    SaveFileAtomically(WriteDocument(document, format), path);
}

} // namespace qm::engine
