// OpenDocument text ("odt", FileFormat 23) through Qt's writer, with the table
// cells and lists mended so that its output keeps their shape.
#include "OdtWriter.h"

#include "ExportCopy.h"
#include "TextWriter.h"

#include "support/Failure.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocumentWriter>
#include <QTextFrame>
#include <QTextList>
#include <QTextTable>

#include <tuple>
#include <vector>

namespace qm::engine {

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
// Looks from `from` on, and leaves `from` where the next search may start: a
// round never goes back over the cells before it.
bool makeOneCellOneParagraph(QTextDocument& document, int& from)
{
    for (QTextBlock block = document.findBlock(from); block.isValid(); block = block.next()) {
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
            if (const QString marker = ListMarker(b); !marker.isEmpty())
                runs.push_back({marker, b.charFormat()});
            for (auto it = b.begin(); !it.atEnd(); ++it)
                runs.push_back({it.fragment().text(), it.fragment().charFormat()});
            previous = b;
        }
        QTextCursor cursor(&document);
        cursor.beginEditBlock(); // no copy of the paragraph's text for each move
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
        cursor.endEditBlock();
        from = first;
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
    cursor.beginEditBlock();
    for (auto it = ends.rbegin(); it != ends.rend(); ++it) {
        cursor.setPosition(*it);
        cursor.insertBlock(spacer, small);
    }
    cursor.endEditBlock();
}

} // namespace

void WriteOdt(const EngineDocument& document, const WriteOptions&, QIODevice& device)
{
    ExportCopy copy(document);
    // Each round takes at least one paragraph away; the bound only guards against
    // a document the cursor cannot change.
    int from = 0;
    for (int rounds = copy.text().blockCount(); rounds > 0 && makeOneCellOneParagraph(copy.text(), from); --rounds) {
    }
    endListsBeforeFrames(copy.text());
    QTextDocumentWriter writer(&device, "odf");
    if (!writer.write(&copy.text()))
        raise(err::PathFileAccess);
}

} // namespace qm::engine
