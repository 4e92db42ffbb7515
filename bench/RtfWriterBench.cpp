// Prints how long the RTF writer takes for large documents, to check that the
// time grows linearly with the size: run by hand, never part of the tests.

#include "engine/output/rtf/RtfWriter.h"
#include "tests/common/DocumentWriters.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QTextCursor>
#include <QTextTable>

#include <cstdio>

using qm::engine::EngineDocument;

namespace {

// Builds count paragraphs, each two copies of a line with non-ASCII characters followed by a bold
// run, so the writer meets both character escaping and format changes.
EngineDocument paragraphs(int count)
{
    EngineDocument document;
    document.text = std::make_unique<QTextDocument>();
    QTextCursor cursor(document.text.get());
    QTextCharFormat bold;
    bold.setFontWeight(QFont::Bold);
    const QString line = QStringLiteral("Grüße aus Zürich – a line of body text with some words in it, ");
    for (int i = 0; i < count; ++i) {
        cursor.insertText(line + line, QTextCharFormat());
        cursor.insertText(QStringLiteral("bold %1").arg(i), bold);
        // Each round ends the paragraph, so the document holds count filled blocks plus a trailing
        // empty one.
        cursor.insertBlock();
    }
    return document;
}

// A single block of megabytes × 1,048,576 'x' characters, so 10 gives 10,485,760 characters in one
// run with no format changes.
EngineDocument oneHugeParagraph(int megabytes)
{
    EngineDocument document;
    document.text = std::make_unique<QTextDocument>();
    QTextCursor(document.text.get()).insertText(QString(megabytes * 1024 * 1024, QLatin1Char('x')));
    return document;
}

EngineDocument nestedTables(int levels)
{
    EngineDocument document;
    document.text = std::make_unique<QTextDocument>();
    QTextCursor cursor(document.text.get());
    // The cursor moves into the new table's first cell each round, so every table nests inside the
    // previous one, levels deep.
    for (int level = 0; level < levels; ++level) {
        QTextTable* table = cursor.insertTable(1, 2);
        table->cellAt(0, 1).firstCursorPosition().insertText(QStringLiteral("side"));
        cursor = table->cellAt(0, 0).firstCursorPosition();
        cursor.insertText(QStringLiteral("level %1").arg(level));
    }
    return document;
}

// One flat table of rows × 4 cells, each holding its own row and column as text.
EngineDocument bigTable(int rows)
{
    EngineDocument document;
    document.text = std::make_unique<QTextDocument>();
    QTextCursor cursor(document.text.get());
    QTextTable* table = cursor.insertTable(rows, 4);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < 4; ++c)
            table->cellAt(r, c).firstCursorPosition().insertText(QStringLiteral("r%1c%2").arg(r).arg(c));
    return document;
}

void measure(const char* what, const EngineDocument& document)
{
    // Only WriteRtf is timed, because the document is built before measure is called.
    QElapsedTimer timer;
    timer.start();
    const QByteArray rtf = qm::engine::WriteRtf(document);
    // characterCount includes the paragraph separator that every QTextDocument holds.
    std::printf("%-34s %9lld characters -> %10lld bytes in %6lld ms\n", what,
                qint64(document.text->characterCount()), qint64(rtf.size()), timer.elapsed());
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    // Each group grows by a factor of four or more, so linear growth shows as times that scale by
    // the same factor.
    measure("paragraphs x 25000", paragraphs(25000));
    measure("paragraphs x 100000", paragraphs(100000));
    measure("paragraphs x 200000", paragraphs(200000));
    measure("one paragraph of 10 MB", oneHugeParagraph(10));
    measure("one paragraph of 40 MB", oneHugeParagraph(40));
    measure("nested tables, 100 levels", nestedTables(100));
    measure("nested tables, 400 levels", nestedTables(400));
    measure("table of 5000 rows", bigTable(5000));
    measure("table of 20000 rows", bigTable(20000));
    return 0;
}
