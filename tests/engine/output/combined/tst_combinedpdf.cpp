// One PDF of many messages, read back by qpdf's JSON, pdftotext and pdfinfo:
// every message from a new page, the contents first with each message's page,
// bookmarks nested in folders, stamps and page labels numbering on from the
// first stamp, and hostile titles staying text.
#include "ReaderTestSupport.h"
#include "TestSupport.h"

#include "engine/output/CombinedPdf.h"

#include <QBuffer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

using namespace qm;
using namespace qm::engine;

namespace {

// Writes one combined PDF of three messages and a line entry with CombinedPdf, then checks it with
// qpdf, pdftotext and pdfinfo. The checks cover page ranges and stamps from the places add()
// returns, the contents page text, the nested bookmarks and the page labels. combine() builds the
// PDF in memory, and each slot writes it to a file before running the tools. REQUIRE_TOOL skips
// the slot when a tool is not found on the PATH.
#define REQUIRE_TOOL(name)                                                                                    \
    if (QStandardPaths::findExecutable(QStringLiteral(name)).isEmpty())                                      \
    QSKIP(name " is not installed (tools/setup.sh installs it)")

// Waits up to 120000 ms, two minutes, and returns only standard output. The exit status and
// standard error are not looked at.
QByteArray runTool(const QString& tool, const QStringList& arguments)
{
    QProcess process;
    process.start(tool, arguments);
    process.waitForFinished(120000);
    return process.readAllStandardOutput();
}

// An HTML message whose length grows with paragraphs. Two fit on one page, while 120 run over
// several, as the page checks expect.
QByteArray message(const QString& subject, int paragraphs)
{
    QByteArray body;
    for (int i = 0; i < paragraphs; ++i)
        body += "<p>Paragraph " + QByteArray::number(i) + " of " + subject.toUtf8() + ", with words enough to fill a line or two of the page.</p>";
    return test::crlf("From: Ann <ann@example.org>\nTo: Bo <bo@example.org>\nSubject: " + subject.toUtf8() +
                      "\nDate: Mon, 1 Jan 2024 10:00:00 +0000\nContent-Type: text/html; charset=utf-8\n\n<html><body>" + body +
                      "</body></html>\n");
}

// The written PDF and the place add() returned for each message, in the order added. The line
// entry has no place.
struct Combined {
    QByteArray pdf;
    std::vector<CombinedPlace> places;
};

// Writes three messages and one line entry into a new CombinedPdf with A4 pages. prefix and
// firstStamp go to the stamp options, and an empty prefix means no stamps.
Combined combine(const QString& prefix, qint64 firstStamp)
{
    Combined c;
    QBuffer buffer(&c.pdf);
    buffer.open(QIODevice::WriteOnly);
    CombinedOptions options;
    options.page = PageSetupForPaper(QPageSize::A4);
    options.title = QStringLiteral("Archive");
    options.stampPrefix = prefix;
    options.firstStamp = firstStamp;
    // Three add() calls and one addLine() make four entries.
    options.expectedEntries = 4;
    CombinedPdf pdf(buffer, options);
    const auto entry = [](const QString& title, const QStringList& folder) {
        CombinedEntry e;
        e.title = title;
        e.folder = folder;
        return e;
    };
    c.places.push_back(pdf.add(test::open(message(QStringLiteral("First short"), 2)), entry(QStringLiteral("First short"), {"Inbox"})));
    c.places.push_back(pdf.add(test::open(message(QStringLiteral("Second long"), 120)),
                               entry(QStringLiteral("Second long"), {"Inbox", "Projects"})));
    // A line entry appears in the contents with its text in place of a page number, and takes no
    // page.
    pdf.addLine(entry(QStringLiteral("A duplicate"), {"Inbox"}), QStringLiteral("duplicate of page 2"));
    // The title mixes markup, parentheses and a backslash, characters that are special in HTML and
    // in PDF strings.
    c.places.push_back(pdf.add(test::open(message(QStringLiteral("Third"), 1)),
                               entry(QStringLiteral("<script>alert(1)</script> (hostile) \\ title"), {"Sent"})));
    DocumentInfo info;
    info.title = QStringLiteral("Archive");
    // finish() completes the PDF in the buffer, and c.pdf is read only after it.
    pdf.finish(info);
    return c;
}

// The text of one page: -f and -l are both set to it, and "-" sends the text to standard output.
// -layout keeps a title and its stamp on one line for the patterns.
QString pageText(const QString& file, int page)
{
    return QString::fromUtf8(runTool(QStringLiteral("pdftotext"), {"-layout", "-f", QString::number(page), "-l", QString::number(page), file, "-"}));
}

} // namespace

class CombinedPdfTest : public QObject {
    Q_OBJECT
private slots:
    void pagesContentsBookmarksStamps()
    {
        REQUIRE_TOOL("qpdf");
        REQUIRE_TOOL("pdftotext");
        const Combined c = combine(QStringLiteral("QM"), 41);
        QTemporaryDir dir;
        // KEEP_PDF names a file in which to keep the PDF for inspection.
        const QString file = qEnvironmentVariableIsSet("KEEP_PDF") ? qEnvironmentVariable("KEEP_PDF") : dir.filePath("combined.pdf");
        test::writeFile(file, c.pdf);
        QVERIFY2(runTool("qpdf", {"--check", file}).contains("No syntax or stream encoding errors"), "qpdf --check");

        // The contents take the first page; each message begins a page of its own after it.
        QCOMPARE(c.places[0].firstPage, 2);
        QCOMPARE(c.places[0].lastPage, 2);
        QCOMPARE(c.places[1].firstPage, 3);
        QVERIFY(c.places[1].lastPage > 3);
        QCOMPARE(c.places[2].firstPage, c.places[1].lastPage + 1);
        // The contents page takes the first stamp, so page n carries 41 + n - 1 and page 2 gets
        // 42.
        QCOMPARE(c.places[0].firstStamp, 42);
        QCOMPARE(c.places[2].lastStamp, 41 + c.places[2].lastPage - 1);
        const int pages = c.places[2].lastPage;

        const QString contents = pageText(file, 1);
        QVERIFY2(contents.contains("Contents") && contents.contains("Archive") && contents.contains("4 messages"), qPrintable(contents));
        QVERIFY2(contents.contains(QRegularExpression("First short\\s+QM000042")), qPrintable(contents));
        QVERIFY2(contents.contains(QRegularExpression("Second long\\s+QM000043")), qPrintable(contents));
        QVERIFY2(contents.contains(QRegularExpression("A duplicate\\s+duplicate of page 2")), qPrintable(contents));
        QVERIFY2(contents.contains("QM000041"), qPrintable(contents)); // its own stamp
        QVERIFY2(pageText(file, 2).contains("Subject: First short") && pageText(file, 2).contains("QM000042"), "first message");
        // arg() with width 6, base 10 and fill 0 pads the number, so a last page of 7 would give
        // QM000047.
        QVERIFY2(pageText(file, pages).contains(QStringLiteral("QM%1").arg(41 + pages - 1, 6, 10, QLatin1Char('0'))), "last stamp");

        // Bookmarks: nested in folders, leading to the messages' first pages;
        // the page labels carry the stamps.
        const QJsonObject json = QJsonDocument::fromJson(runTool("qpdf", {"--json=2", "--json-key=outlines", "--json-key=pagelabels", file})).object();
        const QJsonArray outlines = json.value("outlines").toArray();
        QStringList top;
        for (const QJsonValue& o : outlines)
            top << o.toObject().value("title").toString();
        // The top-level bookmarks are the folders, with Projects nested in Inbox. Page positions
        // count from 1.
        QCOMPARE(top, (QStringList{"Inbox", "Sent"}));
        const QJsonArray inbox = outlines[0].toObject().value("kids").toArray();
        QCOMPARE(inbox[0].toObject().value("title").toString(), QStringLiteral("First short"));
        QCOMPARE(inbox[0].toObject().value("destpageposfrom1").toInt(), 2);
        QCOMPARE(inbox[1].toObject().value("title").toString(), QStringLiteral("Projects"));
        QCOMPARE(inbox[1].toObject().value("kids").toArray()[0].toObject().value("destpageposfrom1").toInt(), 3);
        QCOMPARE(outlines[1].toObject().value("kids").toArray()[0].toObject().value("title").toString(),
                 QStringLiteral("<script>alert(1)</script> (hostile) \\ title"));
        const QJsonArray labels = json.value("pagelabels").toArray();
        QCOMPARE(labels.size(), pages);
        // qpdf writes each JSON v2 string with a u: prefix, so the label prefix comes back as u:QM
        // plus the digits.
        QCOMPARE(labels.last().toObject().value("label").toObject().value("/P").toString(),
                 QStringLiteral("u:QM%1").arg(41 + pages - 1, 6, 10, QLatin1Char('0')));
        // Passes if pdfinfo reports the outline page mode, or if it prints no page mode line at
        // all.
        QVERIFY2(runTool("pdfinfo", {file}).contains("Page mode:      UseOutlines") ||
                     !runTool("pdfinfo", {file}).contains("Page mode"),
                 "page mode");
    }

    // Without stamps the contents give page numbers, and no page is labelled.
    void withoutStamps()
    {
        REQUIRE_TOOL("pdftotext");
        // An empty prefix turns stamps off, so the places carry stamp 0.
        const Combined c = combine({}, 1);
        QCOMPARE(c.places[0].firstStamp, 0);
        QTemporaryDir dir;
        const QString file = dir.filePath("plain.pdf");
        test::writeFile(file, c.pdf);
        const QString contents = pageText(file, 1);
        // The contents line ends in the bare page number.
        QVERIFY2(contents.contains(QRegularExpression("First short\\s+2\\n")), qPrintable(contents));
        QVERIFY(!contents.contains("QM"));
        // Checked in the raw bytes: no page label dictionary is written.
        QVERIFY(!c.pdf.contains("/PageLabels"));
    }
};

QTEST_MAIN(CombinedPdfTest)
#include "tst_combinedpdf.moc"
