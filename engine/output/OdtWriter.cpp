// OpenDocument text ("odt", FileFormat 23) through Qt's writer, with the table
// cells and lists mended so that its output keeps their shape.
#include "OdtWriter.h"

#include "ExportCopy.h"
#include "TextWriter.h"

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

// Qt's writer stamps every entry of the package with the time of writing; the
// entries get the message's date instead (1980-01-01, the first date a ZIP
// file can hold, when it has none), so the same message gives the same bytes.
void stampEntries(QByteArray& zip, const QDateTime& created)
{
    QDateTime when = created.isValid() ? created.toOffsetFromUtc(created.offsetFromUtc()) : QDateTime();
    if (!when.isValid() || when.date().year() < 1980 || when.date().year() > 2107)
        when = QDateTime(QDate(1980, 1, 1), QTime(0, 0));
    const quint16 time = quint16(when.time().hour() << 11 | when.time().minute() << 5 | when.time().second() / 2);
    const quint16 date = quint16((when.date().year() - 1980) << 9 | when.date().month() << 5 | when.date().day());
    const auto put16 = [&](qsizetype at, quint16 value) {
        if (at + 2 <= zip.size()) {
            zip[at] = char(value & 0xff);
            zip[at + 1] = char(value >> 8);
        }
    };
    const auto get16 = [&](qsizetype at) {
        return at + 2 <= zip.size() ? quint16(uchar(zip[at]) | uchar(zip[at + 1]) << 8) : quint16(0);
    };
    const auto get32 = [&](qsizetype at) { return quint32(get16(at)) | quint32(get16(at + 2)) << 16; };
    // The directory at the end of the package says where every entry is.
    const qsizetype end = zip.lastIndexOf(QByteArrayView("PK\x05\x06", 4));
    if (end < 0 || end + 22 > zip.size())
        return;
    qsizetype at = get32(end + 16);
    for (int entry = 0, count = get16(end + 10); entry < count; ++entry) {
        if (at + 46 > end || get32(at) != 0x02014b50)
            return;
        put16(at + 12, time);
        put16(at + 14, date);
        const qsizetype local = get32(at + 42);
        if (local + 30 <= zip.size() && get32(local) == 0x04034b50) {
            put16(local + 10, time);
            put16(local + 12, date);
        }
        at += 46 + get16(at + 28) + get16(at + 30) + get16(at + 32);
    }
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
    QByteArray zip;
    QBuffer buffer(&zip);
    buffer.open(QIODevice::WriteOnly);
    QTextDocumentWriter writer(&buffer, "odf");
    if (!writer.write(&copy.text()))
        raise(err::PathFileAccess);
    stampEntries(zip, document.info.created);
    WriteAll(device, zip);
}

} // namespace qm::engine
