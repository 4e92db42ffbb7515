// The formats besides RTF: each one read back by an independent reader where
// one is installed (poppler's pdftotext, pdfinfo and pdfimages; unzip), the HTML
// checked for anything that could run or load, the text compared whole.
#include "ReaderTestSupport.h"
#include "tests/common/DocumentWriters.h"

#include "engine/output/Outputs.h"
#include "engine/document/PageSetup.h"
#include "engine/output/rtf/RtfWriter.h"
#include "support/Failure.h"
#include "tests/common/RtfReader.h"

#include <QBuffer>
#include <QFile>
#include <QFontDatabase>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTimeZone>
#include <QXmlStreamReader>

using namespace qm;
using namespace qm::engine;
using namespace Qt::StringLiterals;

namespace {

// Skips the running test, rather than failing it, when the named program is not on the search
// path. The name must be a string literal because it is pasted into the skip message. QSKIP
// returns from the test function, so nothing after the macro runs.
#define REQUIRE_TOOL(name)                                                                                    \
    if (QStandardPaths::findExecutable(QStringLiteral(name)).isEmpty())                                      \
    QSKIP(name " is not installed (tools/setup.sh installs it)")

// Runs an outside program and returns only its standard output. A failure or timeout is logged as
// a warning but still returns whatever output there was. The assertions that follow then fail on
// empty or partial text and show the tool's error, instead of the helper stopping the test.
QByteArray runTool(const QString& tool, const QStringList& arguments)
{
    QProcess process;
    process.start(tool, arguments);
    // Waits up to two minutes. A program that cannot be started also makes waitForFinished return
    // false, so a missing tool lands in the same warning path.
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        qWarning("%s failed: %s", qPrintable(tool), process.readAllStandardError().constData());
    return process.readAllStandardOutput();
}

// A message with what a writer must carry over: a heading, links (one with
// parentheses, one that runs script), a list, a table, a picture of the message
// and one from the web, an event attribute and a script.
QByteArray richMessage()
{
    QByteArray message = test::crlf(
        "From: Ann Author <ann@example.org>\n"
        "To: Bob <bob@example.org>\n"
        "Subject: =?UTF-8?Q?Quarterly_figures_f=C3=BCr_M=C3=A4rz?=\n"
        "Date: Tue, 05 Mar 2024 10:00:00 +0000\n"
        "MIME-Version: 1.0\n"
        "Content-Type: multipart/related; boundary=\"b1\"\n"
        "\n"
        "--b1\n"
        "Content-Type: text/html; charset=utf-8\n"
        "\n"
        "<html><body>\n"
        "<h1>Quarterly figures</h1>\n"
        "<p>See <a href=\"https://example.org/report(2024)\">the annual report</a> and "
        "<a href=\"javascript:alert(1)\">this trick</a>.</p>\n"
        "<ul><li>Apples</li><li>Pears</li></ul>\n"
        "<table border=\"1\"><tr><td>Region</td><td>Sales</td></tr><tr><td>North</td><td>42</td></tr></table>\n"
        "<p><img src=\"cid:chart@example.org\" alt=\"chart\"> <img src=\"http://example.com/track.png\" "
        "alt=\"remote picture\"></p>\n"
        "<p onclick=\"alert(1)\">Done here<script>alert(2)</script></p>\n"
        "</body></html>\n"
        "--b1\n"
        "Content-Type: image/png\n"
        "Content-ID: <chart@example.org>\n"
        "Content-Transfer-Encoding: base64\n"
        "\n");
    // Attaches the blue 40 by 30 PNG as the body of the image part and closes the multipart. Tests
    // compare the pictures they read back with a fresh test::pngOfSize(40, 30, Qt::blue).
    message += test::pngOfSize(40, 30, Qt::blue).toBase64() + "\r\n--b1--\r\n";
    return message;
}

// Writes the bytes into the shared temporary folder, replacing any earlier file of that name, and
// returns the full path for the command-line readers. A short write aborts the whole test run
// through qFatal, because every later check would read a broken file.
QString writeTo(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

// The text of every element of that name in the XML, in order.
QStringList elementTexts(const QByteArray& xml, const QString& qualifiedName)
{
    QStringList texts;
    QXmlStreamReader reader(xml);
    while (!reader.atEnd()) {
        // readElementText with IncludeChildElements joins the text of all descendants and leaves
        // the reader at the element's end. A same-named element nested inside is therefore folded
        // into its parent's entry, not listed again. For example, a cell holding a table with
        // cells i1 to i4 yields one entry "outi1i2i3i4".
        if (reader.readNext() == QXmlStreamReader::StartElement && reader.qualifiedName() == qualifiedName)
            texts << reader.readElementText(QXmlStreamReader::IncludeChildElements);
    }
    // A parse error ends the loop early; the warning explains why the list is shorter than
    // expected.
    if (reader.hasError())
        qWarning("XML error: %s", qPrintable(reader.errorString()));
    return texts;
}

// The values of one attribute over every element of that name.
QStringList attributeValues(const QByteArray& xml, const QString& element, const QString& attribute)
{
    // An element that lacks the attribute still adds an entry, an empty string, so the list length
    // counts the elements.
    QStringList values;
    QXmlStreamReader reader(xml);
    while (!reader.atEnd()) {
        if (reader.readNext() == QXmlStreamReader::StartElement && reader.qualifiedName() == element)
            values << reader.attributes().value(attribute).toString();
    }
    return values;
}

// Elements of an OpenDocument text out of their place: cells outside rows, rows
// outside tables, list items outside lists, tables inside lists.
QStringList odtStructureProblems(const QByteArray& xml)
{
    // Maps each checked element to the names its immediate parent may have. Elements not in the
    // map are never reported.
    static const QMap<QString, QStringList> parents{
        {QStringLiteral("table:table-cell"), {QStringLiteral("table:table-row")}},
        {QStringLiteral("table:covered-table-cell"), {QStringLiteral("table:table-row")}},
        {QStringLiteral("table:table-row"), {QStringLiteral("table:table"), QStringLiteral("table:table-header-rows")}},
        {QStringLiteral("text:list-item"), {QStringLiteral("text:list")}},
        {QStringLiteral("table:table"), {QStringLiteral("office:text"), QStringLiteral("table:table-cell"),
                                         QStringLiteral("text:list-item")}},
    };
    QStringList problems;
    // Stack of the currently open element names, innermost last, kept in step with the start and
    // end tokens.
    QStringList open;
    QXmlStreamReader reader(xml);
    while (!reader.atEnd()) {
        const auto token = reader.readNext();
        if (token == QXmlStreamReader::StartElement) {
            const QString name = reader.qualifiedName().toString();
            const auto allowed = parents.constFind(name);
            // Only the immediate parent is compared. At the root the stack is empty and value()
            // gives an empty string, so a listed element there is reported as "name in " followed
            // by nothing. For example, a table:table-cell directly inside table:table is reported
            // as "table:table-cell in table:table".
            if (allowed != parents.constEnd() && !allowed->contains(open.value(open.size() - 1)))
                problems << name + QStringLiteral(" in ") + open.value(open.size() - 1);
            // Pushed after the check, so the element is compared against its parent and not
            // against itself.
            open << name;
        } else if (token == QXmlStreamReader::EndElement) {
            open.removeLast();
        }
    }
    if (reader.hasError())
        problems << reader.errorString();
    return problems;
}

// Writes the document as ODT and returns its content.xml, extracted by unzip rather than by the
// writer's own code. The caller must have already required unzip.
QByteArray odtContent(const QTemporaryDir& dir, const EngineDocument& document)
{
    const QString odt = writeTo(dir, QStringLiteral("content.odt"), WriteOdt(document));
    return runTool(QStringLiteral("unzip"), {QStringLiteral("-p"), odt, QStringLiteral("content.xml")});
}

// qpdf finds nothing wrong with the file, when it is installed.
void checkPdf(const QString& pdf)
{
    // Without qpdf the check is silently passed over, so PDF tests still run on machines that lack
    // it.
    if (QStandardPaths::findExecutable(QStringLiteral("qpdf")).isEmpty())
        return;
    QProcess qpdf;
    qpdf.start(QStringLiteral("qpdf"), {QStringLiteral("--check"), pdf});
    QVERIFY(qpdf.waitForFinished(60000));
    const QByteArray out = qpdf.readAllStandardOutput() + qpdf.readAllStandardError();
    // Both a nonzero exit and any warning text count as a failure. The combined output becomes the
    // failure message. The QVERIFY returns only from this helper, but the failure is still
    // recorded against the running test.
    QVERIFY2(qpdf.exitCode() == 0 && !out.contains("WARNING"), out.constData());
}

// Restores the German default locale when a data row's test function ends. The next row then
// starts from the same locale that initTestCase set, even if a check in between failed and
// returned early.
struct LocaleGuard {
    ~LocaleGuard() { QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany)); }
};

} // namespace

// Each test writes the document with one output writer and checks the result. Where possible, an
// outside program reads the file back, so the checks do not depend on the writer's own view of
// what it wrote.
class TestFormats : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    // The rich message opened once in initTestCase and shared read-only by the tests that write it
    // in several formats.
    EngineDocument rich_;

private slots:
    void initTestCase()
    {
        QVERIFY(dir_.isValid());
        // Fixes the default locale so that paper size, which follows the locale's country, is the
        // same on every machine. LocaleGuard restores this value.
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        rich_ = test::open(richMessage());
        QVERIFY(rich_.text);
        // Only the picture carried in the message becomes an image resource; the one from the web
        // is not fetched. Later checks that count exactly one picture per format rely on this.
        QCOMPARE(test::imageNames(*rich_.text).size(), 1);
    }

    void codesAndExtensions_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("extension");
        QTest::newRow("text") << 2 << "txt";
        QTest::newRow("RTF") << 6 << "rtf";
        QTest::newRow("HTML") << 8 << "html";
        QTest::newRow("PDF") << 17 << "pdf";
        QTest::newRow("OpenDocument text") << 23 << "odt";
        QTest::newRow("DOCX") << 16 << "docx";
    }
    // Looks a format up by its numeric code and by its extension. The upper-case name must find
    // the same object, which checks that lookup by name is not case-sensitive for the extension. A
    // code 100 higher must find no format.
    void codesAndExtensions()
    {
        QFETCH(int, code);
        QFETCH(QString, extension);
        const OutputFormat* format = OutputFormatOfCode(code);
        QVERIFY(format);
        QCOMPARE(format->extension, extension);
        // Compares pointers, so both lookups must return the same registered format, not an equal
        // copy.
        QCOMPARE(OutputFormatNamed(extension.toUpper()), format);
        QVERIFY(!OutputFormatOfCode(code + 100));
    }

    // The paper comes from the locale's country unless one is chosen, and RTF and
    // PDF of the same message always have the same page; a picture as wide as
    // the text is as wide as the chosen page's text, whatever the locale.
    void pdfPageFollowsPaper_data()
    {
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<QString>("choice");
        QTest::addColumn<QString>("pageSize"); // as pdfinfo prints it
        // The expected paper width in the RTF, in twips (1440 to the inch). For example, Letter's
        // 8.5 inches give 12240.
        QTest::addColumn<int>("rtfWidth");
        // An empty choice means the paper follows the default locale.
        const QString fromLocale;
        QTest::newRow("Germany: A4") << QLocale(QLocale::German, QLocale::Germany) << fromLocale << "595 x 842" << 11906;
        QTest::newRow("US: Letter") << QLocale(QLocale::English, QLocale::UnitedStates) << fromLocale << "612 x 792" << 12240;
        QTest::newRow("Canada: Letter") << QLocale(QLocale::French, QLocale::Canada) << fromLocale << "612 x 792" << 12240;
        QTest::newRow("Mexico: Letter") << QLocale(QLocale::Spanish, QLocale::Mexico) << fromLocale << "612 x 792" << 12240;
        QTest::newRow("UK: A4") << QLocale(QLocale::English, QLocale::UnitedKingdom) << fromLocale << "595 x 842" << 11906;
        QTest::newRow("A4 chosen in the US") << QLocale(QLocale::English, QLocale::UnitedStates) << "a4"
                                             << "595 x 842" << 11906;
        QTest::newRow("Letter chosen in Germany") << QLocale(QLocale::German, QLocale::Germany)
                                                  << "letter" << "612 x 792" << 12240;
    }
    void pdfPageFollowsPaper()
    {
        REQUIRE_TOOL("pdfinfo");
        QFETCH(QLocale, locale);
        QFETCH(QString, choice);
        QFETCH(QString, pageSize);
        QFETCH(int, rtfWidth);
        // Declared before the locale is changed so that every return path, including a failed
        // QVERIFY, puts the German default back.
        LocaleGuard guard;
        QLocale::setDefault(locale);
        // Dereferenced without a check, so every choice in the data, including the empty one, must
        // name a known page setup.
        const PageSetup page = *PageSetupNamed(choice);
        const EngineDocument document = OpenDocumentFromBytes(richMessage(), page);
        const QString pdf = writeTo(dir_, QStringLiteral("page.pdf"), WritePdf(document));
        const QString info = QString::fromUtf8(runTool(QStringLiteral("pdfinfo"), {pdf}));
        QVERIFY2(info.contains(QRegularExpression(QStringLiteral("Page size: +%1 pts").arg(pageSize))), qPrintable(info));
        // The RTF of the same document must state the same paper width that the PDF page has.
        QCOMPARE(test::RtfReader(WriteRtf(document)).parameters("paperw"), QList<qint64>{rtfWidth});

        // A second message whose only picture is set to the full text width. It is opened with the
        // same page setup, so its layout width must follow the chosen paper.
        const EngineDocument wide = OpenDocumentFromBytes(
            "Content-Type: multipart/related; boundary=r\r\n\r\n--r\r\nContent-Type: text/html\r\n\r\n"
            "<p><img src=\"cid:pic\" style=\"width:100%\"></p>\r\n--r\r\nContent-Type: image/png\r\n"
            "Content-ID: <pic>\r\nContent-Transfer-Encoding: base64\r\n\r\n" +
                test::pngOfSize(40, 30, Qt::blue).toBase64() + "\r\n--r--\r\n",
            page);
        double width = 0;
        // Walks every fragment of every block and keeps the width of the last image found; this
        // document has only one.
        for (QTextBlock b = wide.text->begin(); b.isValid(); b = b.next())
            for (auto it = b.begin(); !it.atEnd(); ++it)
                if (it.fragment().charFormat().isImageFormat())
                    width = it.fragment().charFormat().toImageFormat().width();
        // Converts the paper width less one inch of margin on each side into pixels at 96 per
        // inch, which is 15 twips per pixel. A4 gives (11906 − 2880) / 15 ≈ 601.7, rounded to 602;
        // Letter gives (12240 − 2880) / 15 = 624.
        QCOMPARE(qRound(width), qRound((rtfWidth - 2 * 1440) / 15.0));
    }

    void pdfHoldsTextLinksPictureAndInformation()
    {
        REQUIRE_TOOL("pdftotext");
        REQUIRE_TOOL("pdfinfo");
        REQUIRE_TOOL("pdfimages");
        const QByteArray bytes = WritePdf(rich_);
        QVERIFY(bytes.startsWith("%PDF-"));
        const QString pdf = writeTo(dir_, QStringLiteral("rich.pdf"), bytes);

        const QString text = QString::fromUtf8(runTool(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")}));
        // Each piece of text must survive into the PDF. This covers the decoded subject, the
        // header block, the table cells, the list items, the alternative text standing in for the
        // web picture, and the paragraph whose script and event were dropped.
        for (const char* expected : {"From: Ann Author", "Subject: Quarterly figures für März", "Quarterly figures",
                                     "the annual report", "Apples", "Pears", "Region", "Sales", "North", "42",
                                     "remote picture", "Done here"})
            QVERIFY2(text.contains(QString::fromUtf8(expected)), qPrintable(expected + (": " + text)));
        // No script text from the message's script element or its event attribute reaches the page
        // text.
        QVERIFY(!text.contains(QStringLiteral("alert")));

        // The link is an annotation with its address, parentheses encoded; the
        // one that would run script is plain text.
        QVERIFY2(bytes.contains("/URI (https://example.org/report%282024%29)"), "no link annotation");
        // The number of URI actions must equal the number of actions for that one address, so no
        // other link, including the script one, became an annotation.
        QCOMPARE(bytes.count("/URI ("), bytes.count("/URI (https://example.org/report%282024%29)"));
        QVERIFY(!bytes.contains("javascript"));

        // The picture once, at its size: 40 x 30 pixels shown at 96 per inch.
        const QStringList images = QString::fromUtf8(runTool(QStringLiteral("pdfimages"), {QStringLiteral("-list"), pdf}))
                                       .split(u'\n', Qt::SkipEmptyParts)
                                       .mid(2);
        QCOMPARE(images.size(), 1);
        const QStringList columns = images[0].simplified().split(u' ');
        // In pdfimages -list output, columns 3 and 4 are the width and height in pixels, and
        // columns 12 and 13 are the horizontal and vertical resolution. A 40 pixel picture drawn
        // 40/96 inch wide reads as 96.
        QCOMPARE(columns.value(3), QStringLiteral("40"));
        QCOMPARE(columns.value(4), QStringLiteral("30"));
        QCOMPARE(columns.value(12), QStringLiteral("96"));
        QCOMPARE(columns.value(13), QStringLiteral("96"));

        const QString info = QString::fromUtf8(runTool(QStringLiteral("pdfinfo"), {pdf}));
        QVERIFY2(info.contains(QRegularExpression(QStringLiteral("Title: +Quarterly figures für März\n"))), qPrintable(info));
        // pdfinfo pads labels to a fixed column, so the spaces after "Creator:" are part of the
        // expected text.
        QVERIFY(info.contains(QStringLiteral("Creator:         Quillmere")));
        QVERIFY2(info.contains(QStringLiteral("Author:          Ann Author <ann@example.org>\n")), qPrintable(info));
        const QString meta = QString::fromUtf8(runTool(QStringLiteral("pdfinfo"), {QStringLiteral("-meta"), pdf}));
        // The XMP metadata escapes the angle brackets of the address, while the information
        // dictionary shows them as they are.
        QVERIFY2(meta.contains(QStringLiteral("<dc:creator><rdf:Seq><rdf:li>Ann Author &lt;ann@example.org&gt;")),
                 qPrintable(meta));
        QVERIFY(meta.contains(QStringLiteral("<dc:title><rdf:Alt><rdf:li xml:lang='x-default'>Quarterly figures für März<")));
        // Only the date and time up to the seconds are checked; the zone suffix pdfinfo prints
        // after them is left open.
        QVERIFY(meta.contains(QStringLiteral("<xmp:CreateDate>2024-03-05T10:00:00")));
    }

    // Title and author in the document information dictionary, which most
    // tools read, as they are in the metadata stream; the file stays valid.
    void pdfInformationDictionary_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("author");
        QTest::newRow("plain") << "Minutes" << "Ann <ann@example.org>";
        // Parentheses, backslash, angle bracket, percent and slash all have meaning in PDF string
        // and name syntax. They must come back out exactly as they went in.
        QTest::newRow("PDF's own delimiters")
            << "(unbalanced \\ ) > % /Name" << "Bob (work) <b@example.org>";
        QTest::newRow("beyond Latin-1") << QStringLiteral("Grüße \u4f60\u597d \U0001F600") << QStringLiteral("Zoë \u0416");
        // An empty author must give an empty Author field, whether the entry is written empty or
        // left out: the regex then captures nothing.
        QTest::newRow("no author") << "Only a title" << "";
        QTest::newRow("neither") << "" << "";
    }
    void pdfInformationDictionary()
    {
        REQUIRE_TOOL("pdfinfo");
        QFETCH(QString, title);
        QFETCH(QString, author);
        EngineDocument document;
        // A document built directly, with no message, so the information fields come only from the
        // values set here.
        document.text = std::make_unique<QTextDocument>(QStringLiteral("Body text"));
        document.info.title = title;
        document.info.author = author;
        // QTimeZone(3600) is one hour east of UTC, which pdfinfo -isodates prints as the "+01"
        // suffix checked below.
        document.info.created = QDateTime(QDate(2024, 3, 5), QTime(10, 0), QTimeZone(3600));
        const QString pdf = writeTo(dir_, QStringLiteral("info.pdf"), WritePdf(document));
        const QString info = QString::fromUtf8(runTool(QStringLiteral("pdfinfo"), {QStringLiteral("-isodates"), pdf}));
        // Captures the rest of the line after "Name:" and its padding spaces. MultilineOption
        // makes ^ and $ match at each line. A field that is absent yields an empty string.
        const auto field = [&](const QString& name) {
            return QRegularExpression(u"^"_s + name + u": +(.*)$"_s, QRegularExpression::MultilineOption)
                .match(info)
                .captured(1);
        };
        QCOMPARE(field(u"Title"_s), title);
        QCOMPARE(field(u"Author"_s), author);
        QCOMPARE(field(u"Creator"_s), u"Quillmere"_s);
        QCOMPARE(field(u"CreationDate"_s), u"2024-03-05T10:00:00+01"_s);
        QCOMPARE(field(u"Pages"_s), u"1"_s);
        checkPdf(pdf);
        // Runs pdftotext without a REQUIRE_TOOL of its own, so a missing pdftotext shows up as a
        // failed comparison here instead of a skip.
        const QString text = QString::fromUtf8(runTool(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")}));
        QVERIFY2(text.contains(u"Body text"_s), qPrintable(text));
    }

    // Text in every script comes back out of the PDF as it went in: glyphs
    // found through the font's map, shaped runs, fonts standing in for missing
    // characters; every font embedded, the file valid.
    void pdfTextOfManyScripts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("Latin with ligature letters") << QStringLiteral("café naïve office fluffy Straße");
        QTest::newRow("Greek and Cyrillic") << QStringLiteral("Καλημέρα Привет");
        QTest::newRow("Arabic, joined and right to left") << QStringLiteral("مرحبا بالعالم");
        QTest::newRow("Hebrew") << QStringLiteral("שלום עולם");
        QTest::newRow("combining marks") << QStringLiteral("e\u0301 a\u0308 n\u0303");
        QTest::newRow("CJK from a standing-in font") << QStringLiteral("你好世界");
    }
    void pdfTextOfManyScripts()
    {
        REQUIRE_TOOL("pdftotext");
        REQUIRE_TOOL("pdffonts");
        QFETCH(QString, text);
        // The sample sits between two plain Latin words, so the checks can tell whether the text
        // around a run of another script survives.
        const EngineDocument document = test::open(
            test::crlf("From: a@example.org\nSubject: scripts\nContent-Type: text/html; charset=utf-8\n\n") +
            "<p>before " + text.toUtf8() + " after</p>");
        const QString pdf = writeTo(dir_, QStringLiteral("scripts.pdf"), WritePdf(document));
        QString out = QString::fromUtf8(runTool(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")}));
        // Shaped Arabic reads as its presentation forms, right-to-left runs
        // come with direction marks.
        out = out.normalized(QString::NormalizationForm_KC);
        // Strips the left-to-right and right-to-left marks and the embedding and override controls
        // U+202A to U+202E, which pdftotext adds around right-to-left runs.
        out.remove(QRegularExpression(QStringLiteral("[\u200e\u200f\u202a-\u202e]")));
        QVERIFY2(out.contains(text.normalized(QString::NormalizationForm_KC)), qPrintable(out));
        QVERIFY(out.contains(u"before"_s) && out.contains(u"after"_s));
        // mid(2) drops the header line and the dashes line of pdffonts, leaving one line per font.
        const QStringList fonts = QString::fromUtf8(runTool(QStringLiteral("pdffonts"), {pdf})).split(u'\n', Qt::SkipEmptyParts).mid(2);
        QVERIFY(!fonts.isEmpty());
        for (const QString& font : fonts)
            QVERIFY2(font.contains(QRegularExpression(QStringLiteral("CID TrueType +Identity-H +yes +yes +yes"))), qPrintable(font));
        checkPdf(pdf);
    }

    // Text in a font the writer cannot embed (outlines in CFF, as the common
    // CJK fonts have them) is drawn as outlines on its own line, and is still
    // found by search and copied.
    void pdfTextInAFontNotEmbedded()
    {
        REQUIRE_TOOL("pdftotext");
        REQUIRE_TOOL("pdftoppm");
        // The fixture path is built from an environment variable that the test runner must set;
        // without it the path is relative and the font fails to load below.
        const QString font = qEnvironmentVariable("QUILL_SOURCE_DIR") + u"/tests/engine/output/formats/fixtures/quill-cff-test.otf"_s;
        // addApplicationFont returns −1 when the file cannot be loaded; any other value is the
        // font id.
        QVERIFY2(QFontDatabase::addApplicationFont(font) >= 0, qPrintable(font));
        const EngineDocument document = test::open(
            test::crlf("From: a@example.org\nSubject: outlines\nContent-Type: text/html; charset=utf-8\n\n") +
            u"<p>before <span style=\"font-family:'Quill CFF Test'\">你好世界</span> after</p>"_s.toUtf8());
        const QString pdf = writeTo(dir_, QStringLiteral("outlines.pdf"), WritePdf(document));
        checkPdf(pdf);
        const QString text = QString::fromUtf8(runTool(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")}));
        // The four characters drawn as outlines must still come back as text, in their place
        // between the two words.
        QVERIFY2(text.contains(u"before 你好世界 after"_s), qPrintable(text));

        // The squares of the four characters stand between the words before
        // and after them, within the height of those words' line.
        QMap<QString, QRectF> words;
        // pdftotext -bbox writes an XHTML page with one word element per word, carrying its box in
        // points from the page's top left. Only page 1 is read.
        QXmlStreamReader reader(runTool(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), QStringLiteral("-f"), QStringLiteral("1"),
                                                                      QStringLiteral("-l"), QStringLiteral("1"), pdf, QStringLiteral("-")}));
        while (!reader.atEnd())
            if (reader.readNext() == QXmlStreamReader::StartElement && reader.name() == u"word") {
                const auto a = reader.attributes();
                const QRectF box(QPointF(a.value(u"xMin"_s).toDouble(), a.value(u"yMin"_s).toDouble()),
                                 QPointF(a.value(u"xMax"_s).toDouble(), a.value(u"yMax"_s).toDouble()));
                // Keyed by the word's text; a later word with the same text replaces the earlier
                // box.
                words.insert(reader.readElementText(), box);
            }
        QVERIFY(words.contains(u"before"_s) && words.contains(u"after"_s));
        const QRectF before = words.value(u"before"_s);
        const QRectF after = words.value(u"after"_s);
        // "after" has one letter fewer than "before" in the same font, so its box should be
        // narrower. A wider box means the text after the outlines was scaled.
        QVERIFY2(after.width() < before.width(), "the text after the outlines is drawn stretched");
        // Renders page 1 at 72 per inch, so one pixel equals one PDF point and the word boxes from
        // -bbox can be used directly as pixel coordinates.
        runTool(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("72"), QStringLiteral("-f"), QStringLiteral("1"),
                                            QStringLiteral("-l"), QStringLiteral("1"), QStringLiteral("-png"), QStringLiteral("-singlefile"),
                                            pdf, dir_.filePath(QStringLiteral("outlines"))});
        // With -singlefile, pdftoppm writes the given prefix plus ".png" and no page number.
        const QImage page(dir_.filePath(QStringLiteral("outlines.png")));
        QVERIFY(!page.isNull());
        // Looked for from a line above the words to two below them.
        int top = page.height(), bottom = -1;
        const int from = std::max(0, int(before.top() - before.height()));
        // Clamped to the image, so a line near the bottom of the page cannot index past the last
        // row.
        const int to = std::min(page.height(), int(before.bottom() + 2 * before.height()));
        // Scans the columns strictly between the two words, leaving a pixel or two of margin so
        // that the words' own ink is not counted. Any pixel with a gray value under 128 counts as
        // ink.
        for (int x = int(before.right()) + 2; x < int(after.left()) - 1; ++x)
            for (int y = from; y < to; ++y)
                if (qGray(page.pixel(x, y)) < 128) {
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                }
        QVERIFY2(bottom >= 0, "nothing drawn between the words");
        // All ink found must lie within the line of "before", with one pixel of tolerance at top
        // and bottom. Outlines drawn on a line of their own would fall outside it.
        QVERIFY2(top >= before.top() - 1 && bottom <= before.bottom() + 1,
                 qPrintable(u"ink from %1 to %2, the line from %3 to %4"_s.arg(top).arg(bottom).arg(before.top()).arg(before.bottom())));
    }

    // A link's area covers its words, in a paragraph, in a table cell and on
    // a later page.
    void pdfLinksCoverTheirWords()
    {
        REQUIRE_TOOL("pdftotext");
        QByteArray html = "<p>See <a href=\"https://example.org/first\">firstlink</a> here.</p>"
                          "<table border=\"1\"><tr><td>cell <a href=\"https://example.org/cell\">celllink</a></td></tr></table>";
        // Eighty filler paragraphs push the last link past the first page; the test later requires
        // at least two pages.
        for (int i = 0; i < 80; ++i)
            html += "<p>Filler paragraph " + QByteArray::number(i) + "</p>";
        html += "<p>At last <a href=\"https://example.org/late\">latelink</a> now.</p>";
        const EngineDocument document =
            test::open(test::crlf("From: a@example.org\nSubject: links\nContent-Type: text/html\n\n") + html);
        const QByteArray bytes = WritePdf(document);
        const QString pdf = writeTo(dir_, QStringLiteral("links.pdf"), bytes);
        checkPdf(pdf);
        // Link areas from the file (its annotations are plain objects), in
        // page space with y up, and the page each is on.
        struct Area {
            QRectF rect;
            QString uri;
        };
        QList<Area> areas;
        // Reads link rectangles straight from the PDF bytes. The lazy match takes the first /URI
        // after each /Rect. '.' does not cross line ends, so rectangle and address must be written
        // on one line. Addresses are matched up to the first ')'.
        const QRegularExpression annotation(QStringLiteral("/Rect \\[([-\\d.]+) ([-\\d.]+) ([-\\d.]+) ([-\\d.]+)\\].*?/URI \\(([^)]*)\\)"));
        // fromLatin1 maps each byte to one character, so binary streams in the file cannot break
        // the conversion.
        for (const auto& m : annotation.globalMatch(QString::fromLatin1(bytes)))
            areas.append({QRectF(QPointF(m.captured(1).toDouble(), m.captured(2).toDouble()),
                                 QPointF(m.captured(3).toDouble(), m.captured(4).toDouble())),
                          m.captured(5)});
        // Exactly the three links in the HTML must have areas, one each.
        QCOMPARE(areas.size(), 3);
        // Word boxes from pdftotext, y down from the top of each page.
        const QByteArray layout = runTool(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdf, QStringLiteral("-")});
        QXmlStreamReader reader(layout);
        double pageHeight = 0;
        int page = 0;
        // Word boxes are turned to the PDF's own space so they can be compared with the link
        // rectangles. For example, on a page 842 high, a word with yMin 100 and yMax 112 gets
        // centre y = 842 − 106 = 736.
        QMap<QString, QPair<int, QPointF>> words; // the centre of each word, y up, and its page
        while (!reader.atEnd()) {
            if (reader.readNext() != QXmlStreamReader::StartElement)
                continue;
            if (reader.name() == u"page") {
                ++page;
                // Each page element sets the height used to flip the y of the words that follow
                // it.
                pageHeight = reader.attributes().value(QStringLiteral("height")).toDouble();
            } else if (reader.name() == u"word") {
                const auto a = reader.attributes();
                const QPointF centre((a.value(QStringLiteral("xMin")).toDouble() + a.value(QStringLiteral("xMax")).toDouble()) / 2,
                                     pageHeight - (a.value(QStringLiteral("yMin")).toDouble() + a.value(QStringLiteral("yMax")).toDouble()) / 2);
                words.insert(reader.readElementText(), {page, centre});
            }
        }
        QVERIFY(page >= 2);
        for (const auto& [word, uri] : {std::pair{u"firstlink"_s, u"https://example.org/first"_s},
                                        std::pair{u"celllink"_s, u"https://example.org/cell"_s},
                                        std::pair{u"latelink"_s, u"https://example.org/late"_s}}) {
            QVERIFY2(words.contains(word), qPrintable(word));
            // Takes the first area with that address, which is the only one, given the count of
            // three checked above.
            const auto found = std::find_if(areas.begin(), areas.end(), [&](const Area& a) { return a.uri == uri; });
            QVERIFY(found != areas.end());
            // normalized() makes the rectangle valid even if its corners were written in the other
            // order, so contains() works either way.
            QVERIFY2(found->rect.normalized().contains(words.value(word).second),
                     qPrintable(word + u" not in its link's area"_s));
        }
        // The last link is on the last page: its annotation belongs to that page.
        const qsizetype lastPage = bytes.lastIndexOf("/Type /Page ");
        // The late link's address must appear before the last page object in the file.
        QVERIFY(bytes.indexOf("https://example.org/late") < lastPage);
        // pdftotext must also find the link's word on the final page, so the link and its word are
        // on the same page.
        QVERIFY(words.value(u"latelink"_s).first == page);
    }

    // Pictures: a JPEG of the message goes into the file as it is; a picture
    // with transparency keeps it; each picture is in the file once however
    // often it shows.
    void pdfPicturesAsTheyAre()
    {
        REQUIRE_TOOL("pdfimages");
        QImage photo(64, 48, QImage::Format_RGB32);
        photo.fill(QColor(200, 120, 40));
        QByteArray jpeg;
        {
            QBuffer buffer(&jpeg);
            buffer.open(QIODevice::WriteOnly);
            QVERIFY(photo.save(&buffer, "JPEG", 80));
        }
        QImage clear(20, 20, QImage::Format_ARGB32);
        clear.fill(Qt::transparent);
        // One opaque red pixel on a transparent ground, so the picture has real transparency and
        // needs a mask in the PDF.
        clear.setPixelColor(5, 5, Qt::red);
        QByteArray png;
        {
            QBuffer buffer(&png);
            buffer.open(QIODevice::WriteOnly);
            QVERIFY(clear.save(&buffer, "PNG"));
        }
        // The JPEG is referenced twice and the PNG once.
        const EngineDocument document = test::open(
            test::crlf("From: a@example.org\nSubject: pictures\nContent-Type: multipart/related; boundary=\"b\"\n\n"
                       "--b\nContent-Type: text/html\n\n<p><img src=\"cid:photo\"> <img src=\"cid:clear\"> "
                       "<img src=\"cid:photo\"></p>\n--b\nContent-Type: image/jpeg\nContent-ID: <photo>\n"
                       "Content-Transfer-Encoding: base64\n\n") + jpeg.toBase64() +
            test::crlf("\n--b\nContent-Type: image/png\nContent-ID: <clear>\nContent-Transfer-Encoding: base64\n\n") +
            png.toBase64() + "\r\n--b--\r\n");
        const QByteArray bytes = WritePdf(document);
        // The JPEG's bytes must appear unchanged in the PDF, and only once, even though the
        // picture is shown twice.
        QVERIFY(bytes.contains(jpeg));
        QCOMPARE(bytes.count(jpeg), 1);
        const QString pdf = writeTo(dir_, QStringLiteral("pictures.pdf"), bytes);
        checkPdf(pdf);
        // mid(2) drops pdfimages' two header lines, leaving one line per image drawn, in drawing
        // order.
        const QStringList images = QString::fromUtf8(runTool(QStringLiteral("pdfimages"), {QStringLiteral("-list"), pdf}))
                                       .split(u'\n', Qt::SkipEmptyParts)
                                       .mid(2);
        QStringList kinds;
        for (const QString& line : images) {
            const QStringList columns = line.simplified().split(u' ');
            // Builds "type widthxheight encoding" from columns 2, 3, 4 and 8 of pdfimages -list.
            // pdfimages calls a JPEG stream "jpeg" and a Flate-compressed one "image".
            kinds << columns.value(2) + u' ' + columns.value(3) + u'x' + columns.value(4) + u' ' + columns.value(8);
        }
        // The photo shows twice from one image; the clear picture and its mask.
        QCOMPARE(kinds, (QStringList{u"image 64x48 jpeg"_s, u"image 20x20 image"_s, u"smask 20x20 image"_s,
                                     u"image 64x48 jpeg"_s}));
    }

    // A long message goes on over pages; no line is lost at a page break, nor
    // where a paragraph longer than a few pages is laid out in pieces.
    void pdfLongMessageFillsPages_data()
    {
        QTest::addColumn<QByteArray>("open");
        QTest::addColumn<QByteArray>("close");
        QTest::addColumn<int>("count");
        QTest::newRow("many paragraphs") << QByteArray("<p>") << QByteArray("</p>") << 150;
        // An empty open string with a space as close makes one paragraph of 1500 sentences. The
        // test body then opens the single paragraph itself.
        QTest::newRow("one paragraph of many pages") << QByteArray() << QByteArray(" ") << 1500;
    }
    void pdfLongMessageFillsPages()
    {
        REQUIRE_TOOL("pdftotext");
        QFETCH(QByteArray, open);
        QFETCH(QByteArray, close);
        QFETCH(int, count);
        QByteArray html = "<html><body>";
        // For the single-paragraph row, the one <p> is opened here and never closed, and the
        // parser is left to end it.
        if (open.isEmpty())
            html += "<p>";
        for (int i = 1; i <= count; ++i)
            html += open + "Paragraph number " + QByteArray::number(i) + " of the long message." + close;
        html += "</body></html>";
        const EngineDocument document = test::open(
            test::crlf("From: a@example.org\nSubject: long\nContent-Type: text/html\n\n") + html);
        const QString pdf = writeTo(dir_, QStringLiteral("long.pdf"), WritePdf(document));
        const QString info = QString::fromUtf8(runTool(QStringLiteral("pdfinfo"), {pdf}));
        // A document shorter than three pages would not test either kind of page break, so the
        // page count is checked first.
        const int pages = QRegularExpression(QStringLiteral("Pages: +(\\d+)")).match(info).captured(1).toInt();
        QVERIFY2(pages >= 3, qPrintable(info));
        const QString text = QString::fromUtf8(runTool(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")}));
        // pdftotext ends each page with a form feed, so the count of form feeds must equal the
        // page count.
        QCOMPARE(text.count(u'\f'), pages);
        // Collapsing all whitespace to single spaces lets a sentence that was broken across lines
        // or pages still match as one string.
        const QString words = text.simplified();
        qsizetype from = 0;
        for (int i = 1; i <= count; ++i) {
            // Each sentence must be found after the previous one, so the order must hold and none
            // may be missing. The search text includes " of the long message.", so sentence 1
            // cannot match inside sentence 10.
            const qsizetype at = words.indexOf(QStringLiteral("Paragraph number %1 of the long message.").arg(i), from);
            QVERIFY2(at >= 0, qPrintable(QString::number(i)));
            from = at + 1;
        }
        // The total count catches a line repeated at a page break, which the ordered search alone
        // would not catch.
        QCOMPARE(words.count(QStringLiteral("Paragraph number")), count);
    }

    void odtHoldsTablesListsPicturesAndLinks()
    {
        REQUIRE_TOOL("unzip");
        const QByteArray bytes = WriteOdt(rich_);
        // An ODT is a zip archive, and these four bytes begin a zip local file header.
        QVERIFY(bytes.startsWith("PK\x03\x04"));
        const QString odt = writeTo(dir_, QStringLiteral("rich.odt"), bytes);
        const QByteArray mimetype = runTool(QStringLiteral("unzip"), {QStringLiteral("-p"), odt, QStringLiteral("mimetype")});
        // The mimetype entry must hold exactly the ODT media type, with no line end.
        QCOMPARE(mimetype, QByteArray("application/vnd.oasis.opendocument.text"));
        const QByteArray content = runTool(QStringLiteral("unzip"), {QStringLiteral("-p"), odt, QStringLiteral("content.xml")});

        // An empty list means every cell, row, list item and table has an allowed immediate
        // parent.
        QCOMPARE(odtStructureProblems(content), QStringList());
        // Takes the list by value and simplifies each entry, so line breaks and indentation from
        // the XML do not enter the comparison.
        const auto simplified = [](QStringList texts) {
            for (QString& text : texts)
                text = text.simplified();
            return texts;
        };
        QCOMPARE(simplified(elementTexts(content, QStringLiteral("table:table-cell"))),
                 (QStringList{"Region", "Sales", "North", "42"}));
        QCOMPARE(simplified(elementTexts(content, QStringLiteral("text:list-item"))), (QStringList{"Apples", "Pears"}));
        const QStringList links = attributeValues(content, QStringLiteral("text:a"), QStringLiteral("xlink:href"));
        // Only the web link remains, with its parentheses percent-encoded; the script link has no
        // href.
        QCOMPARE(links, QStringList{"https://example.org/report%282024%29"});
        const QStringList pictures = attributeValues(content, QStringLiteral("draw:image"), QStringLiteral("xlink:href"));
        QCOMPARE(pictures.size(), 1);
        // The picture is stored inside the archive under Pictures/, and it must be the unchanged
        // PNG from the message.
        QVERIFY(pictures[0].startsWith(QStringLiteral("Pictures/")));
        const QByteArray picture = runTool(QStringLiteral("unzip"), {QStringLiteral("-p"), odt, pictures[0]});
        QCOMPARE(picture, test::pngOfSize(40, 30, Qt::blue));
        // office:text holds the whole body, so its flattened text is searched for the header block
        // and the paragraphs.
        const QString text = elementTexts(content, QStringLiteral("office:text")).join(u'\n');
        for (const char* expected : {"Subject: Quarterly figures für März", "the annual report", "remote picture", "Done here"})
            QVERIFY2(text.contains(QString::fromUtf8(expected)), expected);
        QVERIFY(!content.contains("javascript"));
        // Neither the script scheme nor the host of the web picture may appear anywhere in
        // content.xml.
        QVERIFY(!content.contains("example.com"));
    }

    // Lists next to tables, where Qt's writer on its own would put the table into
    // the list and break its cells apart.
    void odtListsNextToTables_data()
    {
        QTest::addColumn<QByteArray>("html");
        QTest::addColumn<QStringList>("cells");
        QTest::addColumn<QStringList>("items");
        QTest::newRow("list before a table") << QByteArray("<ul><li>x</li></ul><table><tr><td>a</td><td>b</td></tr></table>")
                                             << QStringList{"a", "b"} << QStringList{"x"};
        QTest::newRow("list ending a cell") << QByteArray("<table><tr><td>a<ol><li>x</li><li>y</li></ol></td><td>b</td></tr>"
                                                          "<tr><td>c</td><td>d<ul><li>z</li></ul></td></tr></table><p>after</p>")
                                            << QStringList{"a1.x2.y", "b", "c", "d\u2022z"} << QStringList{};
        QTest::newRow("nested list before a table") << QByteArray("<ul><li>x<ul><li>y</li></ul></li></ul><table><tr><td>a</td></tr></table>")
                                                    << QStringList{"a"} << QStringList{"x", "y"};
        QTest::newRow("table in a cell") << QByteArray("<table><tr><td>out<table><tr><td>i1</td><td>i2</td></tr>"
                                                       "<tr><td>i3</td><td>i4</td></tr></table></td><td>b</td></tr></table>")
                                         << QStringList{"outi1i2i3i4", "b"} << QStringList{};
        QTest::newRow("paragraphs and a picture in a cell") << QByteArray("<table><tr><td><p>p1</p><p>p2 <b>bold</b></p></td><td>b</td></tr></table>")
                                                            << QStringList{"p1p2bold", "b"} << QStringList{};
        QTest::newRow("list ending the message") << QByteArray("<table><tr><td>a</td></tr></table><ul><li>x</li></ul>")
                                                 << QStringList{"a"} << QStringList{"x"};
    }
    void odtListsNextToTables()
    {
        REQUIRE_TOOL("unzip");
        QFETCH(QByteArray, html);
        QFETCH(QStringList, cells);
        QFETCH(QStringList, items);
        const EngineDocument document =
            test::open(test::crlf("From: a@example.org\nSubject: lists\nContent-Type: text/html\n\n<html><body>") + html +
                       "</body></html>\r\n");
        // Uses odtContent, which goes through the same writer and unzip path as the full ODT test.
        const QByteArray content = odtContent(dir_, document);
        QCOMPARE(odtStructureProblems(content), QStringList());
        QStringList cellTexts;
        for (const QString& text : elementTexts(content, QStringLiteral("table:table-cell")))
            cellTexts << QString(text).remove(QRegularExpression(QStringLiteral("\\s")));
        QCOMPARE(cellTexts, cells);
        QStringList itemTexts;
        for (const QString& text : elementTexts(content, QStringLiteral("text:list-item")))
            itemTexts << QString(text).remove(QRegularExpression(QStringLiteral("\\s")));
        // QVERIFY2 instead of QCOMPARE, so the failure message shows the items found, joined by
        // '|'.
        QVERIFY2(itemTexts == items, qPrintable(itemTexts.join(u'|')));
    }

    void htmlIsSelfContainedAndSafe()
    {
        const QString html = QString::fromUtf8(WriteHtml(rich_));
        QVERIFY(html.startsWith(QStringLiteral("<!DOCTYPE html>")));
        QVERIFY(html.contains(QStringLiteral("<meta charset=\"utf-8\" />")));
        QVERIFY(html.contains(QStringLiteral("<title>Quarterly figures für März</title>")));
        // A script element in any case is counted as a failure.
        QVERIFY(!html.contains(QStringLiteral("<script"), Qt::CaseInsensitive));
        // Matches an attribute such as onclick or onMouseOver preceded by whitespace, in any case,
        // with optional spaces before '='.
        QVERIFY(!html.contains(QRegularExpression(QStringLiteral("\\son[a-z]+\\s*="), QRegularExpression::CaseInsensitiveOption)));
        // Matches src or background values that start with http:, https: or "//", which would make
        // a browser load something from the network.
        QVERIFY(!html.contains(QRegularExpression(QStringLiteral("(src|background)\\s*=\\s*\"?(https?:|//)"),
                                                  QRegularExpression::CaseInsensitiveOption)));
        QVERIFY(!html.contains(QStringLiteral("javascript"), Qt::CaseInsensitive));
        QVERIFY(!html.contains(QStringLiteral("example.com")));

        // The picture is in the file, byte for byte; the one from the web is its
        // alternative text; the link stays a link.
        static const QRegularExpression image(QStringLiteral("<img src=\"data:image/png;base64,([A-Za-z0-9+/=]+)\""));
        QStringList found;
        for (auto it = image.globalMatch(html); it.hasNext();)
            found << it.next().captured(1);
        QCOMPARE(found.size(), 1);
        QCOMPARE(QByteArray::fromBase64(found[0].toLatin1()), test::pngOfSize(40, 30, Qt::blue));
        // One img element in all: the web picture becomes only its alternative text.
        QCOMPARE(html.count(QStringLiteral("<img ")), 1);
        QVERIFY(html.contains(QStringLiteral("remote picture")));
        QVERIFY(html.contains(QStringLiteral("<a href=\"https://example.org/report%282024%29\">")));
        for (const char* expected : {"Apples", "<li", "<table", ">North<", "Done here"})
            QVERIFY2(html.contains(QString::fromUtf8(expected)), expected);
    }

    // A subject goes into the title as text: one that opens an element whose
    // content is raw text, or a comment, must not swallow the page.
    void htmlTitleIsText_data()
    {
        QTest::addColumn<QString>("subject");
        for (const char* subject :
             {"Why does <textarea> lose focus?", "HTML comments <!-- in templates", "</title><script>x</script>",
              "<title>", "<style>p{}", "<script>", "<xmp> and <plaintext>", "<noscript><iframe><noembed><noframes>",
              "<![CDATA[ a ]]>", "<?php echo 1 ?>", "Tom & Jerry &amp; \"quotes\" 'too'", "--> and <!"})
            QTest::newRow(subject) << QString::fromUtf8(subject);
    }
    void htmlTitleIsText()
    {
        QFETCH(QString, subject);
        const EngineDocument document = test::open(
            "From: a@example.org\r\nSubject: " + subject.toUtf8() +
            "\r\nContent-Type: text/html\r\n\r\n<html><body><p>First words</p><p>Last words</p></body></html>\r\n");
        QCOMPARE(document.info.title, subject);
        const QString html = QString::fromUtf8(WriteHtml(document));
        // toHtmlEscaped turns <, >, & and " into entities, so a subject that holds markup becomes
        // text inside the one title element.
        const QString title = u"<title>"_s + subject.toHtmlEscaped() + u"</title>"_s;
        // Exactly one "<title>" opening tag: a subject that is itself "<title>" must have been
        // escaped, not copied.
        QVERIFY2(html.count(u"<title>"_s) == 1 && html.contains(title), qPrintable(html));
        // After the title, the page is whole: the header block (which shows the
        // subject escaped as text too), both paragraphs and the end of the body.
        const qsizetype at = html.indexOf(title) + title.size();
        for (const QString& expected : {u"Subject: "_s + subject.toHtmlEscaped(), u"First words"_s,
                                        u"Last words"_s, u"</body></html>"_s})
            QVERIFY2(html.indexOf(expected, at) > at, qPrintable(expected + u" not in "_s + html));
    }

    // The filter on its own, on HTML that tries every way of running or loading
    // something; what is left must still say what the page said.
    void htmlFilter_data()
    {
        QTest::addColumn<QString>("html");
        QTest::addColumn<QStringList>("absent");  // case ignored
        QTest::addColumn<QStringList>("present");
        QTest::newRow("script element") << "<p>a<script>alert(1)</script>b</p>" << QStringList{"script", "alert"}
                                        << QStringList{"<p>ab</p>"};
        QTest::newRow("script upper case, spaced close") << "<SCRIPT type=x>alert(1)</SCRIPT >c"
                                                         << QStringList{"script", "alert"} << QStringList{"c"};
        QTest::newRow("unclosed script") << "x<script>alert(1)" << QStringList{"script", "alert"} << QStringList{"x"};
        QTest::newRow("event attributes") << "<p onclick=\"a()\" OnMouseOver='b()' style=\"color:red\">t</p>"
                                          << QStringList{"onclick", "onmouseover", "a()", "b()"}
                                          << QStringList{"<p style=\"color:red\">t</p>"};
        QTest::newRow("remote picture") << "<img src=\"https://x.example/t.png\" alt=\"logo\">"
                                        << QStringList{"<img", "x.example"} << QStringList{"logo"};
        QTest::newRow("local picture") << "<img src=\"file:///etc/passwd\">" << QStringList{"<img", "passwd"}
                                       << QStringList{};
        QTest::newRow("inline picture") << "<img src=\"chart\" width=\"4\">" << QStringList{"chart"}
                                        << QStringList{"<img src=\"data:image/png;base64,AAAA\" width=\"4\">"};
        QTest::newRow("background attribute") << "<td background=\"http://x.example/b.png\">c</td>"
                                              << QStringList{"x.example", "background"} << QStringList{"<td>c</td>"};
        QTest::newRow("style with url") << "<p style=\"background:url(http://x.example/a)\">t</p>"
                                        << QStringList{"x.example", "url("} << QStringList{"<p>t</p>"};
        QTest::newRow("style url as entities") << "<p style=\"background:&#117;rl(//x.example/a)\">t</p>"
                                               << QStringList{"x.example"} << QStringList{"<p>t</p>"};
        QTest::newRow("style url as escape") << "<p style=\"background:\\75rl(//x.example/a)\">t</p>"
                                             << QStringList{"x.example"} << QStringList{"<p>t</p>"};
        QTest::newRow("style sheet import") << "<style>@import 'http://x.example/s.css'; p{}</style><p>t</p>"
                                            << QStringList{"x.example", "@import"} << QStringList{"<p>t</p>"};
        QTest::newRow("script link") << "<a href=\"javascript:alert(1)\">go</a>" << QStringList{"javascript", "href"}
                                     << QStringList{"<a>go</a>"};
        QTest::newRow("script link, entities") << "<a href=\"jav&#x61;script:alert(1)\">go</a>"
                                               << QStringList{"script", "href"} << QStringList{"<a>go</a>"};
        QTest::newRow("data link") << "<a href=\"data:text/html,<script>\">go</a>" << QStringList{"href", "text/html", "script"}
                                   << QStringList{"<a>go</a>"};
        QTest::newRow("web and mail links") << "<a href=\"https://example.org/?a=1&amp;b=2\">w</a><a href=\"mailto:a@example.org\">m</a>"
                                            << QStringList{}
                                            << QStringList{"<a href=\"https://example.org/?a=1&amp;b=2\">w</a>",
                                                           "<a href=\"mailto:a@example.org\">m</a>"};
        QTest::newRow("frames and objects") << "<iframe src=\"http://x.example\">i</iframe><object data=\"x\">o</object>"
                                               "<embed src=\"y\"><p>t</p>"
                                            << QStringList{"iframe", "object", "embed", "x.example"}
                                            << QStringList{"<p>t</p>"};
        QTest::newRow("refresh, base and links") << "<head><meta http-equiv=\"refresh\" content=\"0;url=http://x.example\">"
                                                    "<base href=\"http://x.example/\"><link rel=stylesheet href=\"http://x.example/s\"></head>"
                                                 << QStringList{"refresh", "<base", "<link", "x.example"}
                                                 << QStringList{"Content-Security-Policy"};
        QTest::newRow("comment hiding a script") << "<!--<script>alert(1)</script>-->t" << QStringList{"script"}
                                                 << QStringList{"t"};
        QTest::newRow("broken tag") << "a < b and <3 <p" << QStringList{"<3", "<p"} << QStringList{"a &lt; b and &lt;3 &lt;p"};
        QTest::newRow("quoted angle bracket") << "<span title=\"a>b\" onclick=x>t</span>" << QStringList{"onclick"}
                                              << QStringList{"<span title=\"a&gt;b\">t</span>"};
    }
    void htmlFilter()
    {
        QFETCH(QString, html);
        QFETCH(QStringList, absent);
        QFETCH(QStringList, present);
        // The callback resolves picture sources: "chart" gets a data URI, and every other source
        // gets an empty string. The remote and local picture rows expect an empty result to remove
        // the img element.
        const QString out = SanitisedHtml(html, [](const QString& source) {
            return source == u"chart" ? QStringLiteral("data:image/png;base64,AAAA") : QString();
        });
        for (const QString& a : absent)
            QVERIFY2(!out.contains(a, Qt::CaseInsensitive), qPrintable(a + " in " + out));
        for (const QString& p : present)
            QVERIFY2(out.contains(p), qPrintable(p + " not in " + out));
        // Every filtered page, whatever the input, must carry a content security policy that
        // starts with default-src 'none'.
        QVERIFY(out.contains(QStringLiteral("default-src 'none'")));
    }

    void plainTextIsTheDocumentsText()
    {
        EngineDocument document;
        document.text = std::make_unique<QTextDocument>();
        // HTML covering non-breaking spaces, line breaks, nested bullet and numbered lists, a
        // table with a spanned cell, text beyond the Basic Multilingual Plane, trailing spaces and
        // an empty paragraph.
        document.text->setHtml(QStringLiteral(
            "<p>Dear&nbsp;all,<br>two lines</p>"
            "<ul><li>one</li><li>two<ul><li>inner</li></ul></li></ul>"
            "<ol><li>first</li><li>second</li></ol>"
            "<table><tr><td>a</td><td>b <b>bold</b></td></tr><tr><td colspan=\"2\">wide</td></tr></table>"
            "<p>Grüße, \u4f60\u597d \U0001F600   </p><p></p>"));
        QTextCursor cursor(document.text.get());
        cursor.movePosition(QTextCursor::End);
        QTextImageFormat picture;
        picture.setName(QStringLiteral("missing.png"));
        picture.setProperty(QTextFormat::ImageAltText, QStringLiteral("[a picture]"));
        cursor.insertBlock();
        cursor.insertText(QStringLiteral("see "));
        // The image name points to no resource, so the text writer can only use the alternative
        // text set on the format.
        cursor.insertImage(picture);
        // Expected text: the non-breaking space becomes a plain space, a nested item is indented
        // by two spaces, table cells are separated by a tab, trailing spaces are dropped, and the
        // empty paragraph gives a blank line.
        const QString expected = QStringLiteral("Dear all,\ntwo lines\n"
                                                "\u2022 one\n\u2022 two\n  \u2022 inner\n"
                                                "1. first\n2. second\n"
                                                "a\tb bold\nwide\n"
                                                "Grüße, \u4f60\u597d \U0001F600\n\n"
                                                "see [a picture]\n");
        QCOMPARE(QString::fromUtf8(WritePlainText(document)), expected);
        // UTF-8 output must not start with a byte order mark.
        QVERIFY(!WritePlainText(document).startsWith("\xef\xbb\xbf"));
        // A default document has no text object and must give empty output rather than fail.
        QCOMPARE(WritePlainText(EngineDocument{}), QByteArray());
    }

    // Tables as text: a row of data is a line with its cells separated by tabs;
    // a row that only lays out (one cell, or a cell holding a table) gives its
    // cells' lines, so the rows of a table inside stay rows.
    void plainTextTables_data()
    {
        QTest::addColumn<QString>("html");
        QTest::addColumn<QString>("expected");
        const QString data = QStringLiteral("<table><tr><td>x</td><td>y</td></tr><tr><td>1</td><td>2</td></tr></table>");
        QTest::newRow("data table") << data << "x\ty\n1\t2\n";
        // A cell's paragraphs and line breaks are joined by spaces, and a tab inside a cell
        // becomes a space, so that tabs only separate cells.
        QTest::newRow("a cell's paragraphs and breaks share its tab slot")
            << "<table><tr><td><p>a</p><p>b<br>c</p></td><td>d\te</td></tr></table>"
            << "a b c\td e\n";
        QTest::newRow("empty cells keep their columns")
            << "<table><tr><td>a</td><td></td><td>c</td></tr></table>" << "a\t\tc\n";
        QTest::newRow("layout table holding a data table")
            << "<table><tr><td><p>Hello</p>" + data + "<p>Bye</p></td></tr></table>"
            << "Hello\nx\ty\n1\t2\nBye\n";
        QTest::newRow("layout row: text beside a table, spacer cell dropped")
            << "<table><tr><td>left</td><td></td><td>" + data + "</td></tr></table>"
            << "left\nx\ty\n1\t2\n";
        QTest::newRow("three levels")
            << "<table><tr><td><table><tr><td>" + data + "</td></tr></table></td></tr></table>"
            << "x\ty\n1\t2\n";
        QTest::newRow("a one-cell wrapper keeps its paragraphs")
            << "<table><tr><td><p>one</p><ul><li>two</li></ul></td></tr></table><p>after</p>"
            << "one\n\u2022 two\nafter\n";
        QTest::newRow("two tables one after another in a cell")
            << "<table><tr><td><table><tr><td> </td><td>product words</td></tr></table>"
               "<table><tr><td>$201.42</td><td></td></tr></table></td></tr></table>"
            << "\tproduct words\n$201.42\t\n";
        QTest::newRow("tables one after another")
            << "<table><tr><td><table><tr><td>a</td><td>b</td></tr></table>"
               "<table><tr><td>c</td><td>d</td></tr></table></td></tr></table>"
            << "a\tb\nc\td\n";
        QTest::newRow("spanned cells once")
            << "<table><tr><td rowspan=\"2\">a</td><td>b</td><td>c</td></tr><tr><td>d</td><td>e</td></tr></table>"
            << "a\tb\tc\nd\te\n";
        // RTF and DOCX lay tables deeper than 64 levels out flat; text has no
        // levels to count and keeps the rows of the innermost one.
        QString deep = data;
        // Wraps the data table in 70 one-cell tables, so the innermost table sits more than 64
        // levels deep.
        for (int level = 0; level < 70; ++level)
            deep = "<table><tr><td>" + deep + "</td></tr></table>";
        QTest::newRow("deeper than 64 levels") << deep << "x\ty\n1\t2\n";
    }
    void plainTextTables()
    {
        QFETCH(QString, html);
        QFETCH(QString, expected);
        EngineDocument document;
        document.text = std::make_unique<QTextDocument>();
        // Built straight from HTML with no message around it, so the output has no header block
        // and is only the table text.
        document.text->setHtml(html);
        QCOMPARE(QString::fromUtf8(WritePlainText(document)), expected);
    }

    // A list that starts elsewhere than at 1 counts from there in text too.
    void plainTextListStarts()
    {
        // The message has only a Content-Type header. The plain text checks look only for the list
        // lines, anywhere in the output.
        const EngineDocument document = test::open(
            "Content-Type: text/html\r\n\r\n<ol start=\"4\"><li>d</li><li>e</li></ol><p>-</p>"
            "<ol type=\"a\" start=\"26\"><li>z</li><li>aa</li></ol><p>-</p><ol type=\"I\" start=\"9\"><li>nine</li><li>ten</li></ol>\r\n");
        const QString text = QString::fromUtf8(WritePlainText(document));
        // Each line is followed by '\n', so "aa. aa" cannot be matched by part of a longer line.
        // Counting in letters passes z (26) and goes on to aa (27); Roman numerals give IX and X.
        for (const char* line : {"4. d", "5. e", "z. z", "aa. aa", "IX. nine", "X. ten"})
            QVERIFY2(text.contains(QString::fromUtf8(line) + u'\n'), qPrintable(text));
    }

    // Every format is saved like the RTF: whole, or not at all.
    void saveWritesEachFormat_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QByteArray>("start");
        QTest::newRow("text") << 2 << QByteArray("From: Ann Author");
        QTest::newRow("RTF") << 6 << QByteArray("{\\rtf1");
        QTest::newRow("HTML") << 8 << QByteArray("<!DOCTYPE html>");
        QTest::newRow("PDF") << 17 << QByteArray("%PDF-");
        QTest::newRow("OpenDocument text") << 23 << QByteArray("PK\x03\x04");
        QTest::newRow("DOCX") << 16 << QByteArray("PK\x03\x04");
    }
    void saveWritesEachFormat()
    {
        QFETCH(int, code);
        QFETCH(QByteArray, start);
        // Dereferenced without a check, since codesAndExtensions already showed that each of these
        // codes has a format.
        const OutputFormat& format = *OutputFormatOfCode(code);
        const QString path = dir_.filePath(QStringLiteral("saved.") + format.extension);
        // The text format's file must begin with the header block, "From: Ann Author", so the text
        // output includes the message headers.
        SaveDocumentAs(rich_, path, format, DefaultWriteOptions(rich_));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY2(file.readAll().startsWith(start), qPrintable(path));
        int number = 0;
        try {
            // Saving into a folder that does not exist must throw a Failure, not write partial
            // output.
            SaveDocumentAs(rich_, dir_.filePath(QStringLiteral("no/such/folder/x")), format, DefaultWriteOptions(rich_));
        } catch (const Failure& failure) {
            number = failure.number;
        }
        // number stays 0 when nothing is thrown, so this also fails if the save seemed to succeed.
        QCOMPARE(number, int(err::PathNotFound));
        // No hidden file whose name starts with ".quillmere-" may be left in the folder, after
        // either the good save or the failed one.
        QCOMPARE(QDir(dir_.path()).entryList({QStringLiteral(".quillmere-*")}, QDir::Files | QDir::Hidden), QStringList());
    }
};

// Generates main(), which creates the application object that the font database, image and process
// calls need, and then runs every private slot as a test.
QTEST_MAIN(TestFormats)
#include "tst_formats.moc"
