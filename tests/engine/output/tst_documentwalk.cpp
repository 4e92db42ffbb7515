// The walk that the RTF, DOCX and text writers follow, seen by a visitor that
// writes down what it is handed: each cell once however far it spans, the
// places it covers as empty continuations, links as one piece, page breaks on
// the paragraph after, tables too deep for the formats flattened.
#include "engine/output/DocumentWalk.h"

#include <QRegularExpression>
#include <QTest>
#include <QTextDocument>

using namespace qm::engine;
using namespace Qt::StringLiterals;

namespace {

// Records each visitor call as a short string: P for a paragraph, with ! for a page break before
// and #list.level for a list item; runs, pictures and link marks are appended to the latest event,
// so they need a beginParagraph before them.
class Recorder : public DocumentVisitor {
public:
    // When false, beginLink records nothing and declines the link; the walk then hands on the
    // link's runs as plain text and calls no endLink.
    bool takeLinks = true;
    QStringList events;

    void beginParagraph(const Paragraph& p) override
    {
        QString event = u"P"_s;
        if (p.pageBreakBefore)
            event += u"!"_s;
        if (p.item)
            event += u'#' + QString::number(p.item->list) + u'.' + QString::number(p.item->level);
        events << event;
    }
    void run(const Paragraph&, const QTextFragment& fragment, const QTextCharFormat&) override
    {
        events.last() += u'|' + fragment.text();
    }
    void picture(const Paragraph&, const QTextFragment&, const QTextImageFormat& image) override
    {
        events.last() += u"|["_s + image.name() + u']';
    }
    bool beginLink(const Paragraph&, const QString& href) override
    {
        if (takeLinks)
            events.last() += u"|<"_s + href;
        return takeLinks;
    }
    void endLink(const Paragraph&) override { events.last() += u"|>"_s; }
    void beginTable(const Table& table) override { events << u"T"_s + QString::number(table.depth); }
    void endTable(const Table&) override { events << u"/T"_s; }
    // Lists each slot of the row by its cell's column, with c marking a slot covered by a cell
    // that began in an earlier row.
    void beginRow(const Table&, int row, const QList<TableSlot>& rowSlots) override
    {
        QString event = u"R"_s + QString::number(row);
        for (const TableSlot& slot : rowSlots)
            event += u' ' + QString::number(slot.cell.column()) + (slot.continuation ? u"c"_s : QString());
        events << event;
    }
    void beginCell(const Table&, const TableSlot& slot, const TextFlow&) override
    {
        events << (slot.continuation ? u"C-"_s : u"C"_s);
    }
    // /C- marks a cell whose content does not end with a paragraph, such as a continuation slot.
    void endCell(const Table&, const TableSlot&, bool endsWithParagraph) override
    {
        events << (endsWithParagraph ? u"/C"_s : u"/C-"_s);
    }
};

QStringList walked(const QString& html, bool takeLinks = true)
{
    QTextDocument document;
    document.setHtml(html);
    WalkMeasures measures;
    // The width the walk measures tables against, in the same units as the 9000-twip text width
    // used elsewhere.
    measures.textWidth = 9000;
    DocumentWalk walk(document, measures);
    Recorder recorder;
    recorder.takeLinks = takeLinks;
    walk.walk(recorder);
    // A text document keeps an empty paragraph after every table: not what these cases look at.
    recorder.events.removeAll(u"P"_s);
    return recorder.events;
}

} // namespace

class TestDocumentWalk : public QObject {
    Q_OBJECT

private slots:
    void pieces_data()
    {
        QTest::addColumn<QString>("html");
        QTest::addColumn<bool>("takeLinks");
        QTest::addColumn<QStringList>("events");
        QTest::newRow("a cell spanning rows and columns, once")
            << "<table><tr><td rowspan=2 colspan=2>A</td><td>B</td></tr><tr><td>C</td></tr></table>" << true
            << QStringList{"T1", "R0 0 2", "C", "P|A", "/C", "C", "P|B", "/C",
                           "R1 0c 2", "C-", "/C-", "C", "P|C", "/C", "/T"};
        QTest::newRow("a table in a cell is one level deeper, the cell ends with it")
            << "<table><tr><td><table><tr><td>x</td></tr></table></td></tr></table>" << true
            << QStringList{"T1", "R0 0", "C", "T2", "R0 0", "C", "P|x", "/C", "/T", "/C", "/T"};
        QTest::newRow("a link's runs together")
            << "<p>go <a href=\"https://example.org/\">to <b>here</b></a> now</p>" << true
            << QStringList{"P|go |<https://example.org/|to |here|>| now"};
        QTest::newRow("a link the visitor declines is text")
            << "<p>go <a href=\"https://example.org/\">to <b>here</b></a> now</p>" << false
            << QStringList{"P|go |to |here| now"};
        QTest::newRow("a break after a paragraph is a break before the next")
            << "<p style=\"page-break-after: always\">one</p><p>two</p><p style=\"page-break-before: always\">three</p>"
            << true << QStringList{"P|one", "P!|two", "P!|three"};
        QTest::newRow("two pictures of one format, two pictures")
            << "<p><img src=\"a.png\"><img src=\"a.png\"></p>" << true << QStringList{"P|[a.png]|[a.png]"};
        QTest::newRow("lists and their levels")
            << "<ul><li>a<ul><li>b</li></ul></li></ul><ol><li>c</li></ol>" << true
            << QStringList{"P#0.0|a", "P#1.1|b", "P#2.0|c"};
    }
    void pieces()
    {
        QFETCH(QString, html);
        QFETCH(bool, takeLinks);
        QFETCH(QStringList, events);
        QCOMPARE(walked(html, takeLinks), events);
    }

    // Tables deeper than the formats can nest come as the paragraphs of the
    // deepest table they allow; the text of every level stays.
    void tablesPastTheDeepestLevelAreParagraphs()
    {
        QString html = u"<p>core</p>"_s;
        // Wraps MaxTableDepth + 2 tables around the core paragraph: level 1 is outermost, and each
        // cell starts with its level number.
        for (int level = MaxTableDepth + 2; level >= 1; --level)
            html = u"<table><tr><td>"_s + QString::number(level) + html + u"</td></tr></table>"_s;
        const QStringList events = walked(html);
        QCOMPARE(events.count(u"T"_s + QString::number(MaxTableDepth)), 1);
        QCOMPARE(events.count(u"T"_s + QString::number(MaxTableDepth + 1)), 0);
        // Exactly one table begins per level from 1 to MaxTableDepth; the /T events do not match
        // the pattern.
        QCOMPARE(events.filter(QRegularExpression(u"^T\\d+$"_s)).size(), MaxTableDepth);
        for (const QString& text : {u"P|65"_s, u"P|66"_s, u"P|core"_s})
            QVERIFY2(events.contains(text), qPrintable(text));
    }
};

QTEST_MAIN(TestDocumentWalk)
#include "tst_documentwalk.moc"
