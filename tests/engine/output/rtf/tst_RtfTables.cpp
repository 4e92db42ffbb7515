// Tables of the RTF writer: widths, spans, borders, shading and nesting.

#include "RtfTestDocuments.h"
#include "tests/common/DocumentWriters.h"
#include "engine/output/DocumentWalk.h"

#include <QTest>
#include <QTextCursor>
#include <QTextTable>

using namespace qm;
using namespace qm::test;

namespace {
// Text width of an A4 page in twips, 11906 less two margins of 1440, which is 9026; initTestCase
// sets the German locale so pages are A4.
constexpr int A4TextWidth = 11906 - 2 * 1440;
}

class RtfTablesTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany)); }

    void columnWidths_data()
    {
        QTest::addColumn<QString>("html");
        QTest::addColumn<QList<qint64>>("cellx");
        QTest::newRow("fixed table, percentage columns")
            << "<table width=600 cellpadding=0><tr><td width='25%'>a</td><td width='75%'>b</td></tr></table>"
            << QList<qint64>{2250, 9000};
        QTest::newRow("fixed columns")
            << "<table cellpadding=0><tr><td width=100>a</td><td width=200>b</td></tr></table>"
            << QList<qint64>{1500, 4500};
        QTest::newRow("percentage table shared by text")
            << "<table width='50%' cellpadding=0><tr><td>aa</td><td>bb</td></tr></table>"
            << QList<qint64>{A4TextWidth / 4, A4TextWidth / 4 * 2};
        QTest::newRow("too wide is scaled to the page")
            << "<table cellpadding=0><tr><td width=1000>a</td><td width=1000>b</td></tr></table>"
            << QList<qint64>{A4TextWidth / 2, A4TextWidth / 2 * 2};
    }
    void columnWidths()
    {
        QFETCH(QString, html);
        QFETCH(QList<qint64>, cellx);
        const RtfReader rtf = RtfOfHtml(html);
        QVERIFY(rtf.balanced());
        QList<qint64> found = rtf.parameters("cellx");
        QCOMPARE(found.size(), cellx.size());
        for (int i = 0; i < cellx.size(); ++i)
            QVERIFY2(qAbs(found[i] - cellx[i]) <= 2, qPrintable(QStringLiteral("%1 vs %2").arg(found[i]).arg(cellx[i])));
        // Each cell ends with a tab and the row with a newline.
        QVERIFY(rtf.bodyText().endsWith(QStringLiteral("\t\n")));
    }

    void columnAndRowSpans()
    {
        const RtfReader rtf = RtfOfHtml(QStringLiteral(
            "<table width=600 cellpadding=0>"
            "<tr><td width='20%' rowspan=2>tall</td><td width='40%'>b</td><td width='40%'>c</td></tr>"
            "<tr><td colspan=2>wide</td></tr>"
            "<tr><td>x</td><td>y</td><td>z</td></tr></table>"));
        QVERIFY(rtf.balanced());
        // 20% and 40% of 9000 are 1800 and 3600. Every place in a row gets its right edge, so the
        // covered place in the second row still ends at 1800, and the colspan cell goes straight
        // to 9000.
        QCOMPARE(rtf.parameters("cellx"), (QList<qint64>{1800, 5400, 9000, 1800, 9000, 1800, 5400, 9000}));
        // The tall cell opens a vertical merge in the first row and continues it in the second.
        QCOMPARE(rtf.countWord("clvmgf"), 1);
        QCOMPARE(rtf.countWord("clvmrg"), 1);
        QCOMPARE(rtf.countWord("row"), 3);
        // The covered place in the second row reads as an empty cell, leaving only its tab.
        QCOMPARE(rtf.bodyText(), QStringLiteral("\ntall\tb\tc\t\n\twide\t\nx\ty\tz\t\n"));
    }

    void bordersAndPadding()
    {
        const RtfReader framed = RtfOfHtml(QStringLiteral(
            "<table border=2 cellpadding=5><tr><td>a</td><td style='padding-left:8px'>b</td></tr></table>"));
        // One top and one right border for each of the two cells.
        QCOMPARE(framed.countWord("clbrdrt"), 2);
        QCOMPARE(framed.countWord("clbrdrr"), 2);
        // Pixels become twips at 15 each: cellpadding 5 is 75, padding-left 8 is 120, and border 2
        // gives brdrw 30.
        QCOMPARE(framed.parameters("trpaddl"), QList<qint64>{75});
        QCOMPARE(framed.parameters("clpadt"), QList<qint64>{120}); // left padding, as Word reads it
        QVERIFY(framed.parameters("brdrw").contains(30));
        const RtfReader bare = RtfOfHtml(QStringLiteral("<table><tr><td>a</td></tr></table>"));
        // A table without a border attribute writes no cell or row borders.
        QVERIFY(!bare.hasWord("clbrdrt"));
        QVERIFY(!bare.hasWord("trbrdrt"));
    }

    void cellShadingIsWrittenOnce()
    {
        const RtfReader rtf = RtfOfHtml(QStringLiteral(
            "<table><tr><td bgcolor='#ff0000'>red</td><td style='background-color:#0000ff'>blue "
            "<span style='background-color:#00ff00'>green</span></td><td>none</td></tr></table>"));
        QVERIFY(rtf.balanced());
        QCOMPARE(rtf.parameters("clcbpat").size(), 2);
        // Colors are numbered from 1 in order of first use: red, blue, then the green of the span.
        QCOMPARE(rtf.destination("colortbl"),
                 QByteArray("{\\colortbl;\\red255\\green0\\blue0;\\red0\\green0\\blue255;\\red0\\green255\\blue0;}"));
        QCOMPARE(rtf.parameters("clcbpat"), (QList<qint64>{1, 2}));
        QCOMPARE(rtf.parameters("chcbpat"), QList<qint64>{3}); // only the green span
        // The cell shading is not repeated as paragraph shading.
        QVERIFY(!rtf.hasWord("cbpat"));
    }

    void nestedTables()
    {
        const RtfReader rtf = RtfOfHtml(QStringLiteral(
            "<table><tr><td>out1</td><td>before"
            "<table><tr><td>in1</td><td>in2</td></tr><tr><td>in3</td><td>in4</td></tr></table>"
            "after</td></tr></table>"));
        QVERIFY(rtf.balanced());
        // Four inner cells in two inner rows, each inner row with its own nesttableprops and
        // nonesttables group, inside an outer table of one row and two cells.
        QCOMPARE(rtf.countWord("nestcell"), 4);
        QCOMPARE(rtf.countWord("nestrow"), 2);
        QCOMPARE(rtf.groups("nesttableprops").size(), 2);
        QCOMPARE(rtf.groups("nonesttables").size(), 2);
        QCOMPARE(rtf.countWord("row"), 1);
        QCOMPARE(rtf.countWord("cell"), 2);
        // itap 2 marks the paragraphs inside the inner table.
        QVERIFY(rtf.parameters("itap").contains(2));
        const QString text = rtf.bodyText();
        for (const char* part : {"out1", "before", "in1", "in2", "in3", "in4", "after"})
            QVERIFY2(text.contains(QLatin1String(part)), qPrintable(text));
        // The inner table fits into its cell.
        const QList<qint64> cellx = rtf.parameters("cellx");
        QVERIFY(cellx.size() >= 4);
        QVERIFY(*std::max_element(cellx.begin(), cellx.end()) <= A4TextWidth);
    }

    void hundredsOfNestedTables()
    {
        engine::EngineDocument document = DocumentFromHtml(QString());
        QTextCursor cursor(document.text.get());
        // Each level adds a one-row table with the level's text in the first cell and a side text
        // in the second, then moves into the first cell, going far deeper than the writer nests.
        constexpr int Levels = 300;
        for (int level = 0; level < Levels; ++level) {
            QTextTable* table = cursor.insertTable(1, 2);
            table->cellAt(0, 1).firstCursorPosition().insertText(QStringLiteral("side%1").arg(level));
            cursor = table->cellAt(0, 0).firstCursorPosition();
            cursor.insertText(QStringLiteral("level%1 ").arg(level));
        }
        const RtfReader rtf(engine::WriteRtf(document));
        QVERIFY(rtf.balanced());
        const QList<qint64> itap = rtf.parameters("itap");
        // Nesting stops at MaxTableDepth, yet the text of every level still appears, checked at
        // every 37th level and at the last.
        QCOMPARE(*std::max_element(itap.begin(), itap.end()), qint64(engine::MaxTableDepth));
        const QString text = rtf.bodyText();
        for (int level = 0; level < Levels; level += 37)
            QVERIFY(text.contains(QStringLiteral("level%1 ").arg(level)));
        QVERIFY(text.contains(QStringLiteral("level%1 ").arg(Levels - 1)));
        QVERIFY(text.contains(QStringLiteral("side%1").arg(Levels - 1)));
        // Only the outermost table writes a top-level row.
        QCOMPARE(rtf.countWord("row"), 1);
    }
};

QTEST_MAIN(RtfTablesTest)
#include "tst_RtfTables.moc"
