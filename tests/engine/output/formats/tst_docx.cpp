// DOCX: each feature in a small document, read back by python-docx (through
// docx_read.py, which knows nothing of the writer); hostile text wherever text
// becomes XML; the same message always the same bytes; the corpus through
// quillmere-convert with the words of its text results.
#include "ReaderTestSupport.h"
#include "tests/common/DocumentWriters.h"
#include "tests/common/RtfReader.h"
#include "tests/common/TestSupport.h"

#include "engine/document/PageSetup.h"
#include "engine/output/docx/DocxWriter.h"

#include <QBuffer>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTextCursor>
#include <QTextTable>

#include <ctime>

using namespace qm;
using namespace qm::engine;
using namespace Qt::StringLiterals;

namespace {

// Writes DOCX packages with WriteDocx and checks them through docx_read.py, run under python3,
// which prints the package as JSON. That JSON holds blocks marked by kind, "p" for paragraphs and
// "table" for tables with rows of cells; paragraphs carry text, properties and runs, and runs
// carry pictures. The helpers in the anonymous namespace walk that JSON, and TestDocx::read writes
// each package to a numbered file, runs the script and parses its output. Most slots build a
// message with htmlMessage and open it with test::open. hostileText builds its QTextDocument by
// hand, and the last two slots run the converter at QUILL_CLI_PATH.
const QString Python = u"/usr/bin/python3"_s;

// The script is found under the folder named by QUILL_SOURCE_DIR, so that variable must be set for
// any read to work.
QString readerScript() { return qEnvironmentVariable("QUILL_SOURCE_DIR") + u"/tests/engine/output/formats/docx_read.py"_s; }

// Returns the bytes WriteDocx produces for the document, through WrittenBytes. The one-argument
// form below uses DefaultWriteOptions, which the page test replaces with a named paper.
QByteArray writeDocx(const EngineDocument& document, const WriteOptions& options)
{
    return WrittenBytes(document, &WriteDocx, options);
}
QByteArray writeDocx(const EngineDocument& document) { return writeDocx(document, DefaultWriteOptions(document)); }

// One inline part for htmlMessage. contentId goes between angle brackets in its Content-ID header,
// to match an img src of cid:contentId, and its bytes are sent base64 encoded.
struct Part {
    QByteArray contentId;
    QByteArray type;
    QByteArray bytes;
};

// A message of one HTML body and the pictures it shows by cid:.
QByteArray htmlMessage(const QByteArray& html, const QList<Part>& parts = {})
{
    // The parts follow the HTML in a multipart/related body with boundary b1, and the closing
    // delimiter comes after the last part.
    QByteArray message = "From: Ann Author <ann@example.org>\r\nTo: Bob <bob@example.org>\r\nSubject: Features\r\n"
                         "Date: Tue, 05 Mar 2024 11:00:00 +0100\r\nMIME-Version: 1.0\r\n"
                         "Content-Type: multipart/related; boundary=\"b1\"\r\n\r\n--b1\r\n"
                         "Content-Type: text/html; charset=utf-8\r\n\r\n<html><body>" +
                         html + "</body></html>\r\n";
    for (const Part& part : parts)
        message += "--b1\r\nContent-Type: " + part.type + "\r\nContent-ID: <" + part.contentId +
                   ">\r\nContent-Transfer-Encoding: base64\r\n\r\n" + part.bytes.toBase64() + "\r\n";
    return message + "--b1--\r\n";
}

// A solid-coloured picture saved as JPEG. pictures() compares the package's bytes with exactly
// these, so the writer must embed them unchanged.
QByteArray jpegOfSize(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG");
    return bytes;
}

// Every paragraph of the blocks, those of table cells included, in order.
void collectParagraphs(const QJsonArray& blocks, QList<QJsonObject>& out)
{
    // Walks depth first. A block of kind "p" is taken as it is, and any other block is walked as a
    // table through its rows, cells and their blocks. Paragraphs of nested tables therefore come
    // in document order, and a block without rows adds nothing.
    for (const QJsonValue& value : blocks) {
        const QJsonObject block = value.toObject();
        if (block["kind"_L1] == "p"_L1) {
            out << block;
            continue;
        }
        for (const QJsonValue& row : block["rows"_L1].toArray())
            for (const QJsonValue& cell : row.toObject()["cells"_L1].toArray())
                collectParagraphs(cell.toObject()["blocks"_L1].toArray(), out);
    }
}

QList<QJsonObject> paragraphsOf(const QJsonObject& docx)
{
    QList<QJsonObject> paragraphs;
    collectParagraphs(docx["blocks"_L1].toArray(), paragraphs);
    return paragraphs;
}

// Returns the first paragraph whose whole text equals text, or an empty object when none does;
// callers test for that with isEmpty() or size().
QJsonObject paragraphWith(const QJsonObject& docx, const QString& text)
{
    for (const QJsonObject& p : paragraphsOf(docx))
        if (p["text"_L1].toString() == text)
            return p;
    return {};
}

// Runs of every paragraph in document order, those inside table cells included.
QList<QJsonObject> runsOf(const QJsonObject& docx)
{
    QList<QJsonObject> runs;
    for (const QJsonObject& p : paragraphsOf(docx))
        for (const QJsonValue& run : p["runs"_L1].toArray())
            runs << run.toObject();
    return runs;
}

QJsonObject runWith(const QJsonObject& docx, const QString& text)
{
    for (const QJsonObject& run : runsOf(docx))
        if (run["text"_L1].toString() == text)
            return run;
    return {};
}

// Pictures in run order, so shown pictures come in the order of their img tags in the HTML.
QList<QJsonObject> picturesOf(const QJsonObject& docx)
{
    QList<QJsonObject> pictures;
    for (const QJsonObject& run : runsOf(docx))
        for (const QJsonValue& picture : run["pictures"_L1].toArray())
            pictures << picture.toObject();
    return pictures;
}

// Looks only at the given level of blocks and does not descend. nestedTables calls it again on a
// cell's blocks.
QList<QJsonObject> tablesOf(const QJsonArray& blocks)
{
    QList<QJsonObject> tables;
    for (const QJsonValue& value : blocks)
        if (value.toObject()["kind"_L1] == "table"_L1)
            tables << value.toObject();
    return tables;
}

// The cell's paragraphs' texts, joined by "|".
QString cellText(const QJsonObject& cell)
{
    // The cell's nested blocks are collected too, so a table inside the cell adds its paragraphs
    // to the text.
    QList<QJsonObject> paragraphs;
    collectParagraphs(cell["blocks"_L1].toArray(), paragraphs);
    QStringList texts;
    for (const QJsonObject& p : paragraphs)
        texts << p["text"_L1].toString();
    return texts.join(u'|');
}

// What is left of a text once the characters XML 1.0 forbids are dropped.
QString withoutForbidden(const QString& text)
{
    QString out;
    // Keeps a high surrogate only when a low one follows it, and drops any other surrogate. It
    // also drops C0 controls other than tab, LF and CR, as well as U+FFFE and U+FFFF. For "r",
    // U+DE00, U+D83D, "v", the lone low surrogate is dropped, and the high one is followed by v
    // and is dropped too, leaving "rv". U+007F is above 0x20 and stays.
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && QChar::isLowSurrogate(text[i + 1].unicode())) {
            out += text.mid(i, 2);
            ++i;
        } else if (!QChar::isSurrogate(c) && (c >= 0x20 || c == 0x9 || c == 0xA || c == 0xD) && c != 0xFFFE &&
                   c != 0xFFFF) {
            out += text[i];
        }
    }
    return out;
}

// Runs a program to the end, waiting up to ten minutes, and returns its standard output even when
// it fails. When exitCode is given, a crash reports -1 there; without it, a non-zero exit only
// logs standard error.
QString runProgram(const QString& program, const QStringList& arguments, int* exitCode = nullptr)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(600000))
        qWarning("%s did not finish", qPrintable(program));
    if (exitCode)
        *exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    else if (process.exitCode() != 0)
        qWarning("%s: %s", qPrintable(program), process.readAllStandardError().constData());
    return QString::fromUtf8(process.readAllStandardOutput());
}

// Remembers TZ when made. On destruction it restores TZ, or unsets it if qgetenv gave a null array
// because it was unset, then calls tzset so the C library reads the zone again.
struct TimeZoneGuard {
    QByteArray former = qgetenv("TZ");
    ~TimeZoneGuard()
    {
        if (former.isNull())
            qunsetenv("TZ");
        else
            qputenv("TZ", former);
        tzset();
    }
};

} // namespace

// The slots share one temporary folder, and written_ numbers each package read so that every read
// gets a file name of its own.
class TestDocx : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    int written_ = 0;

    // The document read back by python-docx.
    QJsonObject read(const QByteArray& docx)
    {
        // The files are named d1.docx, d2.docx and so on, and they stay in dir_ for the whole run.
        const QString path = dir_.filePath(u"d%1.docx"_s.arg(++written_));
        test::writeFile(path, docx);
        int status = 0;
        const QString json = runProgram(Python, {readerScript(), path}, &status);
        // A failing script only warns. Output that is not JSON parses to an empty object, which
        // slots see as missing paragraphs or, in hostileText, check directly.
        if (status != 0)
            qWarning("python-docx cannot read %s", qPrintable(path));
        return QJsonDocument::fromJson(json.toUtf8()).object();
    }
    // Writes with the default options for the document, then reads the package back.
    QJsonObject read(const EngineDocument& document) { return read(writeDocx(document)); }
    QJsonObject readHtml(const QByteArray& html, const QList<Part>& parts = {})
    {
        return read(test::open(htmlMessage(html, parts)));
    }

private slots:
    // Skipping here skips every slot, because no package could be read without the docx module.
    void initTestCase()
    {
        QVERIFY(dir_.isValid());
        int status = -1;
        runProgram(Python, {u"-c"_s, u"import docx"_s}, &status);
        if (status != 0)
            QSKIP("python3-docx is not installed (tools/setup.sh installs it)");
    }

    // Paragraph properties: alignment, indents, spacing, the quote bar and a rule.
    void paragraphs_data()
    {
        // Lengths come back in twips, at 15 per CSS pixel: 40px gives 600, 20px 300 and 10px 150,
        // and margins of 20px and 8px give 300 and 120. A line-height of 150% is 360 with the auto
        // rule, where a single line is 240.
        QTest::addColumn<QByteArray>("html");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QVariantMap>("expected"); // field of the paragraph → value
        QTest::newRow("centred") << QByteArray("<p align=\"center\">c</p>") << "c" << QVariantMap{{"align", "CENTER"}};
        QTest::newRow("right") << QByteArray("<p align=\"right\">r</p>") << "r" << QVariantMap{{"align", "RIGHT"}};
        QTest::newRow("justified") << QByteArray("<p align=\"justify\">j</p>") << "j"
                                   << QVariantMap{{"align", "JUSTIFY"}};
        QTest::newRow("indents") << QByteArray("<p style=\"margin-left:40px;margin-right:20px;text-indent:10px\">i</p>")
                                 << "i" << QVariantMap{{"left", 600}, {"right", 300}, {"first", 150}};
        QTest::newRow("spacing") << QByteArray("<p style=\"margin-top:0;margin-bottom:0\">a</p>"
                                               "<p style=\"margin-top:20px;margin-bottom:8px\">s</p>")
                                 << "s" << QVariantMap{{"before", 300}, {"after", 120}};
        QTest::newRow("line height") << QByteArray("<p style=\"line-height:150%\">l</p>") << "l"
                                     << QVariantMap{{"line", "360"}, {"lineRule", "auto"}};
        QTest::newRow("page break") << QByteArray("<p>a</p><p style=\"page-break-before:always\">b</p>") << "b"
                                    << QVariantMap{{"pageBreakBefore", true}};
        QTest::newRow("background") << QByteArray("<p style=\"background-color:#ffee00\">bg</p>") << "bg"
                                    << QVariantMap{{"shading", "FFEE00"}};
    }
    void paragraphs()
    {
        QFETCH(QByteArray, html);
        QFETCH(QString, text);
        QFETCH(QVariantMap, expected);
        // Each field named in expected must equal the paragraph's value from the JSON; fields not
        // named are not checked.
        const QJsonObject p = paragraphWith(readHtml(html), text);
        QVERIFY2(!p.isEmpty(), qPrintable(text));
        for (auto it = expected.cbegin(); it != expected.cend(); ++it)
            QVERIFY2(p[it.key()].toVariant() == it.value(),
                     qPrintable(it.key() + u": "_s + p[it.key()].toVariant().toString()));
    }

    // A reply quote has the bar at its left; a rule is the bottom border of its paragraph.
    void quoteBarAndRule()
    {
        const QJsonObject docx = readHtml("<p>before</p><blockquote type=\"cite\"><p>quoted</p></blockquote><hr><p>after</p>");
        // The left border of the quoted paragraph; the fixed colour and a positive size identify
        // the reply bar.
        const QJsonObject quote = paragraphWith(docx, u"quoted"_s)["borders"_L1].toObject()["left"_L1].toObject();
        QCOMPARE(quote["val"_L1].toString(), u"single"_s);
        QCOMPARE(quote["color"_L1].toString(), u"729FCF"_s);
        QVERIFY(quote["sz"_L1].toString().toInt() > 0);
        QVERIFY(paragraphWith(docx, u"before"_s)["borders"_L1].toObject().isEmpty());
        int rules = 0;
        // Counts paragraphs with a bottom border; the single hr must yield exactly one.
        for (const QJsonObject& p : paragraphsOf(docx))
            rules += p["borders"_L1].toObject().contains("bottom"_L1);
        QCOMPARE(rules, 1);
    }

    // Each row's HTML wraps the word w, and the run holding w must have the row's value for the
    // row's field. For example, 18pt comes back as 36 half-points, a generic monospace family maps
    // to a named font, and plain text reports bold as false.
    void runs_data()
    {
        QTest::addColumn<QByteArray>("html");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QVariant>("value");
        QTest::newRow("bold") << QByteArray("<b>w</b>") << "bold" << QVariant(true);
        QTest::newRow("italic") << QByteArray("<i>w</i>") << "italic" << QVariant(true);
        QTest::newRow("underline") << QByteArray("<u>w</u>") << "underline" << QVariant("True");
        QTest::newRow("strike") << QByteArray("<s>w</s>") << "strike" << QVariant(true);
        QTest::newRow("colour") << QByteArray("<span style=\"color:#c00010\">w</span>") << "color" << QVariant("C00010");
        QTest::newRow("background") << QByteArray("<span style=\"background-color:#00ff00\">w</span>") << "shading"
                                    << QVariant("00FF00");
        QTest::newRow("font") << QByteArray("<span style=\"font-family:Georgia,serif\">w</span>") << "font"
                              << QVariant("Georgia");
        QTest::newRow("generic font") << QByteArray("<span style=\"font-family:monospace\">w</span>") << "font"
                                      << QVariant("Courier New");
        QTest::newRow("size") << QByteArray("<span style=\"font-size:18pt\">w</span>") << "size" << QVariant(36);
        QTest::newRow("superscript") << QByteArray("x<sup>w</sup>") << "vertAlign" << QVariant("superscript");
        QTest::newRow("small capitals") << QByteArray("<span style=\"font-variant:small-caps\">w</span>") << "smallCaps"
                                        << QVariant(true);
        QTest::newRow("plain text has nothing") << QByteArray("<p>w</p>") << "bold" << QVariant(false);
    }
    void runs()
    {
        QFETCH(QByteArray, html);
        QFETCH(QString, field);
        QFETCH(QVariant, value);
        const QJsonObject run = runWith(readHtml("<p>" + html + "</p>"), u"w"_s);
        QVERIFY(!run.isEmpty());
        QVERIFY2(run[field].toVariant() == value, qPrintable(run[field].toVariant().toString()));
        // Apart from the size row, no run may carry a size of its own.
        if (field != "size"_L1)
            QVERIFY(run["size"_L1].isNull()); // the default size comes from the styles
    }

    // Web and mail links are external relationships; script and in-page links stay text.
    void links()
    {
        // The first address has an escaped ampersand and parentheses. The link keeps a plain & and
        // percent-encodes the parentheses, so (2) becomes %282%29. The same address around bold
        // text keeps both the link and the bold, and the javascript: and #top anchors get no link.
        const QJsonObject docx =
            readHtml("<p><a href=\"https://example.org/a?b=1&amp;c=(2)\">web</a> <a href=\"mailto:ann@example.org\">"
                     "mail</a> <a href=\"javascript:alert(1)\">script</a> <a href=\"#top\">inside</a> "
                     "<a href=\"https://example.org/a?b=1&amp;c=(2)\"><b>again</b></a></p>");
        QCOMPARE(runWith(docx, u"web"_s)["link"_L1].toString(), u"https://example.org/a?b=1&c=%282%29"_s);
        QCOMPARE(runWith(docx, u"mail"_s)["link"_L1].toString(), u"mailto:ann@example.org"_s);
        QCOMPARE(runWith(docx, u"again"_s)["link"_L1].toString(), u"https://example.org/a?b=1&c=%282%29"_s);
        QVERIFY(runWith(docx, u"again"_s)["bold"_L1].toBool());
        QVERIFY(runWith(docx, u"script"_s)["link"_L1].isNull());
        QVERIFY(runWith(docx, u"inside"_s)["link"_L1].isNull());
    }

    // Lists as a word processor numbers them from numbering.xml: nested, each
    // list counting on its own, its start and number style kept.
    void lists_data()
    {
        QTest::addColumn<QByteArray>("html");
        QTest::addColumn<QStringList>("markers"); // "level marker text" of each list paragraph
        QTest::newRow("bullets") << QByteArray("<ul><li>a</li><li>b</li></ul>") << QStringList{"0 \u2022 a", "0 \u2022 b"};
        QTest::newRow("nested") << QByteArray("<ol><li>a</li><li>b<ul><li>c</li><li>d</li></ul></li><li>e</li></ol>")
                                << QStringList{"0 1. a", "0 2. b", "1 \u2022 c", "1 \u2022 d", "0 3. e"};
        QTest::newRow("two lists count apart") << QByteArray("<ol><li>a</li><li>b</li></ol><p>x</p><ol><li>c</li></ol>")
                                               << QStringList{"0 1. a", "0 2. b", "0 1. c"};
        QTest::newRow("start and letters") << QByteArray("<ol type=\"a\" start=\"3\"><li>a</li><li>b</li></ol>")
                                           << QStringList{"0 c. a", "0 d. b"};
        QTest::newRow("roman") << QByteArray("<ol type=\"I\"><li>a</li><li>b</li></ol>") << QStringList{"0 I. a", "0 II. b"};
        QTest::newRow("circles and squares") << QByteArray("<ul style=\"list-style-type:circle\"><li>a</li></ul>"
                                                           "<ul style=\"list-style-type:square\"><li>b</li></ul>")
                                             << QStringList{"0 \u25E6 a", "0 \u25AA b"};
    }
    // Paragraphs without a marker are skipped. Each list paragraph must hang by 360 twips and
    // share its left indent with the other paragraphs of its level.
    void lists()
    {
        QFETCH(QByteArray, html);
        QFETCH(QStringList, markers);
        QStringList found;
        QMap<int, int> leftOfLevel;
        for (const QJsonObject& p : paragraphsOf(readHtml(html))) {
            if (p["marker"_L1].isNull())
                continue;
            const int level = p["level"_L1].toInt();
            found << u"%1 %2 %3"_s.arg(level).arg(p["marker"_L1].toString(), p["text"_L1].toString());
            QCOMPARE(p["first"_L1].toInt(), -360); // hanging: the marker left of the text
            // value() falls back to the paragraph's own left indent, so the first paragraph of a
            // level always passes and later ones must match it.
            QCOMPARE(leftOfLevel.value(level, p["left"_L1].toInt()), p["left"_L1].toInt());
            leftOfLevel[level] = p["left"_L1].toInt();
        }
        QCOMPARE(found, markers);
        // Each level further in than the one before.
        int left = 0;
        // QMap iterates by ascending level, so each level's left indent must exceed the one before
        // it.
        for (const int levelLeft : leftOfLevel) {
            QVERIFY(levelLeft > left);
            left = levelLeft;
        }
    }

    // Grid and widths, borders, shading, row and column spans.
    void tables()
    {
        const QJsonObject docx = readHtml(
            "<table border=\"1\" cellpadding=\"4\"><tr><td colspan=\"2\" bgcolor=\"#ff0000\">wide</td><td>c</td></tr>"
            "<tr><td rowspan=\"2\">tall</td><td>b</td><td style=\"width:300px\">fixed</td></tr>"
            "<tr><td>d</td><td>e</td></tr></table><p>after</p>");
        const QList<QJsonObject> tables = tablesOf(docx["blocks"_L1].toArray());
        QCOMPARE(tables.size(), 1);
        const QJsonObject table = tables[0];
        QCOMPARE(table["grid"_L1].toArray().size(), 3);
        int gridWidth = 0;
        for (const QJsonValue& w : table["grid"_L1].toArray())
            gridWidth += w.toInt();
        QCOMPARE(table["width"_L1].toString().toInt(), gridWidth);
        // The A4 width of 11906 twips, less two margins of 1440, leaves 9026 twips for the text.
        QVERIFY(gridWidth <= 11906 - 2 * 1440); // within the text width of A4 (the message's page)
        // The fixed width of 300px becomes 4500 twips in the third grid column.
        QCOMPARE(table["grid"_L1].toArray()[2].toInt(), 300 * 15);
        // Each row covers three grid columns. The first row does it with a cell spanning two plus
        // one more, and the last row with the merged continuation cell plus d and e.
        QCOMPARE(table["cellsPerRow"_L1].toArray(), (QJsonArray{3, 3, 3}));
        for (const char* side : {"top", "left", "bottom", "right", "insideH", "insideV"})
            QVERIFY2(table["borders"_L1].toObject()[QLatin1String(side)].toObject()["val"_L1] == "single"_L1, side);

        const QJsonArray rows = table["rows"_L1].toArray();
        const auto cell = [&](int row, int index) { return rows[row].toObject()["cells"_L1].toArray()[index].toObject(); };
        QCOMPARE(rows[0].toObject()["cells"_L1].toArray().size(), 2);
        QCOMPARE(cellText(cell(0, 0)), u"wide"_s);
        QCOMPARE(cell(0, 0)["span"_L1].toInt(), 2);
        QCOMPARE(cell(0, 0)["shading"_L1].toString(), u"FF0000"_s);
        // A spanned cell is as wide as the grid columns it covers.
        QCOMPARE(cell(0, 0)["width"_L1].toInt(), table["grid"_L1].toArray()[0].toInt() + table["grid"_L1].toArray()[1].toInt());
        QCOMPARE(cellText(cell(1, 0)), u"tall"_s);
        QCOMPARE(cell(1, 0)["vMerge"_L1].toString(), u"restart"_s);
        // The tall cell starts a vertical merge, and the row below holds an empty continuation
        // cell before d.
        QCOMPARE(cell(2, 0)["vMerge"_L1].toString(), u"continue"_s);
        QCOMPARE(cellText(cell(2, 0)), QString());
        QCOMPARE(cellText(cell(2, 1)), u"d"_s);
        QVERIFY(cell(1, 1)["shading"_L1].isNull());
        QVERIFY(paragraphWith(docx, u"after"_s).size() > 0);
    }

    // A table in a cell: the cell still ends with a paragraph, as word
    // processors require; past the nesting limit the text stays.
    void nestedTables()
    {
        const QJsonObject docx = readHtml("<table><tr><td>out<table><tr><td>in</td></tr></table></td><td>b</td></tr></table>");
        const QJsonObject outer = tablesOf(docx["blocks"_L1].toArray()).value(0);
        const QJsonArray blocks = outer["rows"_L1].toArray()[0].toObject()["cells"_L1].toArray()[0].toObject()["blocks"_L1].toArray();
        QCOMPARE(tablesOf(blocks).size(), 1);
        // The cell's last block must be a paragraph even though the cell holds a table.
        QCOMPARE(blocks.last().toObject()["kind"_L1].toString(), u"p"_s);

        QByteArray deep;
        // Eighty nested tables, each cell opening with its number, go past the nesting limit. Only
        // the numbers are checked, split on whitespace, not the paragraphs they end up in.
        for (int i = 0; i < 80; ++i)
            deep += "<table><tr><td>" + QByteArray::number(i);
        for (int i = 0; i < 80; ++i)
            deep += "</td></tr></table>";
        QStringList texts;
        for (const QJsonObject& p : paragraphsOf(readHtml(deep)))
            texts << p["text"_L1].toString();
        const QStringList words = texts.join(u' ').split(QRegularExpression(u"\\s+"_s), Qt::SkipEmptyParts);
        for (int i = 0; i < 80; ++i)
            QVERIFY2(words.contains(QString::number(i)), qPrintable(QString::number(i)));
    }

    // PNG and JPEG as they came, at their size in EMU, each shown with its own id;
    // one that cannot be read shows its alternative text.
    void pictures()
    {
        const QByteArray png = test::pngOfSize(40, 30, Qt::blue);
        const QByteArray jpeg = jpegOfSize(20, 10);
        const QByteArray wide = test::pngOfSize(2000, 100, Qt::red);
        const QJsonObject docx = readHtml("<p><img src=\"cid:p\" alt=\"chart\"> <img src=\"cid:j\" alt=\"photo\"> "
                                          "<img src=\"cid:p\" alt=\"chart again\"> <img src=\"cid:w\"> "
                                          "<img src=\"cid:bad\" alt=\"broken picture\"></p>",
                                          {{"p", "image/png", png}, {"j", "image/jpeg", jpeg},
                                           {"w", "image/png", wide}, {"bad", "image/png", "not a picture"}});
        const QList<QJsonObject> pictures = picturesOf(docx);
        // The unreadable part is not shown, which leaves four pictures: p, j, p again and w. Each
        // has its own id, the repeated p included.
        QCOMPARE(pictures.size(), 4);
        QSet<QString> ids;
        for (const QJsonObject& picture : pictures)
            ids.insert(picture["id"_L1].toString());
        QCOMPARE(ids.size(), 4);

        QCOMPARE(pictures[0]["descr"_L1].toString(), u"chart"_s);
        QCOMPARE(pictures[0]["content_type"_L1].toString(), u"image/png"_s);
        QCOMPARE(QByteArray::fromHex(pictures[0]["bytes"_L1].toString().toLatin1()), png);
        // One pixel is 15 twips and one twip is 635 EMU, so 40 pixels give 40 × 15 × 635 = 381000
        // EMU.
        QCOMPARE(pictures[0]["cx"_L1].toInt(), 40 * 15 * 635); // 96 pixels to the inch
        QCOMPARE(pictures[0]["cy"_L1].toInt(), 30 * 15 * 635);
        QCOMPARE(pictures[1]["content_type"_L1].toString(), u"image/jpeg"_s);
        QCOMPARE(QByteArray::fromHex(pictures[1]["bytes"_L1].toString().toLatin1()), jpeg);
        QCOMPARE(pictures[1]["cx"_L1].toInt(), 20 * 15 * 635);
        // The same picture twice is one part of the package.
        QCOMPARE(pictures[2]["partname"_L1], pictures[0]["partname"_L1]);
        QCOMPARE(pictures[2]["descr"_L1].toString(), u"chart again"_s);
        QVERIFY(pictures[1]["partname"_L1] != pictures[0]["partname"_L1]);
        // Wider than the text: as wide as the text, in proportion.
        const int textWidth = 11906 - 2 * 1440;
        QCOMPARE(pictures[3]["cx"_L1].toInt(), textWidth * 635);
        QCOMPARE(pictures[3]["cy"_L1].toInt(), qRound(textWidth * 100.0 / 2000) * 635);
        // The unreadable picture leaves its alternative text at the end of the last paragraph.
        QVERIFY(paragraphsOf(docx).last()["text"_L1].toString().endsWith(u"broken picture"_s));
    }

    // The page passed in, the subject, sender and date of the message.
    void pageAndProperties_data()
    {
        QTest::addColumn<QString>("paper");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        // Page sizes are in twips, and the 1440-twip margins checked below are one inch on every
        // side.
        QTest::newRow("A4") << "a4" << 11906 << 16838;
        QTest::newRow("Letter") << "letter" << 12240 << 15840;
    }
    void pageAndProperties()
    {
        QFETCH(QString, paper);
        QFETCH(int, width);
        QFETCH(int, height);
        const EngineDocument document = test::open(htmlMessage("<p>x</p>"));
        // WriteOptions built from the named page setup replaces the defaults.
        const QJsonObject docx = read(writeDocx(document, WriteOptions{*PageSetupNamed(paper)}));
        const QJsonObject page = docx["page"_L1].toObject();
        QCOMPARE(page["page_width"_L1].toInt(), width);
        QCOMPARE(page["page_height"_L1].toInt(), height);
        for (const char* margin : {"left_margin", "right_margin", "top_margin", "bottom_margin"})
            QCOMPARE(page[QLatin1String(margin)].toInt(), 1440);
        const QJsonObject core = docx["core"_L1].toObject();
        QCOMPARE(core["title"_L1].toString(), u"Features"_s);
        QCOMPARE(core["author"_L1].toString(), u"Ann Author <ann@example.org>"_s);
        // The Date header's time, given at +0100, comes back one hour earlier in UTC.
        QCOMPARE(core["created"_L1].toString(), u"2024-03-05T10:00:00Z"_s);
    }

    // The same message gives the same bytes, in any time zone: nothing in the
    // package comes from the clock or the zone.
    void sameMessageSameBytes()
    {
        const QByteArray message = htmlMessage("<p>x <img src=\"cid:p\"></p>", {{"p", "image/png", test::tinyPng()}});
        // The guard restores TZ when the slot ends, even when a QCOMPARE returns early.
        TimeZoneGuard guard;
        // tzset after each change makes the C library use the new zone before the writer runs.
        qputenv("TZ", "UTC");
        tzset();
        const QByteArray utc = writeDocx(test::open(message));
        qputenv("TZ", "Pacific/Kiritimati");
        tzset();
        QCOMPARE(writeDocx(test::open(message)), utc);
        // Today's date inside the package would show that something came from the clock.
        QVERIFY(!utc.contains(QDate::currentDate().toString(u"yyyy-MM-dd"_s).toLatin1()));
    }

    // Text that XML must escape or cannot hold, everywhere text becomes XML: the
    // subject and sender, a paragraph, a link, a table cell, a font name and a
    // picture's alternative text (shown and not shown). The package stays
    // readable and keeps every character XML allows.
    void hostileText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("markup") << u"a<b>&amp;c\"d'e"_s;
        QTest::newRow("end of a CDATA section") << u"x]]>y<![CDATA[z"_s;
        // Controls below 0x20 other than tab, LF and CR are dropped. 0x7F is allowed by XML 1.0
        // and is kept.
        QTest::newRow("control characters") << u"c\u0001o\u0008n\u000Bt\u000C\u001Fr\u007Fol"_s;
        QTest::newRow("unpaired high surrogate") << (u"hi"_s + QChar(0xD800) + u"gh"_s);
        QTest::newRow("unpaired low surrogate") << (QChar(0xDC00) + u"low"_s);
        // A low surrogate before a high one is no pair, so both are dropped.
        QTest::newRow("reversed pair") << (u"r"_s + QChar(0xDE00) + QChar(0xD83D) + u"v"_s);
        QTest::newRow("pair and non-characters") << u"\U0001F600 \uFFFE\uFFFF ok"_s;
    }
    // Builds the document by hand, so the text reaches the writer without passing through HTML
    // parsing. The text goes into the title, the author, a paragraph, a link, a font family, two
    // alternative texts and a table cell. Each must read back as withoutForbidden leaves it.
    void hostileText()
    {
        QFETCH(QString, text);
        EngineDocument document;
        document.text = std::make_unique<QTextDocument>();
        document.info.title = u"Subject "_s + text;
        document.info.author = u"Sender "_s + text;
        document.info.created = QDateTime(QDate(2024, 3, 5), QTime(10, 0), Qt::UTC);
        // Only pic has a resource, so the missing image's alternative text must come out as a run,
        // which is checked below.
        document.text->addResource(QTextDocument::ImageResource, QUrl(u"pic"_s), test::tinyPng());
        QTextCursor cursor(document.text.get());
        cursor.insertText(u"para "_s + text);
        cursor.insertBlock();
        // The address percent-encodes what is not ASCII; "&" and "'" stay for XML to escape.
        QTextCharFormat link;
        link.setAnchor(true);
        link.setAnchorHref(u"https://example.org/?q="_s + QString::fromLatin1(QUrl::toPercentEncoding(text)) +
                           u"&x='y'"_s);
        cursor.insertText(u"link "_s + text, link);
        cursor.insertBlock();
        QTextCharFormat font;
        font.setProperty(QTextFormat::FontFamilies, QStringList{u"Face "_s + text});
        cursor.insertText(u"font "_s + text, font);
        cursor.insertBlock();
        QTextImageFormat shown;
        shown.setName(u"pic"_s);
        shown.setProperty(QTextFormat::ImageAltText, QString(u"alt "_s + text));
        cursor.insertImage(shown);
        QTextImageFormat missing;
        missing.setName(u"missing"_s);
        missing.setProperty(QTextFormat::ImageAltText, QString(u"gone "_s + text));
        cursor.insertImage(missing);
        cursor.insertBlock();
        cursor.insertTable(1, 1)->cellAt(0, 0).firstCursorPosition().insertText(u"cell "_s + text);

        const QJsonObject docx = read(document);
        QVERIFY2(!docx.isEmpty(), "python-docx cannot read the document");
        // The expected form of the row's text: only what withoutForbidden keeps.
        const QString kept = withoutForbidden(text);
        QCOMPARE(docx["core"_L1].toObject()["title"_L1].toString(), u"Subject "_s + kept);
        QCOMPARE(docx["core"_L1].toObject()["author"_L1].toString(), u"Sender "_s + kept);
        QVERIFY(!paragraphWith(docx, u"para "_s + kept).isEmpty());
        const QJsonObject linkRun = runWith(docx, u"link "_s + kept);
        QVERIFY(!linkRun.isEmpty());
        QVERIFY2(linkRun["link"_L1].toString().startsWith(u"https://example.org/?q="_s) &&
                     linkRun["link"_L1].toString().endsWith(u"&x='y'"_s),
                 qPrintable(linkRun["link"_L1].toString()));
        QVERIFY(!runWith(docx, u"font "_s + kept).isEmpty());
        // the font table keeps no ";" in a name
        QCOMPARE(runWith(docx, u"font "_s + kept)["font"_L1].toString(), QString(u"Face "_s + kept).remove(u';').trimmed());
        const QList<QJsonObject> pictures = picturesOf(docx);
        // Only one picture: the missing image gives none.
        QCOMPARE(pictures.size(), 1);
        QCOMPARE(pictures[0]["descr"_L1].toString(), u"alt "_s + kept);
        QVERIFY(!runWith(docx, u"gone "_s + kept).isEmpty());
        const QList<QJsonObject> tables = tablesOf(docx["blocks"_L1].toArray());
        QCOMPARE(tables.size(), 1);
        QCOMPARE(cellText(tables[0]["rows"_L1].toArray()[0].toObject()["cells"_L1].toArray()[0].toObject()),
                 u"cell "_s + kept);
    }

    // As a user converts: quillmere-convert --format docx; the header block is the
    // document's first paragraphs, as in the RTF of the same message.
    void headerBlockAsInRtf()
    {
        // The converter writes m.docx and m.rtf beside the message, and they are read from there
        // below.
        QTemporaryDir out;
        const QString message = out.filePath(u"m.eml"_s);
        test::writeFile(message, htmlMessage("<p>Body &amp; more</p>"));
        for (const char* format : {"docx", "rtf"}) {
            int status = -1;
            runProgram(QStringLiteral(QUILL_CLI_PATH), {u"-q"_s, u"--format"_s, QString::fromLatin1(format), message}, &status);
            QCOMPARE(status, 0);
        }
        QStringList lines;
        for (const QJsonObject& p : paragraphsOf(read(test::readFile(out.filePath(u"m.docx"_s)))))
            lines += p["text"_L1].toString().split(u'\n');
        const QStringList rtfLines = test::RtfReader(test::readFile(out.filePath(u"m.rtf"_s))).bodyText().split(u'\n');
        QVERIFY(lines.size() >= 5);
        // The first four lines must match the RTF's body text line for line.
        for (int i = 0; i < 4; ++i)
            QCOMPARE(lines[i], rtfLines.value(i));
        // The sender is written with the address in square brackets.
        QCOMPARE(lines[0], u"From: Ann Author [ann@example.org]"_s);
        QCOMPARE(lines[2], u"Subject: Features"_s);
        QVERIFY(lines.contains(u"Body & more"_s));
    }

    // Every message of the shared corpus, converted by quillmere-convert, opens in
    // python-docx with the words of its text result, list markers, links and the
    // pictures' alternative texts included.
    void corpusKeepsTheWordsOfItsText()
    {
        const QString corpus = test::corpusFolder();
        if (corpus.isEmpty())
            QSKIP("no message corpus (QUILL_CORPUS)");
        QTemporaryDir work;
        QVERIFY(work.isValid());
        int status = -1;
        // The corpus is copied, so the outputs land in the copy and the shared folder is left as
        // it was.
        runProgram(u"cp"_s, {u"-r"_s, corpus, work.filePath(u"corpus"_s)}, &status);
        QCOMPARE(status, 0);
        // Both the DOCX and the text results are written into the copy, for the script to compare.
        for (const char* format : {"docx", "txt"}) {
            runProgram(QStringLiteral(QUILL_CLI_PATH),
                       {u"-q"_s, u"--format"_s, QString::fromLatin1(format), u"-r"_s, work.filePath(u"corpus"_s)}, &status);
            QVERIFY2(status == 0 || status == 1, format); // a message that is no message fails alike in both
        }
        // --words asks the script for its word report over the folder. A report starting with "0
        // documents" means nothing was checked.
        const QString report = runProgram(Python, {readerScript(), u"--words"_s, work.filePath(u"corpus"_s)}, &status);
        QVERIFY2(status == 0, qPrintable(report));
        QVERIFY2(!report.startsWith(u"0 documents"_s), qPrintable(report));
    }
};

QTEST_MAIN(TestDocx)
#include "tst_docx.moc"
